// Monitoring at the program's own pacing, measured on the whole program (run with
// QT_QPA_PLATFORM=offscreen) against forums in a child process, so that only the program's
// own work is counted:
//
//   watch_probe many [minutes]  1,000 projects on 50 loopback hosts (127.0.0.1 to 127.0.0.50,
//                               20 each), interval 60 s, the page never changes: when each
//                               project was checked against when it was due, the CPU of the
//                               whole process and its memory in the steady state, then how
//                               long after a pause (RunButton) the last transfer's connection
//                               closes on the forums
//   watch_probe paced [seconds] 5 projects on one host, interval 10 s: a page every 2 s (the
//                               host's spacing); the process's CPU per unchanged page
//   watch_probe floor [seconds] the floor of that: one kept libcurl easy handle fetching the
//                               same page every 2 s, and one PCRE2 (JIT) search of it
#include <curl/curl.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "discuz/regex_presets.h"
#include "forum_child.h"
#include "handlers/app_context.h"
#include "handlers/run_control.h"
#include "monitor/post_pattern.h"
#include "store/settings_file.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace {

using namespace qw;
using std::chrono::milliseconds;

long long SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// User and system time of every thread of this process, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time of each of this process's threads by name (threads of one name summed), in
// nanoseconds, from the scheduler's own count: finer than the clock ticks of rusage.
std::map<std::string, long long> ThreadCpuNs() {
  std::map<std::string, long long> byName;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm"), schedstat(task.path() / "schedstat");
    std::string name;
    long long ns = 0;
    if (std::getline(comm, name) && schedstat >> ns) byName[name] += ns;
  }
  return byName;
}

// The times this process's threads gave up the processor (to wait) or were made to: each is a
// hand-over between threads or a wait for the network, the cost the program adds to the floor.
long long ContextSwitches() {
  long long switches = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        switches += std::atoll(line.c_str() + line.find(':') + 1);
  }
  return switches;
}

// The CPU each thread name took between two counts, per page, largest first.
std::string ThreadShares(const std::map<std::string, long long>& before,
                         const std::map<std::string, long long>& after, int pages) {
  std::vector<std::pair<long long, std::string>> used;
  for (const auto& [name, ns] : after) {
    auto was = before.find(name);
    const long long delta = ns - (was == before.end() ? 0 : was->second);
    if (delta > 0) used.push_back({delta, name});
  }
  std::sort(used.rbegin(), used.rend());
  std::string text;
  for (const auto& [ns, name] : used) {
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.0f", text.empty() ? "" : ", ", name.c_str(),
                  ns / 1e3 / std::max(1, pages));
    text += part;
  }
  return text;
}

long long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1);
  return -1;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The settings file of every project the forums serve, each checked every `interval` s.
void WriteSettings(const std::filesystem::path& directory, const bench::ForumHosts& forums,
                   const char* interval) {
  Settings settings;
  for (int i = 0; i < forums.Projects(); ++i) {
    Project p;
    char id[17];
    std::snprintf(id, sizeof id, "%016x", i);
    p.id = id;
    p.siteName = "forum" + std::to_string(i);
    p.url = forums.ListUrl(i);
    p.gbk = Text("1");
    p.expression = RegexPresets()[3];
    settings.projects.push_back(p);
  }
  settings.interval = interval;
  Text error;
  if (!WriteSettingsFile(SettingsPath(directory), settings, &error)) std::exit(1);
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

// --- many ----------------------------------------------------------------------------------

constexpr int kHosts = 50, kPerHost = 20, kIntervalSeconds = 60;

// When each project was checked (its first list page asked for) against when it was due: its
// first check within its first interval, each later one an interval after the one before.
void ReportChecks(const std::vector<bench::ForumHosts::Request>& requests, long long startNs,
                  long long endNs, int projects) {
  constexpr long long kInterval = kIntervalSeconds * 1000000000LL;
  std::map<int, std::vector<long long>> byProject;
  int laterPages = 0;
  for (const auto& r : requests) {
    if (r.steadyNs > endNs) continue;
    if (r.project < 0)
      ++laterPages;
    else
      byProject[r.project].push_back(r.steadyNs);
  }
  std::vector<double> firsts;
  long long lastFirst = startNs;
  int lateFirsts = 0;
  for (auto& [project, times] : byProject) {
    std::sort(times.begin(), times.end());
    firsts.push_back((times.front() - startNs) / 1e9);
    lastFirst = std::max(lastFirst, times.front());
    if (firsts.back() > kIntervalSeconds) ++lateFirsts;
  }
  // Lateness of each later check against its due time (the last start + the interval), all
  // of them and those due two intervals after the last first check (the steady state); a
  // check due a spacing before the end that never came counts as late as the end.
  const long long steadyFrom = lastFirst + 2 * kInterval;
  std::vector<double> all, steady;
  for (auto& [project, times] : byProject) {
    auto note = [&](long long due, long long at) {
      all.push_back((at - due) / 1e9);
      if (due >= steadyFrom) steady.push_back((at - due) / 1e9);
    };
    for (std::size_t k = 1; k < times.size(); ++k) note(times[k - 1] + kInterval, times[k]);
    if (times.back() + kInterval < endNs - 2000000000LL) note(times.back() + kInterval, endNs);
  }
  std::printf(
      "checks: %zu first pages and %d other pages (next pages) asked for; %zu of %d projects "
      "checked; first "
      "checks from %.1f s to %.1f s after the start (%d later than %d s)\n",
      requests.size() - static_cast<std::size_t>(laterPages), laterPages, byProject.size(),
      projects, firsts.empty() ? 0 : *std::min_element(firsts.begin(), firsts.end()),
      firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end()), lateFirsts,
      kIntervalSeconds);
  auto say = [](const char* what, const std::vector<double>& late) {
    std::printf("lateness vs due, %s, %zu checks: median %.3f s, 99th %.3f s, worst %.3f s\n", what,
                late.size(), Percentile(late, 0.5), Percentile(late, 0.99),
                late.empty() ? 0 : *std::max_element(late.begin(), late.end()));
  };
  say("every later check", all);
  std::printf("steady state from %.1f s after the start:\n", (steadyFrom - startNs) / 1e9);
  say("due in the steady state", steady);
}

int Many(int argc, char** argv, int minutes) {
  bench::ForumHosts forums(kHosts, kPerHost);
  qw::test::TempDir directory;
  WriteSettings(directory.path(), forums, "60");
  QApplication application(argc, argv);
  UseFormFont(application);
  RunProgram(application, directory.path(), [&](AppContext& app) {
    std::printf("window shown, %d projects: VmRSS %lld kB, load %.2f\n", app.projects.Count(),
                StatusKb("VmRSS"), LoadAverage());
    const long long startNs = SteadyNs();
    app.runControl->OnRunButtonClicked();
    // A line a minute: the CPU of that minute as a share of one core, and the memory.
    double lastCpu = ProcessCpuSeconds();
    for (int minute = 1; minute <= minutes; ++minute) {
      Wait(60000);
      const double cpu = ProcessCpuSeconds();
      std::printf(
          "minute %d: CPU %.3f s (%.2f %% of a core), VmRSS %lld kB (anon %lld kB), "
          "VmHWM %lld kB, %d threads' posts shown, load %.2f\n",
          minute, cpu - lastCpu, 100 * (cpu - lastCpu) / 60, StatusKb("VmRSS"), StatusKb("RssAnon"),
          StatusKb("VmHWM"), app.posts.ShownCount(), LoadAverage());
      std::fflush(stdout);
      lastCpu = cpu;
    }
    const long long endNs = SteadyNs();
    ReportChecks(forums.Requests(), startNs, endNs, forums.Projects());

    // The pause: with every answer held back 30 s, the checks under way are transfers that
    // last; the time from the click to the last of their connections closed on the forums.
    forums.Slow(milliseconds(30000));
    Wait(5000);
    const int open = forums.OpenConnections();
    long long closedNs = -1;
    const long long pauseNs = SteadyNs();
    app.runControl->OnRunButtonClicked();
    std::thread waiter([&] { closedNs = forums.WaitAllClosed(milliseconds(10000)); });
    while (closedNs == -1 && SteadyNs() - pauseNs < 11000000000LL) Wait(5);
    waiter.join();
    std::printf(
        "pause with %d transfers under way (button now %s): the last connection closed "
        "%.1f ms after the click%s, load %.2f\n",
        open, app.window.GetText(Control::RunButton) == Gbk("继 续") ? "\"continue\"" : "??",
        (closedNs - pauseNs) / 1e6, closedNs < 0 ? " (NEVER, within 10 s)" : "", LoadAverage());
    // The hook runs before the program's event loop: the quit waits for it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  });
  return 0;
}

// --- paced and floor -----------------------------------------------------------------------

constexpr int kPacedProjects = 5;  // at 2 s apart, exactly one interval of 10 s

int Paced(int argc, char** argv, int seconds) {
  bench::ForumHosts forums(1, kPacedProjects);
  qw::test::TempDir directory;
  WriteSettings(directory.path(), forums, "10");
  QApplication application(argc, argv);
  UseFormFont(application);
  RunProgram(application, directory.path(), [&](AppContext& app) {
    app.runControl->OnRunButtonClicked();
    Wait(20000);  // the first checks (which record the page's threads) are over
    const long long fromNs = SteadyNs();
    const double cpu = ProcessCpuSeconds();
    const auto threadsBefore = ThreadCpuNs();
    const long long switchesBefore = ContextSwitches();
    Wait(seconds * 1000);
    const double used = ProcessCpuSeconds() - cpu;
    const auto threadsAfter = ThreadCpuNs();
    const long long switches = ContextSwitches() - switchesBefore;
    const long long toNs = SteadyNs();
    int pages = 0;
    for (const auto& r : forums.Requests()) pages += r.steadyNs >= fromNs && r.steadyNs < toNs;
    std::printf(
        "the program, %d projects on one host, interval 10 s: %d pages in %.1f s, CPU "
        "%.1f ms, %.0f us per page; %d posts shown; load %.2f\n",
        kPacedProjects, pages, (toNs - fromNs) / 1e9, used * 1e3, used * 1e6 / pages,
        app.posts.ShownCount(), LoadAverage());
    std::printf("  us per page by thread: %s; %.1f context switches per page\n",
                ThreadShares(threadsBefore, threadsAfter, pages).c_str(),
                static_cast<double>(switches) / std::max(1, pages));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  });
  return 0;
}

std::size_t Append(char* data, std::size_t, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, n);
  return n;
}

int Floor(int seconds) {
  bench::ForumHosts forums(1, 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const PostPattern pattern(RegexPresets()[3]);
  const std::string url = forums.ListUrl(0) + "?inajax=1";
  CURL* easy = curl_easy_init();
  std::string page;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
  auto one = [&] {
    page.clear();
    curl_easy_perform(easy);
    return pattern.FindAll(page).matches.size();
  };
  one();  // the connection's and the expression's first costs
  const double cpu = ProcessCpuSeconds();
  const long long switchesBefore = ContextSwitches();
  const auto start = std::chrono::steady_clock::now();
  int pages = 0;
  std::size_t matches = 0;
  for (auto next = start; next < start + std::chrono::seconds(seconds);
       next += std::chrono::seconds(2)) {
    std::this_thread::sleep_until(next);
    matches += one();
    ++pages;
  }
  const double used = ProcessCpuSeconds() - cpu;
  const long long switches = ContextSwitches() - switchesBefore;
  curl_easy_cleanup(easy);
  std::printf(
      "floor, a page every 2 s through one kept easy handle and one search: %d pages "
      "(%zu matches each), CPU %.1f ms, %.0f us per page, %.1f context switches per page; "
      "load %.2f\n",
      pages, matches / std::max(1, pages), used * 1e3, used * 1e6 / pages,
      static_cast<double>(switches) / std::max(1, pages), LoadAverage());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  const int amount = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "many") return Many(1, argv, amount > 0 ? amount : 4);
  if (mode == "paced") return Paced(1, argv, amount > 0 ? amount : 120);
  if (mode == "floor") return Floor(amount > 0 ? amount : 120);
  std::fprintf(stderr, "usage: watch_probe many [minutes] | paced [seconds] | floor [seconds]\n");
  return 2;
}
