// Measures the whole program the way a user meets it (run with QT_QPA_PLATFORM=offscreen):
//
//   app_probe startup [runs]  the time from starting the program until its main window is
//                             shown, in fresh processes: with no files beside it (a first
//                             start), with 20 projects and 10,000 found posts, and with
//                             1,000 projects and 1,000,000 found posts
//   app_probe prepare <dir>   the files of the largest start-up, to profile
//                             "app_probe startup-child <dir>" on them
//   app_probe idle            20 projects against a loopback forum in a child process,
//                             monitoring started with RunButton at the program's own pauses:
//                             the first round's wall time beyond its fixed pauses, the CPU time
//                             spent in a minute of waiting for the next round, and the resident
//                             memory then, with 300 rows in PostList
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "discuz/regex_presets.h"
#include "forum_child.h"
#include "handlers/app_context.h"
#include "handlers/run_control.h"
#include "store/post_database.h"
#include "store/settings_file.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace {

using namespace qw;

constexpr int kProjects = 20;

long long RealtimeNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// utime + stime of this process (all its threads) from /proc/self/stat, in seconds.
double ProcessCpuSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // after "pid (name) "
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same from getrusage, to the microsecond.
double ProcessCpuSecondsFine() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1);
  return -1;
}

Project ForumProject(int i, int port) {
  Project p;
  char id[17];
  std::snprintf(id, sizeof id, "%016x", i);
  p.id = id;  // the same at every call: the stored posts are known under it
  p.siteName = "forum" + std::to_string(i);
  p.url = bench::ForumListUrl(port, i);
  p.gbk = Text("1");
  p.expression = RegexPresets()[3];
  return p;
}

// --- start-up ------------------------------------------------------------------------------

// Tells the parent through stdout when the first top-level window is exposed, then quits.
class ShownProbe : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Expose) {
      auto* window = qobject_cast<QWindow*>(object);
      if (window && window->isExposed()) {
        reported_ = true;
        std::printf("%lld\n", RealtimeNs());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      }
    }
    return false;
  }

 private:
  bool reported_ = false;
};

int StartupChild(int argc, char** argv, const char* directory) {
  QApplication application(argc, argv);
  ShownProbe probe;
  application.installEventFilter(&probe);
  UseFormFont(application);
  return RunProgram(application, directory);
}

// Milliseconds from the fork to the window shown, and to the process's end.
std::pair<double, double> TimeOneStart(const char* self, const std::string& directory) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const long long start = RealtimeNs();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl("/proc/self/exe", self, "startup-child", directory.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const long long ended = RealtimeNs();
  if (text.empty()) {
    std::fprintf(stderr, "the window was never shown\n");
    std::exit(1);
  }
  return {(std::stoll(text) - start) / 1e6, (ended - start) / 1e6};
}

// The settings file of `projects` projects served at port, and a database of `posts` found
// posts spread over them.
void PrepareFiles(const std::filesystem::path& directory, int posts, int port, const Text& interval,
                  int projects = kProjects) {
  Settings settings;
  for (int i = 0; i < projects; ++i) settings.projects.push_back(ForumProject(i, port));
  settings.interval = interval;
  Text error;
  if (!WriteSettingsFile(SettingsPath(directory), settings, &error)) std::exit(1);
  std::string problem;
  auto database = PostDatabase::Open(PostDatabasePath(directory), &problem);
  if (!database) std::exit(1);
  std::vector<Post> batch;
  for (int n = 0; n < posts; ++n) {
    const Project p = ForumProject(n % projects, port);
    batch.push_back({.project = p.id,
                     .site = p.siteName,
                     .title = "Thread " + std::to_string(n),
                     .address = p.url + "/thread-" + std::to_string(n),
                     .time = "12-13 01:00:00",
                     .found = 1765587600 + n});
    if (batch.size() == 50000 || n + 1 == posts) {
      if (!database->Add(batch, &problem)) std::exit(1);
      batch.clear();
    }
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Startup(const char* self, int runs) {
  qw::test::TempDir empty, filled, large;
  PrepareFiles(filled.path(), 10000, 9, "280");  // nothing listens at port 9: not fetched
  PrepareFiles(large.path(), 1000000, 9, "280", 1000);
  for (const auto& [name, directory] : {std::pair{"first start (no files)", &empty},
                                        std::pair{"20 projects, 10,000 posts", &filled},
                                        std::pair{"1,000 projects, 1,000,000 posts", &large}}) {
    TimeOneStart(self, directory->path().string());  // the libraries into the file cache
    std::vector<double> shown, whole;
    for (int i = 0; i < runs; ++i) {
      auto [toShown, toEnd] = TimeOneStart(self, directory->path().string());
      shown.push_back(toShown);
      whole.push_back(toEnd);
    }
    std::printf(
        "%s: window shown after %.1f ms (median of %d; min %.1f, max %.1f), "
        "process ended after %.1f ms\n",
        name, Median(shown), runs, *std::min_element(shown.begin(), shown.end()),
        *std::max_element(shown.begin(), shown.end()), Median(whole));
  }
  return 0;
}

// --- idle ----------------------------------------------------------------------------------

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

int Idle(int argc, char** argv) {
  int port = 0;
  const pid_t forum = bench::StartForumChild(kProjects, &port);
  qw::test::TempDir directory;
  PrepareFiles(directory.path(), 0, port, "60");
  QApplication application(argc, argv);
  UseFormFont(application);
  std::printf("before the window: VmRSS %lld kB\n", StatusKb("VmRSS"));

  // The program as it runs, its projects loaded from the settings file; RunButton is clicked
  // once the window is shown.
  double cpuAtStart = 0, cpuRound = 0, cpuIdle = 0, cpuIdleFine = 0;
  std::chrono::steady_clock::time_point started, ended, idleStart;
  Text idleStamp;  // the time of the last fetch, in the status bar, as the idle minute starts
  QTimer roundWatch;
  RunProgram(application, directory.path(), [&](AppContext& app) {
    Wait(500);
    std::printf("window shown, %d projects, no posts: VmRSS %lld kB\n", app.projects.Count(),
                StatusKb("VmRSS"));
    cpuAtStart = ProcessCpuSeconds();
    started = std::chrono::steady_clock::now();
    app.runControl->OnRunButtonClicked();
    // The end of the first round, looked for in the status bar 50 times a second until it
    // comes.
    QObject::connect(&roundWatch, &QTimer::timeout, [&] {
      if (app.window.StatusText(kStatusMessagePart).rfind(Gbk(" 本轮执行完毕！"), 0) != 0) return;
      ended = std::chrono::steady_clock::now();
      cpuRound = ProcessCpuSeconds() - cpuAtStart;
      roundWatch.stop();
      const double wall = std::chrono::duration<double>(ended - started).count();
      const double pauses = (kProjects - 1) * MonitorTimings{}.projectPauseMs / 1000.0;
      std::printf(
          "first round of %d projects: %.3f s wall, %.3f s beyond the %.0f s of "
          "pauses; CPU %.3f s; %d rows in PostList\n",
          kProjects, wall, wall - pauses, pauses, cpuRound, app.posts.ShownCount());
      // The next round starts projects x 10 s + 60 s after the first: a minute of waiting.
      QTimer::singleShot(1000, [&] {
        idleStamp = app.window.StatusText(kStatusTimePart);
        cpuIdle = ProcessCpuSeconds();
        cpuIdleFine = ProcessCpuSecondsFine();
        idleStart = std::chrono::steady_clock::now();
        QTimer::singleShot(60000, [&] {
          const double idleWall =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
          const double fine = ProcessCpuSecondsFine() - cpuIdleFine;
          std::printf(
              "waiting for the next round: %.2f s CPU by /proc/self/stat, %.6f s by "
              "getrusage, in %.1f s (%.4f %% of a core); a project fetched meanwhile: %s\n",
              ProcessCpuSeconds() - cpuIdle, fine, idleWall, 100 * fine / idleWall,
              app.window.StatusText(kStatusTimePart) == idleStamp ? "no" : "yes");
          std::printf("%d rows in PostList, %d projects: VmRSS %lld kB (anonymous %lld kB)\n",
                      app.posts.ShownCount(), app.projects.Count(), StatusKb("VmRSS"),
                      StatusKb("RssAnon"));
          QCoreApplication::quit();
        });
      });
    });
    roundWatch.start(20);
  });
  kill(forum, SIGTERM);
  waitpid(forum, nullptr, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "startup-child" && argc > 2) return StartupChild(1, argv, argv[2]);
  if (mode == "startup") return Startup(argv[0], argc > 2 ? std::atoi(argv[2]) : 20);
  // The files of the largest start-up in a folder of one's choosing, to profile
  // "app_probe startup-child <folder>" on them.
  if (mode == "prepare" && argc > 2) {
    PrepareFiles(argv[2], 1000000, 9, "280", 1000);
    return 0;
  }
  if (mode == "idle") return Idle(1, argv);
  std::fprintf(stderr, "usage: app_probe startup [runs] | prepare <dir> | idle\n");
  return 2;
}
