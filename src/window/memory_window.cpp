#include "window/memory_window.h"

#include "text/codepage.h"
#include "window/initial_state.h"

namespace qw {

MemoryWindow::MemoryWindow() {
  for (const InitialControlState& s : InitialControlStates())
    controls_[s.control] = ControlState{Gbk(s.textUtf8), s.disabled, s.ticked};
  for (Control list : {Control::PostList, Control::ProjectList, Control::FavouritesList,
                       Control::PostProjectChooser})
    lists_[list] = std::make_unique<ListState>(*this);
  for (int part = 0; part < kStatusPartCount; ++part)
    status_[part] = Gbk(InitialStatusTextUtf8(part));
}

Text MemoryWindow::GetText(Control control) {
  std::lock_guard lock(mutex_);
  return controls_[control].text;
}

void MemoryWindow::SetText(Control control, const Text& text) {
  std::lock_guard lock(mutex_);
  controls_[control].text = BytesToText(text);
}

bool MemoryWindow::IsDisabled(Control control) {
  std::lock_guard lock(mutex_);
  return controls_[control].disabled;
}

void MemoryWindow::SetDisabled(Control control, bool disabled) {
  std::lock_guard lock(mutex_);
  controls_[control].disabled = disabled;
}

bool MemoryWindow::IsTicked(Control control) {
  std::lock_guard lock(mutex_);
  return controls_[control].ticked;
}

void MemoryWindow::SetTicked(Control control, bool ticked) {
  std::lock_guard lock(mutex_);
  controls_[control].ticked = ticked;
}

int MemoryWindow::CurrentTab() {
  std::lock_guard lock(mutex_);
  return currentTab_;
}

void MemoryWindow::SetCurrentTab(int index) {
  std::lock_guard lock(mutex_);
  if (index >= 0 && index < kTabCount) currentTab_ = index;
}

MemoryWindow::~MemoryWindow() {
  for (auto& [control, list] : lists_)
    if (list->source) list->source->RemoveWatcher(list.get());
}

MemoryWindow::ListState* MemoryWindow::FindList(Control list) {
  auto it = lists_.find(list);
  return it == lists_.end() ? nullptr : it->second.get();
}

void MemoryWindow::ShowList(Control list, ListSource* source) {
  std::lock_guard lock(mutex_);
  ListState* l = FindList(list);
  if (!l) return;
  if (l->source) l->source->RemoveWatcher(l);
  l->source = source;
  l->rows = source ? source->RowCount() : 0;
  l->selected = -1;
  if (source) source->AddWatcher(l);
}

const ListSource* MemoryWindow::ListShown(Control list) {
  std::lock_guard lock(mutex_);
  ListState* l = FindList(list);
  return l ? l->source : nullptr;
}

void MemoryWindow::ListState::RowsInserted(int first, int last) {
  std::lock_guard lock(window_.mutex_);
  rows += last - first + 1;
  if (selected >= first) selected += last - first + 1;
}

void MemoryWindow::ListState::RowsRemoved(int first, int last) {
  std::lock_guard lock(window_.mutex_);
  rows -= last - first + 1;
  if (selected > last)
    selected -= last - first + 1;
  else if (selected >= first)
    selected = -1;
}

void MemoryWindow::ListState::Reset() {
  std::lock_guard lock(window_.mutex_);
  rows = source ? source->RowCount() : 0;
  selected = -1;
}

void MemoryWindow::ListState::SourceGone() {
  std::lock_guard lock(window_.mutex_);
  source = nullptr;
  rows = 0;
  selected = -1;
}

int MemoryWindow::SelectedRow(Control list) {
  std::lock_guard lock(mutex_);
  ListState* l = FindList(list);
  return l ? l->selected : -1;
}

void MemoryWindow::SelectRow(Control list, int row) {
  std::lock_guard lock(mutex_);
  ListState* l = FindList(list);
  if (!l) return;
  l->selected = (row >= 0 && row < l->rows) ? row : -1;
}

void MemoryWindow::SetStatusText(int part, const Text& text) {
  std::lock_guard lock(mutex_);
  if (part >= 0 && part < kStatusPartCount) status_[part] = BytesToText(text);
}

Text MemoryWindow::StatusText(int part) {
  std::lock_guard lock(mutex_);
  return (part >= 0 && part < kStatusPartCount) ? status_[part] : Text();
}

void MemoryWindow::PopupPostMenu() {
  std::lock_guard lock(mutex_);
  ++postPopups_;
}

int MemoryWindow::PostMenuPopups() {
  std::lock_guard lock(mutex_);
  return postPopups_;
}

void MemoryWindow::PopupFavouritesMenu() {
  std::lock_guard lock(mutex_);
  ++favouritesPopups_;
}

int MemoryWindow::FavouritesMenuPopups() {
  std::lock_guard lock(mutex_);
  return favouritesPopups_;
}

void MemoryWindow::SetClipboardText(const std::string& utf8) {
  std::lock_guard lock(mutex_);
  clipboard_ = utf8;
}

std::string MemoryWindow::ClipboardText() {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

void MemoryWindow::PopupRuleMenu() {
  std::lock_guard lock(mutex_);
  ++popups_;
}

void MemoryWindow::RunOnWindowThread(const std::function<void()>& work) {
  std::lock_guard lock(windowThread_);
  work();
}

void MemoryWindow::ShowMessageBox(const Text& text, const Text& title) {
  std::lock_guard lock(mutex_);
  messages_.push_back({text, title});
}

bool MemoryWindow::ShowQuestion(const Text& text, const Text& title) {
  std::lock_guard lock(mutex_);
  questions_.push_back({text, title});
  return answer_;
}

std::vector<MemoryWindow::Message> MemoryWindow::Questions() {
  std::lock_guard lock(mutex_);
  return questions_;
}

void MemoryWindow::SetAnswer(bool yes) {
  std::lock_guard lock(mutex_);
  answer_ = yes;
}

bool MemoryWindow::LaunchBrowser(const Text& address) {
  std::lock_guard lock(mutex_);
  if (browserFails_) return false;
  opened_.push_back(address);
  return true;
}

void MemoryWindow::SetBusy(bool busy) {
  std::lock_guard lock(mutex_);
  busy_ += busy ? 1 : -1;
}

bool MemoryWindow::Busy() {
  std::lock_guard lock(mutex_);
  return busy_ > 0;
}

void MemoryWindow::SetBrowserFails(bool fails) {
  std::lock_guard lock(mutex_);
  browserFails_ = fails;
}

bool MemoryWindow::WaitFor(int milliseconds, std::stop_token stop) {
  return SleepUnlessStopped(milliseconds, stop);  // no window events here
}

std::vector<MemoryWindow::Message> MemoryWindow::Messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<Text> MemoryWindow::OpenedAddresses() {
  std::lock_guard lock(mutex_);
  return opened_;
}

int MemoryWindow::RuleMenuPopups() {
  std::lock_guard lock(mutex_);
  return popups_;
}

}  // namespace qw
