// What the mouse and the rule menu do on the two lists.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// PostList, single left click: how to use the list.
void ShowPostHint(AppContext& app);
// ProjectList, right click: the rule menu beside the cursor.
void ShowRuleMenu(AppContext& app);

// RuleMenu "删除行": removes the selected project; the file changes with the next save.
// The rows below it are numbered afresh, so that each number names its project in the
// editor.
void DeleteProjectRow(AppContext& app);

// RuleMenu "打开网址": the selected project's list page in the browser.
void OpenProjectPage(AppContext& app);

// PostList double click: the selected post's address, unescaped, in the browser; the post
// counts as read from then on.
void OpenPost(AppContext& app);
// PostList, right click: its menu beside the cursor.
void ShowPostMenu(AppContext& app);
// PostList's menu "标为已读" and "全部标为已读".
void MarkPostRead(AppContext& app);
void MarkAllPostsRead(AppContext& app);

// Undoes "%XY" escapes byte by byte: each hex digit is looked up in "0123456789ABCDEF"
// after upper-casing, so a byte that is no digit counts as -2 and a missing one as 0; the
// value is taken modulo 256 and a zero byte is dropped.
Text PercentDecode(const Text& text);

}  // namespace qw
