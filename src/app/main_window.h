// The main window: every control at its place on the form, the tabs, the status bar and
// the rule menu. It knows nothing of what the controls do; the event table binds them.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "app/window_layout.h"
#include "discuz/regex_presets.h"
#include "window/window_ops.h"

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace qw {

class ListModel;
class ListView;
class StatusBar;
class TabControl;

inline constexpr int kMainWindowX = 50;
inline constexpr int kMainWindowY = 50;
// The client area: MainTabs ends at y = 472, the status bar sits right below it.
inline constexpr int kMainWindowWidth = 679;
inline constexpr int kStatusBarHeight = 20;
inline constexpr int kStatusBarTop = 472;
inline constexpr int kMainWindowHeight = kStatusBarTop + kStatusBarHeight;

// The fixed welcome page, as simple hypertext. It has no links: what it points to, the
// README, ships with the program rather than at an address.
QString WelcomePageHtml();

enum class RuleMenuItem { NewProject, EditProject, DeleteRow, OpenPage, LogIn, CopyFeedAddress };
// PostList's menu and FavouritesList's, in menu order; on FavouritesList Star is 取消收藏.
enum class PostMenuItem { Open, CopyTitle, CopyAddress, MarkRead, Star, MarkAllRead };
inline constexpr int kPostMenuItemCount = 6;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The widget of a control the logic addresses; the window itself for MainWindow.
  QWidget* ControlWidget(Control control) const;
  // Whether the control is a multi-line box; safe on any thread.
  static bool IsMultiLine(Control control);

  TabControl* MainTabs() const { return mainTabs_; }
  StatusBar* Status() const { return statusBar_; }
  ListView* PostList() const { return postList_; }
  ListView* ProjectList() const { return projectList_; }
  ListView* FavouritesList() const { return favouritesList_; }
  // The list control's model, nullptr for another control.
  ListModel* ListModelOf(Control list) const;
  QComboBox* RegexCombo() const { return regexCombo_; }
  QPlainTextEdit* ListUrlEdit() const { return listUrlEdit_; }
  QTextBrowser* WelcomeView() const { return welcomeView_; }
  QPushButton* Button(Control control) const;  // nullptr for a control that is no button
  QPushButton* LoginButton() const;            // 登录论坛… on the tab 操作
  QMenu* RuleMenu() const { return ruleMenu_; }
  QAction* RuleMenuAction(RuleMenuItem item) const;
  QMenu* PostMenu() const { return postMenu_; }
  QAction* PostMenuAction(PostMenuItem item) const;
  QMenu* FavouritesMenu() const { return favouritesMenu_; }
  QAction* FavouritesMenuAction(PostMenuItem item) const;

  // Asked when the window is about to close; false keeps it open.
  void SetCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
  // A list's column widths as kept between runs (see ColumnFill); nothing for another control.
  std::vector<int> ColumnWidths(Control list) const;
  void SetColumnWidths(Control list, const std::vector<int>& widths);

 signals:
  void PostListClicked();  // single left click anywhere in PostList
  void PostListDoubleClicked();
  void ProjectListRightClicked();  // anywhere in ProjectList, on a row or not
  void PostListRightClicked();     // anywhere in PostList
  void FavouritesListDoubleClicked();
  void FavouritesListRightClicked();  // anywhere in FavouritesList

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetUpLists();
  void SetUpRuleMenu();
  void SetUpKeyboard();
  ColumnFill* FillOf(Control list) const;

  std::map<Control, QWidget*> controls_;
  TabControl* mainTabs_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  ListView* postList_ = nullptr;
  ListView* projectList_ = nullptr;
  ListView* favouritesList_ = nullptr;
  QComboBox* regexCombo_ = nullptr;
  QPlainTextEdit* listUrlEdit_ = nullptr;
  QPlainTextEdit* pageTextView_ = nullptr;
  QTextBrowser* welcomeView_ = nullptr;
  QMenu* ruleMenu_ = nullptr;
  QAction* ruleActions_[6] = {};
  QMenu* postMenu_ = nullptr;
  QAction* postActions_[kPostMenuItemCount] = {};
  QMenu* favouritesMenu_ = nullptr;
  QAction* favouritesActions_[kPostMenuItemCount] = {};
  bool postListDoubleClicked_ = false;
  FormAnchors anchors_;
  std::unique_ptr<ColumnFill> postColumns_;
  std::unique_ptr<ColumnFill> projectColumns_;
  std::unique_ptr<ColumnFill> favouriteColumns_;
  std::function<bool()> closeGuard_;
};

}  // namespace qw
