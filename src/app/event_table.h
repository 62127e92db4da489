// Which handler answers which event of the main window. No other control has a handler.
#pragma once

#include <functional>

#include "store/watch_settings.h"
#include "text/text.h"

namespace qw {

class MainWindow;
struct AppContext;

struct EventHandlers {
  std::function<void()> onRunButtonClicked;  // RunButton click (F5 clicks it)
  std::function<void()> startMonitoring;     // Enter in IntervalEdit
  std::function<void()> saveProjects;        // SaveConfigButton click (Ctrl+S clicks it)
  std::function<void()> loadProjects;        // LoadConfigButton click (the button is hidden)
  std::function<void()> openPost;            // PostList double click, PostMenu "打开"
  std::function<void()> showPostHint;        // PostList single left click
  std::function<void()> showRuleMenu;        // ProjectList right click
  std::function<void()> showPostMenu;        // PostList right click
  std::function<void()> copyPostTitle;       // PostMenu "复制标题"
  std::function<void()> copyPostAddress;     // PostMenu "复制地址"
  std::function<void()> markPostRead;        // PostMenu "标为已读"
  std::function<void()> markPostUnread;      // PostMenu "标为未读"
  std::function<void()> starPost;            // PostMenu "收藏"
  std::function<void()> markAllPostsRead;    // PostMenu and FavouritesMenu "全部标为已读"
  std::function<void()> openFavourite;       // FavouritesList double click, FavouritesMenu "打开"
  std::function<void()> showFavouritesMenu;  // FavouritesList right click
  std::function<void()> copyFavouriteTitle;  // FavouritesMenu "复制标题"
  std::function<void()> copyFavouriteAddress;  // FavouritesMenu "复制地址"
  std::function<void()> markFavouriteRead;     // FavouritesMenu "标为已读"
  std::function<void()> markFavouriteUnread;   // FavouritesMenu "标为未读"
  std::function<void(int, const Text&)>
      filterPosts;                          // PostProjectChooser's row, PostSearchEdit's text
  std::function<void()> unstarPost;         // FavouritesMenu "取消收藏"
  std::function<void()> newProject;         // RuleMenu "新建项目"
  std::function<void()> editProject;        // RuleMenu "编辑项目"
  std::function<void()> deleteProjectRow;   // RuleMenu "删除行", Delete in ProjectList
  std::function<void()> openProjectPage;    // RuleMenu "打开网址"
  std::function<void()> onChangeRule;       // ListUrlEdit changed, RegexCombo edited by the user
  std::function<void()> submitProject;      // SubmitButton click
  std::function<void()> testExpression;     // TestButton click
  std::function<void()> logInFromEditor;    // 登录论坛… on the tab 操作
  std::function<void()> logInFromRuleMenu;  // RuleMenu "登录论坛…"
  std::function<void()> copyFeedAddress;    // RuleMenu "复制订阅地址"
  // The user's edits of the watching's settings (a program's setting of the controls is none).
  std::function<void(const Text& text)> intervalEdited;        // IntervalEdit edited
  std::function<void(AlertMode mode)> alertModeChosen;         // a radio of 提醒方式 clicked
  std::function<void(const Text& address)> postAddressEdited;  // PostUrlEdit edited
  std::function<void(bool ticked)> balloonsTooChosen;          // BalloonsTooCheck clicked
  std::function<void(const Text& address)> openLink;           // a link on the welcome page
};

// The program's handlers, working on app (which must outlive the window's events).
EventHandlers DefaultEventHandlers(AppContext& app);

// Connects the window's events to the handlers; an empty handler is left unbound.
void BindEvents(MainWindow& window, const EventHandlers& handlers);

}  // namespace qw
