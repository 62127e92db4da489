// Starting, pausing and continuing monitoring with RunButton, whose caption shows the state:
// "开 始" never started, "暂 停" running, "继 续" paused. The interval is the project store's
// (what the user typed into IntervalEdit), read as each start or continue begins.
//
// While monitoring runs, a runner thread checks each project as it falls due (see Watch):
// every project at once when started, then each at its interval. A pause asks the runner to
// stop and returns at once; the runner notices within its fetches or wait, and nothing of the
// abandoned checks reaches the window. Continuing goes on with what was due.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "handlers/watch_status.h"
#include "monitor/monitor_round.h"
#include "store/post_store.h"
#include "store/project_store.h"
#include "window/window_ops.h"

namespace qw {

class RunControl {
 public:
  // The stores belong to the window's thread; rounds touch them only through window trips.
  RunControl(WindowOps& window, ProjectStore& projects, PostStore& posts, Fetcher& fetcher,
             MonitorTimings timings = {});
  // Stops monitoring and waits for the runners, handling the window's events meanwhile so
  // that none of them is left waiting for the window's thread.
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // RunButton's click; call on the window's thread.
  void OnRunButtonClicked();
  // RunButton's click, unless monitoring runs: starts or continues, never pauses (Enter in
  // IntervalEdit). Call on the window's thread.
  void StartUnlessRunning();
  // A request to address outside monitoring (a trial, a login) ended just now: the next
  // check of its forum keeps the spacing from it. Call on the window's thread.
  void NoteRequest(const Text& address);
  // Told on the window's thread of each pass that ran to its end; set it before a start.
  void SetRoundEnded(RoundEnded ended) { roundEnded_ = std::move(ended); }

 private:
  enum class State { NotStarted, Running, Paused };
  struct Runner {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void Click();
  void SetState(State state);
  void Start(int intervalSeconds);
  void StopRunner();

  WindowOps& window_;
  ProjectStore& projects_;
  PostStore& posts_;
  Fetcher& fetcher_;
  MonitorTimings timings_;
  State state_ = State::NotStarted;
  std::unique_ptr<SharedSchedule> schedule_;  // kept from a pause to the continue
  RoundEnded roundEnded_;
  std::vector<Runner> runners_;  // the last one runs; the others were asked to stop
};

}  // namespace qw
