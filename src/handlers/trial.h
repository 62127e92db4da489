// TestButton: the editor's expression tried on its live page.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// Fetches the editor's address and searches the whole page on a worker, while the window's
// thread waits with its events handled: a slow page or a runaway expression never freezes
// the window. Then shows the page, the titles found (last to first) in a message box, and
// enables SubmitButton when there is one. A click while a trial runs starts nothing; when
// the program quits meanwhile, the trial is stopped and nothing of it shows.
// Without an expression (RegexCombo empty or blank) nothing is fetched: the status bar asks
// for one.
void RunTrial(AppContext& app);

// What the status bar says when there is no expression to try.
Text NoExpressionMessage();

}  // namespace qw
