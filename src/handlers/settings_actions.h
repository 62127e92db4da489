// Loading and saving the settings file: the project store and its watching's settings on one
// side, wzconfig.inf on the other; and the user's edits of those settings on the window.
#pragma once

#include <cstdint>

#include "handlers/app_context.h"

namespace qw {

// Fills the project store and its watching's settings from the file, and shows them in
// ProjectList, IntervalEdit, 提醒方式 and PostUrlEdit; a project the file holds no id for
// takes the one the post database keeps for its address (see PostStore::IdentifyProjects).
// Reports the number of projects in StatusBar part 1, how many projects the count promised
// that the file lacks, that the cap on projects cut the list, that the next save writes GBK
// when the file is in another encoding, and an address POST到网站 cannot send to.
void LoadProjects(AppContext& app);
// Writes the store's projects and its watching's settings (the interval as typed, the way new
// posts are announced and the POST address); reports success or the reason of the failure in
// StatusBar part 1, and an address POST到网站 cannot send to.
void SaveProjects(AppContext& app);

// At start: how big the post database is ("  帖子数据库：12.3 MB，共 45,678 条"); "" without a
// database. Old posts are not pruned here but at the end of the first pass
// (PostStore::PruneIfDue), so that a large history does not hold up the window.
Text PostDatabaseNote(AppContext& app);

// The radio buttons of 提醒方式 set to show the watch's mode, and the box of balloons as well
// beside POST到网站 (which only POST到网站 leaves to be ticked).
void ShowAlertMode(WindowOps& window, const WatchSettings& watch);

// The user's edits on the window, which only the core keeps: IntervalEdit's text, a radio
// button of 提醒方式 clicked and PostUrlEdit's text. Choosing POST到网站 says at once an
// address that new posts cannot be sent to.
void OnIntervalEdited(AppContext& app, const Text& text);
void OnAlertModeChosen(AppContext& app, AlertMode mode);
void OnPostAddressEdited(AppContext& app, const Text& address);
// The box "同时气泡" beside POST到网站 ticked or unticked.
void OnBalloonsTooChosen(AppContext& app, bool ticked);

// Whether IntervalEdit holds an interval the settings file does not (typed, used, not saved).
bool IntervalUnsaved(const AppContext& app);

}  // namespace qw
