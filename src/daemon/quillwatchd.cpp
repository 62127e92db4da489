// quillwatchd: watches the projects of a settings file and serves their feeds, without a
// window. Usage: quillwatchd [DIR] [--port N] [--listen ADDRESS]
//
// DIR holds wzconfig.inf and the post database; by default the folder the desktop program would
// use (see platform::DataDirectory). Watching starts at once; each feed's address is printed on
// standard output, a line each; what the watching reports goes to standard error, a line each.
// SIGTERM or SIGINT stops it, SIGHUP reads the settings file again.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "feed/feed_documents.h"
#include "feed/feed_settings.h"
#include "handlers/app_context.h"
#include "handlers/feed_service.h"
#include "handlers/run_control.h"
#include "handlers/settings_actions.h"
#include "platform/platform.h"
#include "store/settings_file.h"
#include "text/codepage.h"
#include "window/memory_window.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qw {
namespace {

// The window the core talks to: what it would show in the status bar or a message box goes to
// standard error instead, a line each.
class LogWindow : public MemoryWindow {
 public:
  void SetStatusText(int part, const Text& text) override {
    MemoryWindow::SetStatusText(part, text);
    if (part == kStatusMessagePart) Log(text);
  }

 protected:
  void ShowMessageBox(const Text& text, const Text& title) override {
    MemoryWindow::ShowMessageBox(text, title);
    Log(title.empty() ? text : title + Gbk("：") + text);
  }

 private:
  void Log(const Text& text) {
    std::string line = Utf8(text);
    line.erase(0, line.find_first_not_of(' '));
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    if (line.empty()) return;
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  std::mutex mutex_;
};

struct Arguments {
  std::filesystem::path folder;
  std::optional<int> port;
  std::optional<std::string> listen;
};

std::optional<Arguments> ReadArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--port" || argument == "--listen") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--listen") {
        arguments.listen = value;
        continue;
      }
      const int port = TextToInt(value);
      if (port < 0 || port > 65535) return std::nullopt;  // 0: any free port
      arguments.port = port;
    } else if (!argument.empty() && argument[0] != '-' && arguments.folder.empty()) {
      arguments.folder = argument;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.folder.empty()) arguments.folder = platform::DataDirectory();
  return arguments;
}

int Run(const Arguments& arguments) {
  const std::filesystem::path& folder = arguments.folder;
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "quillwatchd: 文件夹不存在：%s\n", folder.string().c_str());
    return 2;
  }
  std::string heldBy, error;
#ifdef _WIN32
  const std::string holder = "quillwatchd";
#else
  const std::string holder = "quillwatchd " + std::to_string(getpid());
#endif
  const auto lock = platform::FolderLock::Take(folder, holder, &heldBy, &error);
  if (!lock) {
    if (!heldBy.empty())
      std::fprintf(stderr, "quillwatchd: %s 正由另一个程序（%s）使用，不能同时监视\n",
                   folder.string().c_str(), heldBy.c_str());
    else
      std::fprintf(stderr, "quillwatchd: %s\n", error.c_str());
    return 1;
  }

  LogWindow window;
  AppContext app(window, {.userAgent = ReadUserAgent(SettingsPath(folder))});
  RunControl runControl(window, app.projects, app.posts, app.fetcher);
  app.runControl = &runControl;
  app.settingsPath = SettingsPath(folder);
  window.RunOnWindowThread([&] {
    const std::string problem = app.posts.Open(PostDatabasePath(folder));
    LoadProjects(app);
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    const Text note = PostDatabaseNote(app);
    if (!note.empty()) std::fprintf(stderr, "%s\n", Utf8(note).c_str() + 2);
  });

  FeedSettings feeds = ReadFeedSettings(app.settingsPath);
  if (arguments.port) feeds.port = *arguments.port;
  if (arguments.listen) feeds.listenAddress = *arguments.listen;
  std::optional<FeedService> service;
  bool serving = false;
  window.RunOnWindowThread([&] {
    service.emplace(app);
    serving = service->Start(feeds, &error);
    if (!serving) return;
    const std::string& base = service->Base();
    std::printf("%s\n%sfeeds.opml\n", AllProjectsFeedAddress(base).c_str(), base.c_str());
    for (int i = 0; i < app.projects.Count(); ++i)
      std::printf("%s\n", ProjectFeedAddress(base, *app.projects.At(i)).c_str());
    std::fflush(stdout);
    runControl.StartUnlessRunning();
  });
  if (!serving) {
    std::fprintf(stderr, "quillwatchd: %s\n", error.c_str());
    return 1;
  }

  while (platform::WaitForProcessRequest() == platform::ProcessRequest::Reload) {
    window.RunOnWindowThread([&] {
      LoadProjects(app);
      // A pause and a continue read the interval again; what was due stays due.
      runControl.OnRunButtonClicked();
      runControl.OnRunButtonClicked();
      service->Refresh();
    });
  }
  // Not inside a window trip: a feed request may be waiting for one.
  service.reset();
  return 0;
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  // Before any thread starts: every thread inherits the mask, so only the main thread's wait
  // receives the requests.
  qw::platform::BlockProcessRequests();
  const auto arguments = qw::ReadArguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "用法：quillwatchd [文件夹] [--port 端口] [--listen 地址]\n");
    return 2;
  }
  return qw::Run(*arguments);
}
