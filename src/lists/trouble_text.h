// The user's words for what went wrong with a project's page, as its row, the status bar and
// the trial say it.
#pragma once

#include "store/project.h"
#include "store/project_store.h"
#include "text/text.h"

namespace qw {

// "" for no trouble.
Text TroubleText(const PageTrouble& trouble);

// Whether the trouble means the list was not had (no page, an error, a login page, nothing
// found on it), rather than a warning about a good page.
bool IsFailure(const PageTrouble& trouble);

// The projects whose last check failed (IsFailure), as the tray counts them.
int FailingProjectCount(const ProjectStore& projects);

}  // namespace qw
