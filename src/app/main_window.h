// The main window: every control at its place on the form, the tabs, the status bar and
// the rule menu. It knows nothing of what the controls do; the event table binds them.
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/window_layout.h"
#include "discuz/regex_presets.h"
#include "window/window_ops.h"

class QAction;
class QKeyEvent;
class QComboBox;
class QLineEdit;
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
enum class PostMenuItem { Open, CopyTitle, CopyAddress, MarkRead, MarkUnread, Star, MarkAllRead };
inline constexpr int kPostMenuItemCount = 7;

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
  // Above PostList: the project whose posts it shows, and the search box for titles.
  QComboBox* PostProjectChooser() const { return postProjectChooser_; }
  QLineEdit* PostSearchEdit() const { return postSearchEdit_; }
  // Under PostList: the selected post's first post as plain text, shown while it has one.
  QPlainTextEdit* FirstPostView() const { return firstPostView_; }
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
  // Ctrl+Q: closes the window as its close button does (the guard asks first), and quits.
  void Quit();
  // True while Quit closes the window: a close that would only hide it must not.
  bool Quitting() const { return quitting_; }
  // Where a menu opened for a list goes: beside the current row when the keyboard asked for
  // it (Shift+F10, the menu key), else beside the cursor. Asking forgets the keyboard's.
  QPoint TakeMenuPosition();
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
  void SetUpPostPage();
  ColumnFill* FillOf(Control list) const;
  ListView* ListOf(Control list) const;
  // The selected post's first post in FirstPostView, which shows only while there is one.
  void ShowFirstPost();
  // Anchors every control, then gives FirstPostView, when shown, the bottom of PostList's room.
  void LayOut();
  // A key that asks for a list's menu or opens its post; true when it did.
  bool ListKey(ListView* list, const QKeyEvent* key);

  std::map<Control, QWidget*> controls_;
  TabControl* mainTabs_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  ListView* postList_ = nullptr;
  ListView* projectList_ = nullptr;
  ListView* favouritesList_ = nullptr;
  QComboBox* regexCombo_ = nullptr;
  QComboBox* postProjectChooser_ = nullptr;
  QLineEdit* postSearchEdit_ = nullptr;
  QPlainTextEdit* firstPostView_ = nullptr;
  std::optional<QPoint> keyboardMenuAt_;
  bool quitting_ = false;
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
