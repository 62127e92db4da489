// TestButton: the editor's expression tried on its live page.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// Fetches the editor's address and searches the whole page on a worker, while the window's
// thread waits with its events handled: a slow page or a runaway expression never freezes
// the window. Then shows the page, the titles found (last to first) in a message box, and
// enables SubmitButton when there is one. While the page is read the status bar says so, the
// cursor is busy and TestButton reads "取 消": a click then cancels the trial at once (the
// request is dropped) and starts nothing. When the trial is cancelled or the program quits
// meanwhile, nothing of it shows.
// Without an expression (RegexCombo empty or blank) nothing is fetched: the status bar asks
// for one.
void RunTrial(AppContext& app);

// What the status bar says when there is no expression to try.
Text NoExpressionMessage();
// What TestButton reads while a trial runs, and what the status bar says meanwhile and after
// a cancel.
Text TrialCancelCaption();
Text TrialRunningMessage();
Text TrialCancelledMessage();

}  // namespace qw
