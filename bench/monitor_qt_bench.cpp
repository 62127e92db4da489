// A page with 20 new posts taken into the store and the Qt window: on the window's thread,
// and from a worker that hands its outcome to the window's thread in one trip while that
// thread handles events. And what the status bar costs each check: its two texts set and
// painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "app/qt_window.h"
#include "discuz/discuz_engine.h"
#include "handlers/watch_status.h"
#include "lists/post_list.h"
#include "monitor/extract_posts.h"
#include "text/codepage.h"

namespace {

using namespace qw;

constexpr const char* kAnchorKeyed =
    R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re";

// A Discuz list page in GBK whose 20 threads are all unknown.
Bytes PageOfTwentyThreads() {
  Bytes page = "<root><![CDATA[<table><tbody id=\"separatorline\"><tr><td></td></tr></tbody>\r\n";
  for (int i = 0; i < 20; ++i) {
    const std::string tid = std::to_string(1000 + i);
    page += "<tbody id=\"normalthread_" + tid + "\"><tr><th class=\"new\">\r\n" +
            "<a href=\"forum.php?mod=viewthread&amp;tid=" + tid +
            "&amp;extra=page%3D1\" onclick=\"atarget(this)\" class=\"s xst\">" +
            Gbk("新帖标题 第") + tid + Gbk(" 号") + "</a>\r\n</th><td class=\"by\">" +
            "<cite><a href=\"home.php?mod=space&amp;uid=1\">admin</a></cite></td></tr></tbody>\r\n";
  }
  return page + "</table>]]></root>";
}

std::unique_ptr<PostListSource> ShownIn(WindowOps& ops, std::unique_ptr<PostListSource> list) {
  ops.ShowList(Control::PostList, list.get());
  return list;
}

struct QtBench {
  QtBench() {
    window.show();
    project.siteName = Gbk("基准论坛");
    project.url = "http://127.0.0.1/forum.php?mod=forumdisplay&fid=2";
    project.gbk = Text("1");
    project.expression = kAnchorKeyed;
    address = WithInajax(project.url);
    QCoreApplication::processEvents();
  }
  int Take() {
    const std::vector<PageWork> pages{
        SearchListPage(PageUse::Monitoring, project, address, page, true)};
    int rows = 0;
    ops.RunOnWindowThread([&] {
      posts->Add(SelectNewPosts(pages, project, *posts));
      rows = list->RowCount();
    });
    return rows;
  }
  void Reset() {
    list.reset();
    posts = std::make_unique<PostStore>();
    list = std::make_unique<PostListSource>(*posts);
    ops.ShowList(Control::PostList, list.get());
    QCoreApplication::processEvents();  // the deletion's repaint is not the work measured
  }

  MainWindow window;
  QtWindow ops{window};
  std::unique_ptr<PostStore> posts = std::make_unique<PostStore>();
  std::unique_ptr<PostListSource> list = ShownIn(ops, std::make_unique<PostListSource>(*posts));
  Project project;
  Text address;
  const Bytes page = PageOfTwentyThreads();
};

void BM_TwentyNewPostsOnWindowThread(benchmark::State& s) {
  QtBench b;
  for (auto _ : s) {
    s.PauseTiming();
    b.Reset();
    s.ResumeTiming();
    if (b.Take() != 20) s.SkipWithError("not 20 posts");
    QCoreApplication::processEvents();  // the window shows them
  }
}
BENCHMARK(BM_TwentyNewPostsOnWindowThread)->Unit(benchmark::kMillisecond);

// One worker kept for the whole run, so that starting a thread is not measured.
void BM_TwentyNewPostsFromWorker(benchmark::State& s) {
  QtBench b;
  std::mutex mutex;
  std::condition_variable go;
  int round = 0;  // under mutex
  std::atomic<int> finished{0};
  std::atomic<int> rows{0};
  std::jthread worker([&](std::stop_token stop) {
    for (int done = 0;;) {
      {
        std::unique_lock lock(mutex);
        go.wait(lock, [&] { return round > done || stop.stop_requested(); });
        if (stop.stop_requested()) return;
        done = round;
      }
      rows = b.Take();
      finished = done;
    }
  });
  for (auto _ : s) {
    s.PauseTiming();
    b.Reset();
    int target = 0;
    {
      std::lock_guard lock(mutex);
      target = ++round;
    }
    s.ResumeTiming();
    go.notify_one();
    while (finished.load() != target) QCoreApplication::processEvents();
    if (rows.load() != 20) s.SkipWithError("not 20 posts");
  }
  {
    std::lock_guard lock(mutex);
    worker.request_stop();
  }
  go.notify_one();
}
BENCHMARK(BM_TwentyNewPostsFromWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// A check of an unchanged page changes the status bar's two texts (the pass's progress, the
// time of the check) and nothing else in view: the texts a check makes, set and painted.
void BM_StatusTextsOfACheck(benchmark::State& s) {
  QtBench b;
  CheckReport report;
  report.site = b.project.siteName;
  report.passTotal = 20;
  report.shownPosts = 300;
  int checks = 0;
  for (auto _ : s) {
    report.passChecked = checks % 20 + 1;
    const int second = checks++ % 60;
    report.stamp = Text("12-15 02:04:") + static_cast<char>('0' + second / 10) +
                   static_cast<char>('0' + second % 10);
    b.ops.SetStatusText(kStatusMessagePart, CheckText(report));
    b.ops.SetStatusText(kStatusTimePart, CheckTimeText(report));
    QCoreApplication::processEvents();  // the window paints them
  }
}
BENCHMARK(BM_StatusTextsOfACheck)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
