// What the mouse and the rule menu do to a single row of the two lists.
#pragma once

#include "monitor/monitor_state.h"
#include "text/text.h"
#include "window/window_ops.h"

namespace qw {

// RuleMenu "删除行": removes the selected ProjectList row; the file changes with the next
// save. Renews state.lastTimeStamp and sets state.projectCount to the rows that remain.
// Call on the window's thread.
void DeleteProjectRow(WindowOps& window, MonitorState& state);

// RuleMenu "打开网址": the selected project's list page in the browser.
void OpenProjectPage(WindowOps& window);

// PostList double click: the selected post's address, unescaped, in the browser.
void OpenPost(WindowOps& window);

// Undoes "%XY" escapes byte by byte: each hex digit is looked up in "0123456789ABCDEF"
// after upper-casing, so a byte that is no digit counts as -2 and a missing one as 0; the
// value is taken modulo 256 and a zero byte is dropped.
Text PercentDecode(const Text& text);

}  // namespace qw
