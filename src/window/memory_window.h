// A window held in memory: every control the logic addresses, with the same initial
// state as the main window. Serves the tests and runs without a display. Safe to call
// from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "window/window_ops.h"

namespace qw {

class MemoryWindow : public WindowOps {
 public:
  MemoryWindow();
  ~MemoryWindow() override;
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;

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
  // The table a list shows, nullptr for none (tests read the list's cells through it).
  const ListSource* ListShown(Control list);

  void SetStatusText(int part, const Text& text) override;
  Text StatusText(int part) override;
  void PopupRuleMenu() override;
  void PopupPostMenu() override;
  void PopupFavouritesMenu() override;
  void SetClipboardText(const std::string& utf8) override;
  std::string ClipboardText() override;
  void HandlePendingEvents() override {}
  // The thread that calls is the window's thread for the length of the work.
  void RunOnWindowThread(const std::function<void()>& work) override;
  void SetBusy(bool busy) override;

  // What the window was asked to show, for tests.
  struct Message {
    Text text, title;
  };
  std::vector<Message> Messages();
  // The questions asked (Ask), and the answer the next ones get: 是 unless a test says 否.
  std::vector<Message> Questions();
  void SetAnswer(bool yes);
  std::vector<Text> OpenedAddresses();
  // Whether the window shows that it is busy (SetBusy's nesting); a browser that cannot be
  // started from now on (or again).
  bool Busy();
  void SetBrowserFails(bool fails);
  int RuleMenuPopups();
  int PostMenuPopups();
  int FavouritesMenuPopups();

 protected:
  void ShowMessageBox(const Text& text, const Text& title) override;
  bool ShowQuestion(const Text& text, const Text& title) override;
  bool LaunchBrowser(const Text& address) override;
  bool WaitFor(int milliseconds, std::stop_token stop) override;

 private:
  struct ControlState {
    Text text;
    bool disabled = false;
    bool ticked = false;
  };
  // A list keeps its row count as last told, so that its selection follows the notices.
  class ListState final : public ListSource::Watcher {
   public:
    explicit ListState(MemoryWindow& window) : window_(window) {}
    void RowsInserted(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void RowsChanged(int, int) override {}
    void Reset() override;
    void SourceGone() override;

    ListSource* source = nullptr;  // these under the window's mutex_
    int rows = 0;
    int selected = -1;

   private:
    MemoryWindow& window_;
  };
  ListState* FindList(Control list);  // caller holds mutex_

  std::mutex mutex_;
  std::recursive_mutex windowThread_;  // held while a work runs "on the window's thread"
  std::map<Control, ControlState> controls_;
  std::map<Control, std::unique_ptr<ListState>> lists_;
  Text status_[kStatusPartCount];
  int currentTab_ = 0;
  std::vector<Message> messages_;
  std::vector<Message> questions_;
  bool answer_ = true;
  std::vector<Text> opened_;
  int popups_ = 0;
  int postPopups_ = 0;
  int favouritesPopups_ = 0;
  int busy_ = 0;
  bool browserFails_ = false;
  std::string clipboard_;
};

}  // namespace qw
