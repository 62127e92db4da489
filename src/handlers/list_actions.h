// What the mouse and the menus do on the lists: ProjectList, and PostList and FavouritesList,
// the lists of posts, which share their menu but for 收藏 / 取消收藏.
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
// The status bar names it and the projects left.
void DeleteProjectRow(AppContext& app);

// RuleMenu "打开网址": the selected project's list page in the browser.
void OpenProjectPage(AppContext& app);
// RuleMenu "复制订阅地址": the selected project's feed address to the clipboard, while the
// program serves feeds.
void CopyProjectFeedAddress(AppContext& app);

// A list of posts' double click and menu "打开": the selected post's address, unescaped, in
// the browser (a browser that cannot be started is said in the status bar); the post counts
// as read from then on.
void OpenPost(AppContext& app, Control list = Control::PostList);
// PostList's and FavouritesList's right click: the list's menu beside the cursor.
void ShowPostMenu(AppContext& app);
void ShowFavouritesMenu(AppContext& app);
// Menu "复制标题" and "复制地址": the selected post's title as the list shows it, or its
// address with its character references decoded (as a browser reads it from the page), on
// the clipboard. Without a selected post the clipboard keeps what it holds.
void CopyPostTitle(AppContext& app, Control list = Control::PostList);
void CopyPostAddress(AppContext& app, Control list = Control::PostList);
// Menu "标为已读", "标为未读" and "全部标为已读".
void MarkPostRead(AppContext& app, Control list = Control::PostList);
void MarkPostUnread(AppContext& app, Control list = Control::PostList);
void MarkAllPostsRead(AppContext& app);
// PostList's "收藏": the selected post goes to 我的收藏, on top. FavouritesList's "取消收藏":
// the selected post leaves 我的收藏, and stays where else it is shown.
void StarPost(AppContext& app);
void UnstarPost(AppContext& app);

// The project chosen above PostList (row `chosen` of its chooser, 0 for "全部"), or the words in
// its search box, changed: PostList shows the chosen project's posts whose titles hold the
// words (every post for "全部" and no words), looked for among every post kept.
void FilterPosts(AppContext& app, int chosen, const Text& words);

// Undoes "%XY" escapes byte by byte: each hex digit is looked up in "0123456789ABCDEF"
// after upper-casing, so a byte that is no digit counts as -2 and a missing one as 0; the
// value is taken modulo 256 and a zero byte is dropped.
Text PercentDecode(const Text& text);

}  // namespace qw
