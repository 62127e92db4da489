// The window operations carried out on the Qt main window.
//
// A call from another thread is queued to the window's thread and waits there until it has
// been carried out, so no widget is ever touched off the window's thread. That thread must
// keep handling events (its event loop, a Wait or HandlePendingEvents) while other threads
// call in; it must never block waiting for such a thread. Other threads must stop calling
// before the object is destroyed; a call waiting at that moment is let go undone.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "window/window_ops.h"

class QWidget;

namespace qw {

class ListView;
class MainWindow;

class QtWindow : public QObject, public WindowOps {
  Q_OBJECT

 public:
  // The window must outlive this object; both live on the window's thread.
  explicit QtWindow(MainWindow& window);
  ~QtWindow() override;
  MainWindow& Window() const { return window_; }

  Text GetText(Control control) override;
  void SetText(Control control, const Text& text) override;
  bool IsDisabled(Control control) override;
  void SetDisabled(Control control, bool disabled) override;
  bool IsTicked(Control control) override;
  void SetTicked(Control control, bool ticked) override;
  int CurrentTab() override;
  void SetCurrentTab(int index) override;

  void ShowList(Control list, ListSource* source) override;
  int SelectedRow(Control list) override;
  void SelectRow(Control list, int row) override;

  void SetStatusText(int part, const Text& text) override;
  Text StatusText(int part) override;
  void PopupRuleMenu() override;
  void PopupPostMenu() override;
  void PopupFavouritesMenu() override;
  void SetClipboardText(const std::string& utf8) override;
  std::string ClipboardText() override;
  void HandlePendingEvents() override;
  void RunOnWindowThread(const std::function<void()>& work) override { OnWindowThread(work); }
  // The application's busy cursor (the pointer with a busy sign, so that 取消 can be clicked).
  void SetBusy(bool busy) override;

  // Stand-ins for the modal message box and the desktop's browser, so that tests neither
  // block nor open anything. Set them on the window's thread before other threads call in.
  using MessageBoxHook = std::function<void(const Text& text, const Text& title)>;
  using BrowserHook = std::function<void(const Text& address)>;
  void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }
  void SetBrowserHook(BrowserHook hook) { browserHook_ = std::move(hook); }

 protected:
  void ShowMessageBox(const Text& text, const Text& title) override;
  bool ShowQuestion(const Text& text, const Text& title) override;
  // The one place where an address leaves the program for the desktop's browser.
  bool LaunchBrowser(const Text& address) override;
  bool WaitFor(int milliseconds, std::stop_token stop) override;
  // How many callers from other threads wait for their calls to be carried out. Taken under
  // the hand-over's lock, so everything a caller did before it called in is visible after.
  int WaitingCallers() const;

 private slots:
  void RunPendingCalls();

 private:
  struct CallChannel;

  bool OnWindowThread() const;
  // Runs call on the window's thread and returns when it has run (or the window is gone).
  void OnWindowThread(const std::function<void()>& call);
  bool WaitOnWindowThread(int milliseconds, const std::stop_token& stop);
  QWidget* Widget(Control control) const;
  // PageTextView's text, once its tab is shown.
  void ShowUnseenPageView();
  ListView* List(Control list) const;

  MainWindow& window_;
  std::optional<Text> unseenPageView_;  // set last, not yet shown (window's thread only)
  MessageBoxHook messageBoxHook_;
  BrowserHook browserHook_;

  // The hand-over of calls from other threads; a waiting caller shares it, so that it
  // outlives this object while the caller is let go.
  std::shared_ptr<CallChannel> channel_;
};

}  // namespace qw
