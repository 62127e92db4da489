// The feeds as a feed reader meets them, and quillwatchd as it runs for days:
//
//   feed_probe serve [seconds]   a FeedServer in this process (its documents made under a
//                                mutex, as on a window's thread) serving MakeFeedDocument over
//                                100 posts with the captured page's GBK titles in 2 projects;
//                                Debian's wrk, 2 threads and 16 connections, asks for all.atom
//                                for that long: once with If-None-Match naming the document's
//                                ETag (every answer 304), once without (every answer the body)
//   feed_probe daemon [seconds]  the real quillwatchd on a folder of 1,000 projects on 50
//                                loopback hosts (forums in a child process, 20 projects each),
//                                interval 600 s: once every project had its first check, its
//                                resident memory and CPU time over that many idle seconds
//                                (nothing due), then how long it takes to end after SIGTERM
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "discuz/regex_presets.h"
#include "feed/feed_documents.h"
#include "feed/feed_server.h"
#include "forum_child.h"
#include "monitor/post_pattern.h"
#include "store/post_store.h"
#include "store/project_store.h"
#include "store/settings_file.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace {

using namespace qw;

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- serve ---------------------------------------------------------------------------------

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

bool WrkInstalled() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/wrk").c_str(), X_OK) == 0) return true;
  return false;
}

// Two projects' 100 posts, newest first, their titles, authors and dates those of the captured
// GBK list page's threads in turn.
void FillStores(ProjectStore& projects, PostStore& posts) {
  Project a;
  a.id = "00000000000000a1";
  a.siteName = Gbk("甲论坛");
  a.url = "http://bbs.example.com/forum.php?mod=forumdisplay&fid=2";
  Project b = a;
  b.id = "00000000000000b2";
  b.siteName = Gbk("乙论坛");
  b.url = "http://bbs.example.com/forum.php?mod=forumdisplay&fid=3";
  projects.ReplaceAll({a, b});

  const PostPattern pattern(RegexPresets()[3]);
  const std::vector<FoundPost> found =
      pattern.FindAll(test::ReadFixture("forumdisplay_inajax_gbk.html")).matches;
  if (found.empty()) {
    std::fprintf(stderr, "feed_probe: no threads found on the captured page\n");
    std::exit(1);
  }
  for (int i = 0; i < 100; ++i) {
    const FoundPost& thread = found[static_cast<std::size_t>(i) % found.size()];
    const Project& project = i % 2 ? b : a;
    Post post;
    post.project = project.id;
    post.site = project.siteName;
    post.title = thread.title;
    post.address =
        "http://bbs.example.com/forum.php?mod=viewthread&tid=" + std::to_string(9000 + i);
    post.author = thread.author;
    post.posted = thread.posted;
    posts.Add({post}, 1796000000 + i);
  }
}

struct WrkRun {
  std::string output;
  double requestsPerSecond = 0;
  double medianMs = -1;
};

// "123.45us", "1.20ms", "2.00s" in milliseconds; -1 for anything else.
double Milliseconds(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const std::string unit = end;
  if (unit == "us") return value / 1000;
  if (unit == "ms") return value;
  if (unit == "s") return value * 1000;
  return -1;
}

WrkRun RunWrk(const std::string& url, const std::string& script, int seconds) {
  std::string command = "wrk -t2 -c16 -d" + std::to_string(seconds) + "s --latency";
  if (!script.empty()) command += " -s " + script;
  command += " " + url + " 2>&1";
  WrkRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  pclose(pipe);
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "Requests/sec:") run.requestsPerSecond = std::atof(second.c_str());
    if (first == "50%") run.medianMs = Milliseconds(second);
  }
  return run;
}

int Serve(int seconds) {
  if (!WrkInstalled()) {
    std::fprintf(stderr, "feed_probe: wrk is not installed (Debian: apt-get install wrk)\n");
    return 1;
  }
  ProjectStore projects;
  PostStore posts;
  FillStores(projects, posts);

  std::mutex windowThread;  // the work of the stores' thread, one at a time
  std::atomic<int> builds = 0;
  std::string base;
  FeedServerOptions options;
  options.token = kToken;
  FeedServer server(
      options,
      [&](const std::function<void()>& work) {
        std::lock_guard lock(windowThread);
        work();
      },
      [&](const std::string& name) {
        ++builds;
        return MakeFeedDocument(name, projects, posts, base);
      });
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "feed_probe: %s\n", error.c_str());
    return 1;
  }
  base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + kToken + "/";
  const std::string url = AllProjectsFeedAddress(base);
  std::string body;
  {
    std::lock_guard lock(windowThread);
    body = MakeFeedDocument("all.atom", projects, posts, base)->body;
  }
  const std::string etag = FeedServer::EntityTag(body);

  test::TempDir directory;
  const std::string script = (directory.path() / "if-none-match.lua").string();
  {
    std::ofstream lua(script);
    lua << "wrk.headers[\"If-None-Match\"] = '" << etag << "'\n";
  }
  // What wrk will be answered, asked once: 304 with the tag, the body without.
  httplib::Client client("127.0.0.1", server.Port());
  const auto conditional = client.Get(url.substr(url.find('/', 7)), {{"If-None-Match", etag}});
  const auto plain = client.Get(url.substr(url.find('/', 7)));
  if (!conditional || conditional->status != 304 || !plain || plain->status != 200 ||
      plain->body != body) {
    std::fprintf(stderr, "feed_probe: the server does not answer as expected\n");
    return 1;
  }
  std::printf("all.atom: %zu bytes, ETag %s; %s\n\n", body.size(), etag.c_str(), url.c_str());

  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {{"If-None-Match (304)", script}, {"unconditional (200)", ""}};
  std::vector<std::string> summaries;
  for (const Case& c : cases) {
    const double loadBefore = LoadAverage();
    const int buildsBefore = builds;
    const WrkRun run = RunWrk(url, c.script, seconds);
    std::printf("--- %s, load %.2f before\n%s\n", c.what, loadBefore, run.output.c_str());
    char line[320];
    std::snprintf(line, sizeof line,
                  "summary, %s: %.0f requests/s, median latency %.3f ms; documents made "
                  "during the run: %d; load %.2f before, %.2f after",
                  c.what, run.requestsPerSecond, run.medianMs, builds - buildsBefore, loadBefore,
                  LoadAverage());
    summaries.push_back(line);
    std::fflush(stdout);
  }
  for (const std::string& line : summaries) std::printf("%s\n", line.c_str());
  return 0;
}

// --- daemon --------------------------------------------------------------------------------

constexpr int kHosts = 50, kPerHost = 20;

void WriteSettings(const std::filesystem::path& directory, const bench::ForumHosts& forums) {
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
  settings.interval = "600";
  Text error;
  if (!WriteSettingsFile(SettingsPath(directory), settings, &error)) std::exit(1);
}

long long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1);
  return -1;
}

// User and system time of every thread of the process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis, which may hold spaces.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::atoll(field.c_str());
    if (n == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return utime + stime;
}

// Each thread's time on a core (ns, from schedstat) and how often it went to sleep.
struct ThreadTimes {
  long long runNs = 0;
  long long sleeps = 0;
};

std::map<int, ThreadTimes> Threads(pid_t pid) {
  std::map<int, ThreadTimes> threads;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    ThreadTimes times;
    std::ifstream(task.path() / "schedstat") >> times.runNs;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("voluntary_ctxt_switches:"))
        times.sleeps = std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    threads[std::atoi(task.path().filename().c_str())] = times;
  }
  return threads;
}

// Where the resident memory is: Rss per mapped file, or per kind of anonymous memory, largest
// first.
std::vector<std::pair<long long, std::string>> ResidentByMapping(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long long> kb;
  std::string line, name;
  while (std::getline(smaps, line)) {
    if (line.starts_with("Rss:")) {
      kb[name] += std::atoll(line.c_str() + 4);
    } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
               line.find('-') < line.find(' ')) {
      // "start-end perms offset dev inode   path": the path, or what the memory is for.
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "[anonymous]";
      name = name.substr(name.rfind('/') + 1);
    }
  }
  std::vector<std::pair<long long, std::string>> sorted;
  for (const auto& [mapping, size] : kb) sorted.emplace_back(size, mapping);
  std::sort(sorted.rbegin(), sorted.rend());
  return sorted;
}

std::size_t Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

int Daemon(int seconds) {
  bench::ForumHosts forums(kHosts, kPerHost);
  test::TempDir directory;
  WriteSettings(directory.path(), forums);
  const std::filesystem::path out = directory.path() / "stdout.txt",
                              err = directory.path() / "stderr.txt";

  const auto start = std::chrono::steady_clock::now();
  const pid_t daemon = fork();
  if (daemon == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
      _exit(127);
    execl(QW_QUILLWATCHD, QW_QUILLWATCHD, directory.path().c_str(), "--port", "0",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  auto ended = [&] { return waitpid(daemon, nullptr, WNOHANG) == daemon; };

  // Started: every feed's address printed (all, the OPML list and one per project).
  const std::size_t addresses = static_cast<std::size_t>(forums.Projects()) + 2;
  while (Lines(out) < addresses) {
    if (ended()) {
      std::fprintf(stderr, "feed_probe: quillwatchd ended at its start; it said:\n");
      std::ifstream said(err);
      std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(said), {}).c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("quillwatchd pid %d serving after %.0f ms: VmRSS %lld kB (anon %lld kB), load %.2f\n",
              daemon, SecondsSince(start) * 1e3, StatusKb(daemon, "VmRSS"),
              StatusKb(daemon, "RssAnon"), LoadAverage());
  std::fflush(stdout);

  // Every project's first check, then no request for 5 s: the pages of those checks are over.
  std::size_t checked = 0, requests = 0;
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (ended()) {
      std::fprintf(stderr, "feed_probe: quillwatchd ended while checking\n");
      return 1;
    }
    const auto all = forums.Requests();
    std::set<int> projects;
    for (const auto& r : all)
      if (r.project >= 0) projects.insert(r.project);
    if (all.size() != requests) quietSince = std::chrono::steady_clock::now();
    requests = all.size();
    checked = projects.size();
    if (checked == static_cast<std::size_t>(forums.Projects()) && SecondsSince(quietSince) >= 5)
      break;
    if (SecondsSince(start) > 600) {
      std::fprintf(stderr, "feed_probe: %zu of %d projects checked in 600 s\n", checked,
                   forums.Projects());
      return 1;
    }
  }
  std::printf(
      "every project checked once (%zu requests at the forums) %.1f s after the start: VmRSS %lld "
      "kB (anon %lld kB), VmHWM %lld kB, %lld threads, CPU so far %.2f s, load %.2f\n",
      requests, SecondsSince(start) - 5, StatusKb(daemon, "VmRSS"), StatusKb(daemon, "RssAnon"),
      StatusKb(daemon, "VmHWM"), StatusKb(daemon, "Threads"),
      CpuTicks(daemon) / static_cast<double>(sysconf(_SC_CLK_TCK)), LoadAverage());
  std::fflush(stdout);

  // Idle: nothing due for 600 s after each check.
  const long long ticksBefore = CpuTicks(daemon);
  const auto threadsBefore = Threads(daemon);
  const double loadBefore = LoadAverage();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long long ticks = CpuTicks(daemon) - ticksBefore;
  const auto threadsAfter = Threads(daemon);
  const std::size_t idleRequests = forums.Requests().size() - requests;
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf(
      "idle %d s: CPU %lld ticks (%.2f s, %.4f %% of a core), %zu requests at the forums; VmRSS "
      "%lld kB (anon %lld kB, file %lld kB), VmHWM %lld kB, %lld threads; load %.2f before, "
      "%.2f after\n",
      seconds, ticks, ticks * tick, 100 * ticks * tick / seconds, idleRequests,
      StatusKb(daemon, "VmRSS"), StatusKb(daemon, "RssAnon"), StatusKb(daemon, "RssFile"),
      StatusKb(daemon, "VmHWM"), StatusKb(daemon, "Threads"), loadBefore, LoadAverage());
  std::printf("  resident:");
  const auto mappings = ResidentByMapping(daemon);
  for (std::size_t i = 0; i < std::min<std::size_t>(10, mappings.size()); ++i)
    std::printf("%s %s %lld kB", i ? "," : "", mappings[i].second.c_str(), mappings[i].first);
  std::printf("\n");
  // Which threads woke meanwhile, and how often.
  for (const auto& [tid, after] : threadsAfter) {
    const auto before = threadsBefore.find(tid);
    const ThreadTimes was = before == threadsBefore.end() ? ThreadTimes{} : before->second;
    if (after.sleeps == was.sleeps && after.runNs == was.runNs) continue;
    std::printf("  thread %d%s: %.3f ms on a core, woke %lld times\n", tid,
                tid == daemon ? " (main)" : "", (after.runNs - was.runNs) / 1e6,
                after.sleeps - was.sleeps);
  }
  std::fflush(stdout);

  const auto term = std::chrono::steady_clock::now();
  kill(daemon, SIGTERM);
  int status = 0;
  while (waitpid(daemon, &status, WNOHANG) != daemon) {
    if (SecondsSince(term) > 30) {
      std::printf("quillwatchd still running 30 s after SIGTERM: killed\n");
      kill(daemon, SIGKILL);
      waitpid(daemon, &status, 0);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("SIGTERM to exit: %.1f ms, %s %d; %zu lines on its standard error; load %.2f\n",
              SecondsSince(term) * 1e3, WIFEXITED(status) ? "exit status" : "signal",
              WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), Lines(err),
              LoadAverage());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "serve") return Serve(seconds > 0 ? seconds : 10);
  if (mode == "daemon") return Daemon(seconds > 0 ? seconds : 60);
  std::fprintf(stderr, "usage: feed_probe serve [seconds] | daemon [seconds]\n");
  return 2;
}
