#include "app/startup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <ctime>
#include <optional>

#include "app/event_table.h"
#include "app/main_window.h"
#include "app/notifier.h"
#include "app/qt_window.h"
#include "app/user_prompts.h"
#include "app/window_state.h"
#include "handlers/feed_service.h"
#include "handlers/run_control.h"
#include "handlers/settings_actions.h"
#include "platform/platform.h"
#include "store/settings_file.h"
#include "text/codepage.h"

namespace qw {

void OnMainWindowCreated(AppContext& app, const std::filesystem::path& programDirectory) {
  app.settingsPath = SettingsPath(programDirectory);
  // A save's temporary file found now is one cut short by a crash or a power cut: a
  // half-written copy that nothing will finish. Should a second copy of the program be saving
  // in this very instant, it loses its temporary file and reports a failed save; its settings
  // file stays whole.
  platform::RemoveSaveLeftovers(app.settingsPath);
  Text settingsProblem;
  const Text name =
      SoftwareNameAtStart(app.settingsPath, Gbk("Quillwatch (Discuz通用版) "), &settingsProblem);
  if (CompareText(name, "") != 0)
    app.window.SetText(Control::MainWindow, JoinTexts({name, " v1.0"}));
  // Opened first: projects the settings file holds no id for find theirs in it.
  const std::string postsProblem = app.posts.Open(PostDatabasePath(programDirectory));
  LoadProjects(app);
  const Text databaseNote = PrunePostsAtStart(app, std::time(nullptr));
  app.window.SetStatusText(kStatusMessagePart,
                           app.window.StatusText(kStatusMessagePart) + databaseNote);
  // Shown after the load, whose own report would otherwise hide them at once.
  Text problems = settingsProblem;
  if (!postsProblem.empty()) problems += Gbk(" " + postsProblem);
  if (!problems.empty()) app.window.SetStatusText(kStatusMessagePart, problems);
}

void GuardClosing(MainWindow& window, AppContext& app) {
  window.SetCloseGuard([&window, &app] {
    if (!AgreeToClose(app, &window)) return false;
    SaveWindowState(window, WindowStatePath(app.settingsPath));
    return true;
  });
}

namespace {

// Holds the folder while the window is open. A folder quillwatchd watches is left to it: the
// user is told how to go on, and the program does not start. A folder another desktop copy
// holds is used as before.
std::optional<std::unique_ptr<platform::FolderLock>> HoldFolder(
    const std::filesystem::path& folder) {
  std::string heldBy, error;
  auto lock = platform::FolderLock::Take(
      folder, "quillwatch " + std::to_string(QCoreApplication::applicationPid()), &heldBy, &error);
  if (lock || heldBy.rfind("quillwatchd", 0) != 0) return lock;
  QMessageBox box(QMessageBox::Information, QStringLiteral("Quillwatch"),
                  QString::fromUtf8(FolderWatchedByDaemonText(folder)), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("DaemonHoldsFolderBox"));
  box.exec();
  return std::nullopt;
}

}  // namespace

std::string FolderWatchedByDaemonText(const std::filesystem::path& folder) {
  return "quillwatchd 正在监视这个文件夹（" + folder.string() +
         "）。\n要改设置，请编辑其中的 wzconfig.inf，再向 quillwatchd 发送 SIGHUP"
         "（systemctl --user reload quillwatchd）；要用窗口，请先停止这个服务"
         "（systemctl --user stop quillwatchd）。";
}

int RunProgram(QApplication& application, const std::filesystem::path& programDirectory,
               const std::function<void(AppContext&)>& shown) {
  const auto folderLock = HoldFolder(programDirectory);
  if (!folderLock) return 1;
  // Declared in this order so that they are released in reverse: nothing outlives the window.
  MainWindow window;
  QtWindow windowOps(window);
  AppContext app(windowOps);
  RunControl runControl(windowOps, app.projects, app.posts, app.fetcher);
  app.runControl = &runControl;
  BindEvents(window, DefaultEventHandlers(app));
  OnMainWindowCreated(app, programDirectory);
  RestoreWindowState(window, WindowStatePath(app.settingsPath));
  GuardClosing(window, app);
  Notifier notifier(window, app, SystemTray());
  // A stopped round ends nothing, so no call can reach the notifier once it is gone.
  runControl.SetRoundEnded(
      [&notifier](const std::vector<Post>& found) { notifier.RoundEnded(found); });
  // Feeds, when the user turned them on: served while the window is open.
  FeedService feeds(app);
  if (const FeedSettings settings = ReadFeedSettings(app.settingsPath); settings.desktopServes) {
    std::string error;
    if (feeds.Start(settings, &error)) {
      app.feedBase = feeds.Base();
      window.RuleMenuAction(RuleMenuItem::CopyFeedAddress)->setVisible(true);
    } else {
      windowOps.SetStatusText(kStatusMessagePart, Gbk(" 订阅服务没能启动：" + error));
    }
  }
  window.show();
  if (shown) shown(app);
  return application.exec();
}

void UseFormFont(QApplication& application) {
  QFont font = QApplication::font();
#ifndef Q_OS_WIN
  const QString cjkFace = QStringLiteral("WenQuanYi Micro Hei");
  if (QFontDatabase::families().contains(cjkFace)) font.setFamily(cjkFace);
#endif
  font.setPointSize(9);
  application.setFont(font);
}

}  // namespace qw
