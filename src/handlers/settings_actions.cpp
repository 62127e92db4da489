#include "handlers/settings_actions.h"

#include <cstdio>
#include <string>

#include "monitor/post_to_site.h"
#include "store/settings_file.h"
#include "text/codepage.h"

namespace qw {
namespace {

// The next save writes GBK, so a file in another encoding is said to change before it does.
Text EncodingNote(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::Gbk: return {};
    case FileEncoding::Utf8: return Gbk("（配置文件是 UTF-8 编码，保存时将改为 GBK）");
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be: return Gbk("（配置文件是 UTF-16 编码，保存时将改为 GBK）");
  }
  return {};
}

// Projects the count promised that the file does not hold, and those beyond what is loaded.
Text CountNote(const Settings& settings) {
  Text note;
  if (settings.sectionsFound < settings.countWritten)
    note += JoinTexts(
        {Gbk("（配置文件写着 "), IntToText(settings.countWritten), Gbk(" 个项目，只找到 "),
         IntToText(settings.sectionsFound), Gbk(" 个，缺少的 "),
         IntToText(settings.countWritten - settings.sectionsFound), Gbk(" 个没有载入）")});
  if (settings.sectionsFound > kMaxProjectCount)
    note += JoinTexts({Gbk("（项目超过 "), IntToText(kMaxProjectCount), Gbk(" 个，只载入了前 "),
                       IntToText(kMaxProjectCount), Gbk(" 个）")});
  return note;
}

// With POST到网站 chosen, what is wrong with the address, which rounds would not send to.
Text PostAddressNote(const WatchSettings& watch) {
  const PostTarget target = PostTargetOf(watch);
  if (!target.chosen) return {};
  const Text problem = PostAddressProblem(target.address);
  return problem.empty() ? Text()
                         : JoinTexts({Gbk("  POST到网站："), problem, Gbk("，新帖不会发送！")});
}

// "保留天数" as written: a whole number of days, 0 for ever; the default for anything else.
int KeepDaysOf(const Text& written) {
  if (written.empty() || written.size() > 6) return kDefaultKeepDays;
  for (char c : written)
    if (c < '0' || c > '9') return kDefaultKeepDays;
  return TextToInt(written);
}

}  // namespace

void LoadProjects(AppContext& app) {
  Settings settings = ReadSettingsFile(app.settingsPath);
  const std::string idProblem = app.posts.IdentifyProjects(settings.projects);
  app.projects.ReplaceAll(std::move(settings.projects));
  WatchSettings& watch = app.projects.watch;
  watch.interval = settings.interval;
  // A file without the key announces new posts with balloons.
  const Text alert = settings.alert;
  watch.alert = alert == "0"   ? AlertMode::None
                : alert == "2" ? AlertMode::Post
                               : AlertMode::Balloon;
  watch.postAddress = settings.postAddress.value_or(Text());
  watch.balloonsToo = settings.balloonsToo.value_or(Text()) == "1";
  watch.keepDays = KeepDaysOf(settings.keepDays);
  watch.savedInterval = watch.interval;
  app.window.SetText(Control::IntervalEdit, watch.interval);
  ShowAlertMode(app.window, watch);
  app.window.SetText(Control::PostUrlEdit, watch.postAddress);
  app.window.SetStatusText(kStatusMessagePart,
                           Gbk(" 配置读取完毕，网页数：") + IntToText(app.projects.Count()) +
                               CountNote(settings) + EncodingNote(settings.encoding) +
                               PostAddressNote(watch) +
                               (idProblem.empty() ? Text() : Gbk("  " + idProblem)));
}

void SaveProjects(AppContext& app) {
  const WatchSettings& watch = app.projects.watch;
  Settings settings{app.projects.Projects(), watch.interval, {}};
  // A file that never had the key keeps going without it while the choice is the default.
  if (watch.alert != AlertMode::Balloon ||
      !ReadSetting(app.settingsPath, Gbk("配置"), Gbk("提醒")).empty())
    settings.alert = IntToText(static_cast<int>(watch.alert));
  // Likewise the address: written once there is one, or to empty one the file has.
  if (!watch.postAddress.empty() ||
      !ReadSetting(app.settingsPath, Gbk("配置"), Gbk("POST地址")).empty())
    settings.postAddress = watch.postAddress;
  if (watch.balloonsToo || !ReadSetting(app.settingsPath, Gbk("配置"), Gbk("同时气泡提醒")).empty())
    settings.balloonsToo = Text(watch.balloonsToo ? "1" : "0");
  Text error;
  if (!WriteSettingsFile(app.settingsPath, settings, &error)) {
    app.window.SetStatusText(kStatusMessagePart, error);
    return;
  }
  app.projects.MarkSaved();
  app.projects.watch.savedInterval = watch.interval;
  app.window.SetStatusText(kStatusMessagePart, Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：") +
                                                   IntToText(app.projects.Count()) +
                                                   PostAddressNote(watch));
}

Text PostDatabaseNote(AppContext& app) {
  std::int64_t bytes = 0, count = 0;
  if (!app.posts.DatabaseSize(&bytes, &count)) return {};
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return Gbk("  帖子数据库：" + std::string(size) + "，共 " + WithThousands(count) + " 条");
}

void ShowAlertMode(WindowOps& window, const WatchSettings& watch) {
  const AlertMode mode = watch.alert;
  // Unticked first: a radio button of the group unticks the others only when it is ticked.
  window.SetTicked(Control::NoAlertRadio, false);
  window.SetTicked(Control::BalloonRadio, false);
  window.SetTicked(Control::PostRadio, false);
  window.SetTicked(mode == AlertMode::None   ? Control::NoAlertRadio
                   : mode == AlertMode::Post ? Control::PostRadio
                                             : Control::BalloonRadio,
                   true);
  window.SetTicked(Control::BalloonsTooCheck, watch.balloonsToo);
  // Balloons as well only make sense beside POST到网站; the other choices say it themselves.
  window.SetDisabled(Control::BalloonsTooCheck, mode != AlertMode::Post);
}

void OnIntervalEdited(AppContext& app, const Text& text) { app.projects.watch.interval = text; }

void OnAlertModeChosen(AppContext& app, AlertMode mode) {
  app.projects.watch.alert = mode;
  app.window.SetDisabled(Control::BalloonsTooCheck, mode != AlertMode::Post);
  const Text note = PostAddressNote(app.projects.watch);
  if (!note.empty()) app.window.SetStatusText(kStatusMessagePart, note);
}

void OnBalloonsTooChosen(AppContext& app, bool ticked) { app.projects.watch.balloonsToo = ticked; }

bool IntervalUnsaved(const AppContext& app) {
  return app.projects.watch.interval != app.projects.watch.savedInterval;
}

void OnPostAddressEdited(AppContext& app, const Text& address) {
  app.projects.watch.postAddress = address;
}

}  // namespace qw
