// Loading and saving the settings file: the project store and IntervalEdit on one side,
// wzconfig.inf on the other.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// Fills the project store, ProjectList and IntervalEdit from the file and reports the
// number of projects in StatusBar part 1.
void LoadProjects(AppContext& app);
// Writes the store's projects and IntervalEdit's text; reports success or the reason of
// the failure in StatusBar part 1.
void SaveProjects(AppContext& app);

}  // namespace qw
