// Loading and saving the settings file: the project store and IntervalEdit on one side,
// wzconfig.inf on the other.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// Fills the project store, ProjectList, IntervalEdit, 提醒方式 and PostUrlEdit from the file,
// a project the file holds no id for taking the one the post database keeps for its address
// (see PostStore::IdentifyProjects), and reports the number of projects in StatusBar part 1,
// how many projects the count promised that the file lacks, that the cap on projects cut the
// list, that the next save writes GBK when the file is in another encoding, and an address
// POST到网站 cannot send to.
void LoadProjects(AppContext& app);
// Writes the store's projects, IntervalEdit's text, the way new posts are announced and the
// POST address; reports success or the reason of the failure in StatusBar part 1, and an
// address POST到网站 cannot send to.
void SaveProjects(AppContext& app);

// How new posts are announced, as the radio buttons of 提醒方式 show it.
enum class AlertMode { None = 0, Balloon = 1, Post = 2 };
AlertMode ChosenAlertMode(WindowOps& window);
void ShowAlertMode(WindowOps& window, AlertMode mode);

// POST到网站's click: an address that new posts cannot be sent to is said at once.
void OnPostAlertChosen(AppContext& app);

}  // namespace qw
