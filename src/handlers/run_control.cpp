#include "handlers/run_control.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "handlers/app_context.h"
#include "text/codepage.h"

namespace qw {
namespace {

void RunRounds(std::stop_token stop, WindowOps& window, ProjectStore& projects, PostStore& posts,
               Fetcher& fetcher, MonitorTimings timings, RoundEnded ended, long long firstWaitMs,
               long long intervalMs, std::shared_ptr<std::atomic<bool>> finished) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  long long waitMs = firstWaitMs;
  while (!stop.stop_requested()) {
    // The end of the round tells when the next one starts: the wait in use, not as typed.
    MonitorRound(window, projects, posts, fetcher, stop, timings, ended,
                 start + std::chrono::milliseconds(waitMs));
    if (stop.stop_requested()) break;
    start += std::chrono::milliseconds(waitMs);
    waitMs = intervalMs;
    auto now = Clock::now();
    if (start < now) {
      start = now;  // the round outlasted the interval: start the next one now
      continue;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(start - now).count();  // never early
    while (left > 0 && !stop.stop_requested()) {
      int chunk = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
      WindowOps::Sleep(chunk, stop);
      left -= chunk;
    }
  }
  finished->store(true);
}

}  // namespace

RunControl::RunControl(WindowOps& window, ProjectStore& projects, PostStore& posts,
                       Fetcher& fetcher, MonitorTimings timings)
    : window_(window), projects_(projects), posts_(posts), fetcher_(fetcher), timings_(timings) {}

RunControl::~RunControl() {
  for (Runner& r : runners_) r.thread.request_stop();
  for (Runner& r : runners_) {
    while (!r.finished->load()) {
      window_.HandlePendingEvents();
      WindowOps::Sleep(2, {});
    }
  }
}

void RunControl::OnRunButtonClicked() {
  window_.RunOnWindowThread([this] { Click(); });
}

void RunControl::StartUnlessRunning() {
  window_.RunOnWindowThread([this] {
    if (window_.GetText(Control::RunButton) != Gbk("暂 停")) Click();
  });
}

void RunControl::Click() {
  const Text caption = window_.GetText(Control::RunButton);
  const Text start = Gbk("开 始"), pause = Gbk("暂 停"), resume = Gbk("继 续");
  if (projects_.Count() == 0) {
    window_.MessageBox(Gbk("当前需监控的网址列表为空，请先添加！"));
    window_.SetCurrentTab(kEditorTab);
    if (caption != pause) return;
  }
  long long intervalMs = static_cast<long long>(TextToInt(window_.GetText(Control::IntervalEdit))) *
                         timings_.msPerSecond;
  intervalMs = std::clamp<long long>(intervalMs, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
  window_.SetCurrentTab(kPostTab);

  if (caption == pause) {
    window_.SetText(Control::RunButton, resume);
    StopRunner();
    window_.SetStatusText(kStatusMessagePart, Gbk(" 已暂停！"));
    return;
  }
  if (caption != start && caption != resume) return;
  // Less than a second between rounds would fetch without a break: refused, not started.
  if (intervalMs < timings_.msPerSecond) {
    window_.SetStatusText(kStatusMessagePart, Gbk(" 监控频率至少为 1 秒，请修改后再开始！"));
    return;
  }
  window_.SetText(Control::RunButton, pause);
  if (caption == start) {
    window_.SetStatusText(kStatusMessagePart, Gbk(" 正在启动..."));
    Start(static_cast<long long>(projects_.Count()) * timings_.firstWaitPerProjectMs + intervalMs,
          intervalMs);
  } else {
    window_.SetStatusText(kStatusMessagePart, Gbk(" 正在载入上次进度..."));
    Start(intervalMs, intervalMs);
  }
}

void RunControl::Start(long long firstWaitMs, long long intervalMs) {
  StopRunner();
  std::erase_if(runners_, [](const Runner& r) { return r.finished->load(); });
  Runner runner;
  runner.finished = std::make_shared<std::atomic<bool>>(false);
  runner.thread = std::jthread(RunRounds, std::ref(window_), std::ref(projects_), std::ref(posts_),
                               std::ref(fetcher_), timings_, roundEnded_, firstWaitMs, intervalMs,
                               runner.finished);
  runners_.push_back(std::move(runner));
}

void RunControl::StopRunner() {
  // On the window's thread, so no write of the stopped round can slip in after this.
  if (!runners_.empty()) runners_.back().thread.request_stop();
}

}  // namespace qw
