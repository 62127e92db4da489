// Real monitoring rounds through the Qt window (offscreen): 20 projects whose list pages, the
// GBK inajax fixture, come from a loopback server in a child process, so that only this
// process's own work is counted. Reports the CPU time of the whole process (every thread)
// per page checked, in the steady state where no page has anything new; beside it the
// floor: a bare libcurl fetch on a new connection plus one PCRE2 search of the page. Also
// how long the window goes without handling its events while 测试正则 runs on a big page.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "app/qt_window.h"
#include "discuz/regex_presets.h"
#include "forum_child.h"
#include "handlers/app_context.h"
#include "handlers/trial.h"
#include "handlers/watch_status.h"
#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor/post_pattern.h"
#include "support/loopback_server.h"

namespace {

using namespace qw;

constexpr int kProjects = 20;
int serverPort = 0;

std::string ListUrl(int project) { return bench::ForumListUrl(serverPort, project); }

// User and system time of every thread of this process, in microseconds.
double ProcessCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// One pass on a worker while this thread handles the window's events, as RunControl runs it.
void RunRound(WindowOps& window, AppContext& app) {
  QEventLoop loop;
  std::thread worker([&] {
    const MonitorTimings timings{.projectPauseMs = 0, .msPerSecond = 1000};
    SharedSchedule schedule(timings);
    WatchStatus status(window);
    Watch(window, app.projects, app.posts, app.fetcher, schedule, {},
          {.timings = timings, .onePass = true}, status);
    // By name: the call event then belongs to the loop's thread alone, where a functor's
    // slot object would be freed by whichever thread lets go of it last.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QCoreApplication::processEvents();
}

void BM_SteadyRoundInTheQtWindow(benchmark::State& state) {
  MainWindow window;
  QtWindow ops(window);
  AppContext app(ops);
  window.show();
  for (int i = 0; i < kProjects; ++i) {
    Project p;
    p.siteName = "forum" + std::to_string(i);
    p.url = ListUrl(i);
    p.gbk = Text("1");
    p.expression = RegexPresets()[3];
    app.projects.Append(p);
  }
  ops.SetCurrentTab(1);  // 最新更新, as while monitoring
  RunRound(ops, app);    // every post is new once
  const int rows = app.posts.ShownCount();
  if (rows == 0) state.SkipWithError("the first round found nothing");
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMicros();
    RunRound(ops, app);
    cpu += ProcessCpuMicros() - before;
  }
  if (app.posts.ShownCount() != rows) state.SkipWithError("the steady state found posts");
  state.counters["cpu_us_per_page"] = cpu / (static_cast<double>(state.iterations()) * kProjects);
}
BENCHMARK(BM_SteadyRoundInTheQtWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t Append(char* data, std::size_t, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, n);
  return n;
}

void BM_FloorCurlAndOneSearch(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const PostPattern pattern(RegexPresets()[3]);
  const std::string url = ListUrl(0) + "?inajax=1";
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMicros();
    std::string page;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    const PostSearch search = pattern.FindAll(page);
    cpu += ProcessCpuMicros() - before;
    if (search.matches.empty()) state.SkipWithError("no match");
  }
  state.counters["cpu_us_per_page"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FloorCurlAndOneSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// 测试正则 on a page of about 2 MB (the list page sixty times over, or a run of "a" for a
// runaway expression) from an in-process loopback server: the longest time the window's
// thread went without handling its 1 ms timer while the test ran, which is what the user
// sees as a stall of the window. Each iteration's time is that stall.
void BM_TrialLongestStallOfTheWindow(benchmark::State& state) {
  const bool runaway = state.range(0) == 1;
  test::LoopbackServer server;
  Text page;
  if (runaway) {
    page = std::string(2 * 1024 * 1024, 'a') + "b";
  } else {
    std::ifstream file(QW_BENCH_FIXTURE_DIR "/forumdisplay_inajax_gbk.html", std::ios::binary);
    std::stringstream list;
    list << file.rdbuf();
    while (page.size() < 2 * 1024 * 1024) page += list.str();
  }
  server.Answer("/page?inajax=1", test::LoopbackServer::Response(page));
  MainWindow window;
  QtWindow ops(window);
  int messages = 0;
  ops.SetMessageBoxHook([&](const Text&, const Text&) { ++messages; });
  AppContext app(ops);
  window.show();
  ops.SetCurrentTab(3);
  ops.SetText(Control::ListUrlEdit, server.Url("/page"));
  ops.SetText(Control::RegexCombo, runaway ? Text("(a+)+$") : RegexPresets()[3]);
  double longestMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    clock.start();
    tick.start();
    RunTrial(app);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    state.SetIterationTime(static_cast<double>(longest) / 1e9);
    longestMs = std::max(longestMs, static_cast<double>(longest) / 1e6);
  }
  if (messages != static_cast<int>(state.iterations())) state.SkipWithError("no result shown");
  state.counters["longest_stall_ms"] = longestMs;
}
BENCHMARK(BM_TrialLongestStallOfTheWindow)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("runaway")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const pid_t forum = bench::StartForumChild(kProjects, &serverPort);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kill(forum, SIGTERM);
  waitpid(forum, nullptr, 0);
  return 0;
}
