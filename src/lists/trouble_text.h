// The user's words for what went wrong with a project's page, as its row, the status bar and
// the trial say it.
#pragma once

#include "store/project.h"
#include "text/text.h"

namespace qw {

// "" for no trouble.
Text TroubleText(const PageTrouble& trouble);

}  // namespace qw
