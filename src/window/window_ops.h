// The one door from the core to the main window. The core never sees a widget: it reads
// and writes control properties and status-bar parts through these calls, and hands each list
// the table it shows (window/list_source.h).
// Implementations: MemoryWindow (tests, headless runs) and the Qt window of the program.
//
// Every call may come from any thread and completes before it returns; an implementation
// with a real window carries it out on the window's own thread.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "store/store_thread.h"
#include "text/text.h"
#include "window/list_source.h"

namespace qw {

// The controls the logic addresses, named by role.
enum class Control {
  MainWindow,  // its text is the title
  IntervalEdit,
  RunButton,
  LoadConfigButton,
  SaveConfigButton,
  MainTabs,
  StatusBar,
  WelcomeView,
  PostList,
  ProjectList,
  ProjectGroup,
  PostHandlingGroup,
  PageTextView,
  SiteNameEdit,
  GbkCheck,
  ListUrlEdit,
  LastPostEdit,
  RegexCombo,  // its text is the edit field
  SaveToEdit,
  SubmitButton,
  TestButton,
  NoAlertRadio,  // 提醒方式: 不提醒
  BalloonRadio,  // 气泡通知
  PostRadio,     // POST到网站
  PostUrlEdit,
  CatalogEdit,
  SortEdit,
  AgreeEdit,
  FavouritesList,       // 我的收藏: the starred posts, with PostList's columns
  ProjectIntervalEdit,  // the project's own interval in seconds, "" for IntervalEdit's
  WatchWordsEdit,       // the project's 关注词
  ExcludeWordsEdit,     // the project's 排除词
  BalloonsTooCheck,     // beside POST到网站: balloons as well
  // Above PostList: the project whose posts it shows (a list whose row 0 is every project's),
  // and the words its titles are searched for.
  PostProjectChooser,
  PostSearchEdit,
};

const char* ControlName(Control control);

// Status-bar parts.
inline constexpr int kStatusLabelPart = 0;
inline constexpr int kStatusMessagePart = 1;
inline constexpr int kStatusTimePart = 2;
inline constexpr int kStatusPartCount = 3;

class WindowOps : public StoreThread {
 public:
  virtual ~WindowOps() = default;

  // Properties: the text of an edit box, of RegexCombo's edit field, of a button's
  // caption or of the window title; disabled; ticked (check boxes); the current tab.
  virtual Text GetText(Control control) = 0;
  virtual void SetText(Control control, const Text& text) = 0;
  virtual bool IsDisabled(Control control) = 0;
  virtual void SetDisabled(Control control, bool disabled) = 0;
  virtual bool IsTicked(Control control) = 0;
  virtual void SetTicked(Control control, bool ticked) = 0;
  virtual int CurrentTab() = 0;
  virtual void SetCurrentTab(int index) = 0;

  // Lists (PostProjectChooser is one too, its selected row the one chosen). A list shows source
  // from now on, reading it as it draws, and follows its notices; nullptr shows nothing. Call on
  // the window's thread. The selection follows its row while rows come and go above it, and is
  // dropped with it. Rows count from 0.
  virtual void ShowList(Control list, ListSource* source) = 0;
  virtual int SelectedRow(Control list) = 0;          // first selected row, -1 when none
  virtual void SelectRow(Control list, int row) = 0;  // -1 or a missing row clears the selection

  // Status bar; a part the bar lacks changes nothing and reads empty.
  virtual void SetStatusText(int part, const Text& text) = 0;
  virtual Text StatusText(int part) = 0;

  // Shows the rule menu (ProjectList's), PostList's menu or FavouritesList's menu 3 pixels
  // right of and below the cursor.
  virtual void PopupRuleMenu() = 0;
  virtual void PopupPostMenu() = 0;
  virtual void PopupFavouritesMenu() = 0;

  // The desktop's clipboard, which holds characters rather than GBK bytes: its text as UTF-8.
  // Reading gives back what was put there by this program or any other.
  virtual void SetClipboardText(const std::string& utf8) = 0;
  virtual std::string ClipboardText() = 0;

  // Handles the calling thread's queued window events, then returns. A thread without a
  // window has none.
  virtual void HandlePendingEvents() = 0;

  // Runs work on the window's thread, one such work at a time and never interleaved with
  // the window's own event handlers, and returns when it has run; work may call the other
  // operations. Several operations in one work cost one trip to the window's thread.
  virtual void RunOnWindowThread(const std::function<void()>& work) = 0;

  // RunOnWindowThread, unless stop was requested before work could start there: the stores
  // belong to the window's thread.
  bool RunUnlessStopped(const std::stop_token& stop, const std::function<void()>& work) final;

  // A message box with an OK button; waits until it is closed. An empty title shows
  // as "信息：". The text may hold titles from pages: it is shown as page text
  // (PageTextToUtf8), the title as it is.
  void MessageBox(const Text& text, const Text& title = {});

  // A question with the buttons 是 and 否, 否 the default; waits for the answer and tells
  // whether it was 是. The text is shown as page text, as MessageBox shows it.
  bool Ask(const Text& text, const Text& title);

  // Hands a web address to the desktop's browser (see BrowserAddress). Forum pages supply
  // these addresses, so anything but a web address is refused with a status message; an
  // empty address is skipped. A browser that cannot be started is said in the status bar.
  void OpenAddress(const Text& address);

  // While busy, the window shows that it works on something the user waits for (a busy
  // cursor); calls nest, each true ended by a false.
  virtual void SetBusy(bool busy) = 0;

  // Returns after more than the given milliseconds (at once for 0 or less), or as soon as
  // stop is requested; the calling thread's window events are handled meanwhile. Tells
  // whether the full time passed.
  bool Wait(int milliseconds, std::stop_token stop = {});

 protected:
  virtual void ShowMessageBox(const Text& text, const Text& title) = 0;
  virtual bool ShowQuestion(const Text& text, const Text& title) = 0;
  // False when no browser could be started for it.
  virtual bool LaunchBrowser(const Text& address) = 0;
  virtual bool WaitFor(int milliseconds, std::stop_token stop) = 0;
};

// True for an address that may go to the browser: it begins with http:// or https://,
// in any letter case.
bool IsWebAddress(const Text& address);

// The address the browser gets: an http:// or https:// address as it is; one without a
// scheme, typed as "bbs.example.com/forum.php" (a host, an optional port, then a path),
// with "http://" in front, as fetches take it; the empty text for anything else (another
// scheme such as "file:" or "javascript:", a path, a blank in front).
Text BrowserAddress(const Text& address);

// What the status bar says when an address is refused.
Text RefusedAddressMessage(const Text& address);
// What the status bar says when no browser could be started.
Text NoBrowserMessage();

}  // namespace qw
