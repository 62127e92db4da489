// The work of one project once its page is in: decode, cut, match, new-post test and the
// rows into the window; and the search of the digest of known posts.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "monitor/extract_posts.h"
#include "monitor/regex_presets.h"
#include "projects/settings.h"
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

ExtractValues Values(int expression) {
  ExtractValues v;
  v.siteName = "bench";
  v.listAddress = "http://127.0.0.1/forum.php?mod=forumdisplay&fid=2";
  v.expression = expression == 0 ? RegexPresets()[0] : kAnchorKeyed;
  return v;
}

// A page with new posts: every thread of the list goes into an empty PostList.
void BM_NewPage(benchmark::State& s) {
  const Bytes page = Fixture("forumdisplay_inajax_gbk.html");
  ExtractValues v = Values(static_cast<int>(s.range(0)));
  Text address = WithInajax(v.listAddress);
  for (auto _ : s) {
    s.PauseTiming();
    MemoryWindow window;
    MonitorState state;
    window.InsertRow(Control::ProjectList, -1);
    s.ResumeTiming();
    TakePosts(kMonitoringMode, 0, v, address, page, window, state);
    benchmark::DoNotOptimize(window.RowCount(Control::PostList));
  }
}
BENCHMARK(BM_NewPage)->Arg(0)->Arg(1)->ArgName("anchorKeyed")->Unit(benchmark::kMillisecond);

// The page unchanged since the last round: the marker cuts it before its first thread.
void BM_SteadyState(benchmark::State& s) {
  const Bytes page = Fixture("forumdisplay_inajax_gbk.html");
  ExtractValues v = Values(static_cast<int>(s.range(0)));
  Text address = WithInajax(v.listAddress);
  MemoryWindow window;
  MonitorState state;
  window.InsertRow(Control::ProjectList, -1);
  TakePosts(kMonitoringMode, 0, v, address, page, window, state);
  v.lastPostMarker = window.Cell(Control::ProjectList, 0, kLastTitleColumn);
  int rows = window.RowCount(Control::PostList);
  for (auto _ : s) TakePosts(kMonitoringMode, 0, v, address, page, window, state);
  if (window.RowCount(Control::PostList) != rows) s.SkipWithError("steady state added posts");
}
BENCHMARK(BM_SteadyState)->Arg(0)->Arg(1)->ArgName("anchorKeyed")->Unit(benchmark::kMicrosecond);

// The digest after many rounds: a known post (the common case) and an unknown one.
void BM_DigestSearch(benchmark::State& s) {
  SeenDigest digest;
  std::vector<Text> lines;
  for (int64_t i = 0; i < s.range(0); ++i) {
    lines.push_back("\xC2\xDB\xCC\xB3" + std::to_string(i % 7) +
                    "http://bbs.example.com/forum.php?mod=viewthread&amp;tid=" +
                    std::to_string(100000 + i) + "&amp;extra=page%3D1");
  }
  digest.AddInFront(lines);
  Text known = lines[lines.size() / 2];
  Text unknown =
      "\xC2\xDB\xCC\xB3"
      "3http://bbs.example.com/forum.php?mod=viewthread&amp;tid=9999999&amp;extra=page%3D1";
  const Text& key = s.range(1) ? known : unknown;
  for (auto _ : s) benchmark::DoNotOptimize(digest.Contains(key));
}
BENCHMARK(BM_DigestSearch)
    ->ArgsProduct({{10000, 100000}, {1, 0}})
    ->ArgNames({"lines", "known"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
