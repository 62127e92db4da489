#include "handlers/run_control.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "handlers/app_context.h"
#include "text/codepage.h"
#include "web/url.h"

namespace qw {
namespace {

void RunWatch(std::stop_token stop, WindowOps& window, ProjectStore& projects, PostStore& posts,
              Fetcher& fetcher, SharedSchedule& schedule, WatchOptions options, RoundEnded ended,
              std::shared_ptr<std::atomic<bool>> finished) {
  WatchStatus status(window, std::move(ended));
  Watch(window, projects, posts, fetcher, schedule, stop, options, status);
  finished->store(true);
}

}  // namespace

RunControl::RunControl(WindowOps& window, ProjectStore& projects, PostStore& posts,
                       Fetcher& fetcher, MonitorTimings timings)
    : window_(window),
      projects_(projects),
      posts_(posts),
      fetcher_(fetcher),
      timings_(timings),
      schedule_(std::make_unique<SharedSchedule>(timings)) {}

RunControl::~RunControl() {
  for (Runner& r : runners_) r.thread.request_stop();
  for (Runner& r : runners_) {
    while (!r.finished->load()) {
      window_.HandlePendingEvents();
      SleepUnlessStopped(2, {});
    }
  }
}

void RunControl::OnRunButtonClicked() {
  window_.RunOnWindowThread([this] { Click(); });
}

void RunControl::StartUnlessRunning() {
  window_.RunOnWindowThread([this] {
    if (state_ != State::Running) Click();
  });
}

void RunControl::NoteRequest(const Text& address) {
  std::lock_guard lock(schedule_->mutex);
  schedule_->schedule.NoteRequest(HostOf(address), SteadyClock::now());
}

void RunControl::Click() {
  if (projects_.Count() == 0) {
    window_.MessageBox(Gbk("当前需监控的网址列表为空，请先添加！"));
    window_.SetCurrentTab(kEditorTab);
    if (state_ != State::Running) return;
  }
  const int intervalSeconds = TextToInt(projects_.watch.interval);
  window_.SetCurrentTab(kPostTab);

  if (state_ == State::Running) {
    SetState(State::Paused);
    StopRunner();
    window_.SetStatusText(kStatusMessagePart, Gbk(" 已暂停！"));
    return;
  }
  // Less than a second between checks would fetch without a break: refused, not started.
  if (intervalSeconds < 1) {
    window_.SetStatusText(kStatusMessagePart, Gbk(" 监控频率至少为 1 秒，请修改后再开始！"));
    return;
  }
  const Text starting =
      state_ == State::NotStarted ? Gbk(" 正在启动...") : Gbk(" 正在载入上次进度...");
  SetState(State::Running);
  window_.SetStatusText(kStatusMessagePart, starting);
  Start(intervalSeconds);
}

void RunControl::SetState(State state) {
  state_ = state;
  window_.SetText(Control::RunButton, state == State::Running  ? Gbk("暂 停")
                                      : state == State::Paused ? Gbk("继 续")
                                                               : Gbk("开 始"));
}

void RunControl::Start(int intervalSeconds) {
  StopRunner();
  std::erase_if(runners_, [](const Runner& r) { return r.finished->load(); });
  Runner runner;
  runner.finished = std::make_shared<std::atomic<bool>>(false);
  WatchOptions options{.timings = timings_, .intervalSeconds = intervalSeconds};
  runner.thread = std::jthread(RunWatch, std::ref(window_), std::ref(projects_), std::ref(posts_),
                               std::ref(fetcher_), std::ref(*schedule_), std::move(options),
                               roundEnded_, runner.finished);
  runners_.push_back(std::move(runner));
}

void RunControl::StopRunner() {
  // On the window's thread, so no write of the stopped round can slip in after this.
  if (!runners_.empty()) runners_.back().thread.request_stop();
}

}  // namespace qw
