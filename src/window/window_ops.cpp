#include "window/window_ops.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "text/codepage.h"
#include "web/url.h"

namespace qw {

const char* ControlName(Control control) {
  switch (control) {
    case Control::MainWindow: return "MainWindow";
    case Control::IntervalEdit: return "IntervalEdit";
    case Control::RunButton: return "RunButton";
    case Control::LoadConfigButton: return "LoadConfigButton";
    case Control::SaveConfigButton: return "SaveConfigButton";
    case Control::MainTabs: return "MainTabs";
    case Control::StatusBar: return "StatusBar";
    case Control::WelcomeView: return "WelcomeView";
    case Control::PostList: return "PostList";
    case Control::ProjectList: return "ProjectList";
    case Control::ProjectGroup: return "ProjectGroup";
    case Control::PostHandlingGroup: return "PostHandlingGroup";
    case Control::PageTextView: return "PageTextView";
    case Control::SiteNameEdit: return "SiteNameEdit";
    case Control::GbkCheck: return "GbkCheck";
    case Control::ListUrlEdit: return "ListUrlEdit";
    case Control::LastPostEdit: return "LastPostEdit";
    case Control::RegexCombo: return "RegexCombo";
    case Control::SaveToEdit: return "SaveToEdit";
    case Control::SubmitButton: return "SubmitButton";
    case Control::TestButton: return "TestButton";
    case Control::NoAlertRadio: return "NoAlertRadio";
    case Control::BalloonRadio: return "BalloonRadio";
    case Control::PostRadio: return "PostRadio";
    case Control::PostUrlEdit: return "PostUrlEdit";
    case Control::CatalogEdit: return "CatalogEdit";
    case Control::SortEdit: return "SortEdit";
    case Control::AgreeEdit: return "AgreeEdit";
    case Control::FavouritesList: return "FavouritesList";
    case Control::ProjectIntervalEdit: return "ProjectIntervalEdit";
    case Control::WatchWordsEdit: return "WatchWordsEdit";
    case Control::ExcludeWordsEdit: return "ExcludeWordsEdit";
    case Control::BalloonsTooCheck: return "BalloonsTooCheck";
    case Control::PostProjectChooser: return "PostProjectChooser";
    case Control::PostSearchEdit: return "PostSearchEdit";
  }
  return "";
}

bool IsWebAddress(const Text& address) {
  return FindText(address, "http://", 1, true) == 1 || FindText(address, "https://", 1, true) == 1;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostByte(char c) {
  auto b = static_cast<unsigned char>(c);
  return IsDigit(c) || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || c == '-' || c == '.' ||
         c == '_' || IsLeadByte(c);
}

bool EndsHost(const Text& address, size_t i) {
  return i == address.size() || address[i] == '/' || address[i] == '?' || address[i] == '#';
}

// "host", "host:port", each maybe followed by a path, a query or a fragment. A scheme
// ("mailto:", "C:") is no host: what follows its colon is not a port.
bool BeginsWithHost(const Text& address) {
  size_t i = 0;
  while (i < address.size() && IsHostByte(address[i])) ++i;
  if (i == 0) return false;
  if (EndsHost(address, i)) return true;
  if (address[i] != ':') return false;
  size_t port = ++i;
  while (i < address.size() && IsDigit(address[i])) ++i;
  return i > port && EndsHost(address, i);
}

}  // namespace

Text BrowserAddress(const Text& address) {
  if (IsWebAddress(address)) return address;
  // A host (and port) with nothing in front has no scheme, so it gets the fetches' own.
  if (BeginsWithHost(address)) return WithDefaultScheme(address);
  return {};
}

Text RefusedAddressMessage(const Text& address) {
  return JoinTexts({Gbk(" 不是网页地址，已拒绝打开："), address});
}

bool WindowOps::Ask(const Text& text, const Text& title) { return ShowQuestion(text, title); }

void WindowOps::MessageBox(const Text& text, const Text& title) {
  ShowMessageBox(text, title.empty() ? Gbk("信息：") : title);
}

void WindowOps::OpenAddress(const Text& address) {
  if (address.empty()) return;
  Text opened = BrowserAddress(address);
  if (opened.empty()) {
    SetStatusText(kStatusMessagePart, RefusedAddressMessage(address));
    return;
  }
  if (!LaunchBrowser(opened)) SetStatusText(kStatusMessagePart, NoBrowserMessage());
}

Text NoBrowserMessage() {
  return Gbk(" 无法打开浏览器：桌面没有设置默认浏览器，或者浏览器启动失败");
}

bool WindowOps::RunUnlessStopped(const std::stop_token& stop, const std::function<void()>& work) {
  bool ran = false;
  RunOnWindowThread([&] {
    if (stop.stop_requested()) return;
    work();
    ran = true;
  });
  return ran;
}

bool WindowOps::Wait(int milliseconds, std::stop_token stop) {
  if (milliseconds <= 0) return !stop.stop_requested();
  return WaitFor(milliseconds, stop);
}

}  // namespace qw
