#include "window/initial_state.h"

#include "text/codepage.h"

namespace qw {

std::span<const InitialControlState> InitialControlStates() {
  static const InitialControlState kStates[] = {
      {Control::MainWindow, kDefaultTitleUtf8},
      {Control::IntervalEdit, kInitialIntervalText},
      {Control::RunButton, "开 始"},
      {Control::LoadConfigButton, "读配置"},
      {Control::SaveConfigButton, "保存配置"},
      {Control::ProjectGroup, "项目"},
      {Control::PostHandlingGroup, "新帖处理"},
      {Control::PageTextView, ""},
      {Control::SiteNameEdit, ""},
      {Control::GbkCheck, "gbk编码", false, true},
      {Control::ListUrlEdit, ""},
      {Control::LastPostEdit, ""},
      {Control::RegexCombo, ""},
      {Control::SaveToEdit, "0"},
      {Control::SubmitButton, "提 交", true},
      {Control::TestButton, "测试正则"},
      // A settings file without the key "提醒" means balloons.
      {Control::NoAlertRadio, "不提醒"},
      {Control::BalloonRadio, "气泡通知", false, true},
      {Control::PostRadio, "POST到网站"},
      {Control::PostUrlEdit, ""},
      {Control::CatalogEdit, ""},
      {Control::SortEdit, ""},
      {Control::AgreeEdit, ""},
      {Control::ProjectIntervalEdit, ""},
      {Control::WatchWordsEdit, ""},
      {Control::ExcludeWordsEdit, ""},
      // Balloons as well only beside POST到网站, which a file without "提醒" does not choose.
      {Control::BalloonsTooCheck, "同时气泡", true},
      {Control::PostSearchEdit, ""},
  };
  return kStates;
}

Text InitialText(Control control) {
  for (const InitialControlState& state : InitialControlStates())
    if (state.control == control) return Gbk(state.textUtf8);
  return {};
}

const char* TabCaptionUtf8(int index) {
  static const char* const kCaptions[kTabCount] = {"欢迎页", "最新更新", "论坛列表", "操作",
                                                   "我的收藏"};
  return (index >= 0 && index < kTabCount) ? kCaptions[index] : "";
}

const char* InitialStatusTextUtf8(int part) {
  static const char* const kTexts[kStatusPartCount] = {" 状态 ", "", " "};
  return (part >= 0 && part < kStatusPartCount) ? kTexts[part] : "";
}

int StatusPartWidth(int part) {
  // The time part holds "12-13 21:04:24 取得失败" at the smallest window.
  static const int kWidths[kStatusPartCount] = {38, 486, -1};
  return (part >= 0 && part < kStatusPartCount) ? kWidths[part] : 0;
}

}  // namespace qw
