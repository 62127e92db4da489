#include "app/startup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <ctime>
#include <optional>

#include "app/event_table.h"
#include "app/main_window.h"
#include "app/notifier.h"
#include "app/qt_window.h"
#include "app/single_instance.h"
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
  const Text databaseNote = PostDatabaseNote(app);
  app.window.SetStatusText(kStatusMessagePart,
                           app.window.StatusText(kStatusMessagePart) + databaseNote);
  // Shown after the load, whose own report would otherwise hide them at once.
  Text problems = settingsProblem;
  if (!postsProblem.empty()) problems += Gbk(" " + postsProblem);
  if (!problems.empty()) app.window.SetStatusText(kStatusMessagePart, problems);
}

void GuardClosing(MainWindow& window, AppContext& app, Notifier* notifier) {
  window.SetCloseGuard([&window, &app, notifier] {
    // Ctrl+Q quits whatever closing the window does.
    if (notifier && !window.Quitting() && notifier->HideInsteadOfClosing()) return false;
    if (!AgreeToClose(app, &window)) return false;
    SaveWindowState(window, WindowStatePath(app.settingsPath));
    return true;
  });
}

namespace {

// How long a later copy waits for the running one to answer: it may be busy for a moment
// (a save, a database write), and a copy that never answers is taken for a hung one.
constexpr int kForwardWaitMs = 10000;

// What a start finds in the folder.
enum class FolderHeld { ByUs, ByAnotherCopy, ByDaemon };

// Holds the folder while the window is open. A folder quillwatchd watches is left to it: the
// user is told how to go on, and the program does not start. A folder another desktop copy
// holds is that copy's: it is asked to come forward instead. Should it not answer, the folder
// is used as before (the post database then works in memory).
FolderHeld HoldFolder(const std::filesystem::path& folder,
                      std::unique_ptr<platform::FolderLock>* lock) {
  std::string heldBy, error;
  *lock = platform::FolderLock::Take(
      folder, "quillwatch " + std::to_string(QCoreApplication::applicationPid()), &heldBy, &error);
  if (*lock || heldBy.empty()) return FolderHeld::ByUs;
  if (heldBy.rfind("quillwatchd", 0) != 0) {
    if (AskRunningCopyForward(folder, kForwardWaitMs)) return FolderHeld::ByAnotherCopy;
    return FolderHeld::ByUs;
  }
  QMessageBox box(QMessageBox::Information, QStringLiteral("Quillwatch"),
                  QString::fromUtf8(FolderWatchedByDaemonText(folder)), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("DaemonHoldsFolderBox"));
  box.exec();
  return FolderHeld::ByDaemon;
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
  std::unique_ptr<platform::FolderLock> folderLock;
  switch (HoldFolder(programDirectory, &folderLock)) {
    case FolderHeld::ByAnotherCopy: return 0;
    case FolderHeld::ByDaemon: return 1;
    case FolderHeld::ByUs: break;
  }
  application.setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("quillwatch"));
  // Declared in this order so that they are released in reverse: nothing outlives the window.
  MainWindow window;
  QtWindow windowOps(window);
  AppContext app(windowOps, {.userAgent = ReadUserAgent(SettingsPath(programDirectory))});
  RunControl runControl(windowOps, app.projects, app.posts, app.fetcher);
  app.runControl = &runControl;
  BindEvents(window, DefaultEventHandlers(app));
  OnMainWindowCreated(app, programDirectory);
  RestoreWindowState(window, WindowStatePath(app.settingsPath));
  Notifier notifier(window, app, SystemTray());
  GuardClosing(window, app, &notifier);
  // Later starts in this folder bring this window forward.
  InstanceServer instances(programDirectory, [&window] { BringToFront(window); });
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

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/quillwatch/quillwatch.svg")); }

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
