// The work of one project once its page is in: decode, cut, match, new-post test and the
// rows into the store and the window; and the known-post test.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "discuz/discuz_engine.h"
#include "discuz/regex_presets.h"
#include "lists/post_list.h"
#include "monitor/extract_posts.h"
#include "monitor/post_pattern.h"
#include "window/memory_window.h"

namespace {

using namespace qw;

constexpr const char* kAnchorKeyed =
    R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re";

Bytes Fixture(const char* name) {
  std::ifstream in(std::string(QW_BENCH_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Project BenchProject(int expression) {
  Project p;
  p.siteName = "bench";
  p.url = "http://127.0.0.1/forum.php?mod=forumdisplay&fid=2";
  p.gbk = Text("1");
  p.expression = expression == 0 ? RegexPresets()[0] : kAnchorKeyed;
  return p;
}

// What a round does with a page once it is in: search it on the worker, then pick the new
// posts and put them into the store and PostList.
int ApplyPage(const Project& p, const Text& address, const Bytes& page, PostStore& posts) {
  std::vector<PageWork> pages{SearchListPage(PageUse::Monitoring, p, address, page, true)};
  std::vector<Post> fresh = SelectNewPosts(pages, p, posts);
  posts.Add(std::move(fresh));
  return static_cast<int>(pages.front().posts.size());
}

// A page with new posts: every thread of the list goes into an empty PostList.
void BM_NewPage(benchmark::State& s) {
  const Bytes page = Fixture("forumdisplay_inajax_gbk.html");
  const Project p = BenchProject(static_cast<int>(s.range(0)));
  const Text address = WithInajax(p.url);
  for (auto _ : s) {
    s.PauseTiming();
    MemoryWindow window;
    PostStore posts;
    PostListSource list(posts);
    window.ShowList(Control::PostList, &list);
    s.ResumeTiming();
    benchmark::DoNotOptimize(ApplyPage(p, address, page, posts));
  }
}
BENCHMARK(BM_NewPage)->Arg(0)->Arg(1)->ArgName("anchorKeyed")->Unit(benchmark::kMillisecond);

// The page unchanged since the last round: the marker cuts it before its first thread.
void BM_SteadyState(benchmark::State& s) {
  const Bytes page = Fixture("forumdisplay_inajax_gbk.html");
  Project p = BenchProject(static_cast<int>(s.range(0)));
  const Text address = WithInajax(p.url);
  MemoryWindow window;
  PostStore posts;
  PostListSource list(posts);
  window.ShowList(Control::PostList, &list);
  ApplyPage(p, address, page, posts);
  p.lastTitle = posts.Shown()[2].title;  // the newest below the two pinned threads
  const int rows = posts.ShownCount();
  for (auto _ : s) benchmark::DoNotOptimize(ApplyPage(p, address, page, posts));
  if (posts.ShownCount() != rows) s.SkipWithError("steady state added posts");
}
BENCHMARK(BM_SteadyState)->Arg(0)->Arg(1)->ArgName("anchorKeyed")->Unit(benchmark::kMicrosecond);

// The same for another forum's page, with none of Discuz's rows to read authors from: 100
// threads in 50 KB of markup, each found by a plain expression.
void BM_SteadyStateOtherForum(benchmark::State& s) {
  Bytes page = "<html><body><table>";
  for (int i = 100; i > 0; --i) {
    page += "<tr><td class=\"subject\"><a href=\"view.php?id=" + std::to_string(i) + "\">Thread " +
            std::to_string(i) + "</a></td>";
    for (int cell = 0; cell < 20; ++cell)
      page += "<td><span>" + std::to_string(cell) + "</span></td>";
    page += "<td class=\"by\"><cite><a href=\"u.php\">name</a></cite></td></tr>\n";
  }
  page += "</table></body></html>";
  Project p = BenchProject(0);
  p.expression = R"re(<a href="(view\.php[^"]*)">(.*?)</a>)re";
  const Text address = p.url;
  MemoryWindow window;
  PostStore posts;
  PostListSource list(posts);
  window.ShowList(Control::PostList, &list);
  if (ApplyPage(p, address, page, posts) != 100) s.SkipWithError("not 100 threads");
  p.lastTitle = posts.Shown()[0].title;
  for (auto _ : s) benchmark::DoNotOptimize(ApplyPage(p, address, page, posts));
  s.counters["page_kB"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_SteadyStateOtherForum)->Unit(benchmark::kMicrosecond);

// User and system time of every thread of this process, ended ones included, in µs.
double ProcessCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// The unchanged page on a thread started for it and ended after, as each check of Watch
// runs: the thread's caches (the compiled expression and its JIT stack, the converters)
// start empty every time. fresh:0 is the same work on this thread, whose caches are kept;
// work:0 starts and ends the thread only.
void BM_SteadyStateOnAThread(benchmark::State& s) {
  const bool fresh = s.range(0) == 1, work = s.range(1) == 1;
  const Bytes page = Fixture("forumdisplay_inajax_gbk.html");
  Project p = BenchProject(0);
  const Text address = WithInajax(p.url);
  MemoryWindow window;
  PostStore posts;
  PostListSource list(posts);
  window.ShowList(Control::PostList, &list);
  ApplyPage(p, address, page, posts);
  p.lastTitle = posts.Shown()[2].title;
  auto once = [&] {
    if (work) benchmark::DoNotOptimize(ApplyPage(p, address, page, posts));
  };
  const double before = ProcessCpuMicros();
  for (auto _ : s) {
    if (fresh)
      std::thread(once).join();
    else
      once();
  }
  s.counters["process_cpu_us"] =
      (ProcessCpuMicros() - before) / static_cast<double>(s.iterations());
}
BENCHMARK(BM_SteadyStateOnAThread)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->ArgNames({"fresh", "work"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The known-post test after a long history: a known post (the common case) and an unknown one.
void BM_KnownPostLookup(benchmark::State& s) {
  PostStore posts;
  auto post = [](int64_t i) {
    return Post{"http://bbs.example.com/forum.php?mod=forumdisplay&fid=" + std::to_string(i % 7),
                "\xC2\xDB\xCC\xB3", "t",
                "http://bbs.example.com/forum.php?mod=viewthread&amp;tid=" +
                    std::to_string(100000 + i) + "&amp;extra=page%3D1",
                ""};
  };
  for (int64_t i = 0; i < s.range(0); ++i) {
    posts.Add({post(i)});
    posts.Trim();
  }
  const Post sought = post(s.range(1) ? s.range(0) / 2 : s.range(0) + 1);
  for (auto _ : s) benchmark::DoNotOptimize(posts.Known(sought.project, sought.address));
}
BENCHMARK(BM_KnownPostLookup)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
    ->ArgNames({"posts", "known"})
    ->Unit(benchmark::kMicrosecond);

// A runaway expression on 100 KB: the time until the match limit ends its one match.
void BM_RunawayExpressionEnds(benchmark::State& s) {
  const Text text = "<b>1</b> " + std::string(100 * 1024, 'a') + "b";
  const PostPattern pattern("<b>(\\d)</b>|(a+)+$");
  for (auto _ : s) {
    const PostSearch search = pattern.FindAll(text);
    if (search.end != SearchEnd::LimitReached) s.SkipWithError("no limit met");
  }
}
BENCHMARK(BM_RunawayExpressionEnds)->Unit(benchmark::kMillisecond);

}  // namespace
