// One monitoring round: the projects from the round cursor on, one after another, then the
// digest of known posts, the trim of PostList and the end-of-round status.
#pragma once

#include <stop_token>

#include "monitor/monitor_state.h"
#include "window/window_ops.h"

namespace qw {

// The fixed waits of monitoring. Tests shorten them; the program uses these values.
struct MonitorTimings {
  int projectPauseMs = 2000;          // between two projects of a round
  int firstWaitPerProjectMs = 10000;  // added per project to the wait after the first round
  int msPerSecond = 1000;             // IntervalEdit counts seconds
};

inline constexpr int kMaxProjectsPerRound = 20;
inline constexpr int kMaxPostRows = 300;

// "month-day hour:minute second" of the local time now, e.g. "3-9 14:5 7"; stored in
// state.lastTimeStamp. Call on the window's thread.
Text TimeStampText(MonitorState& state);

// Runs on a worker. A stop request ends it at once: the round is abandoned, and nothing of
// it reaches the window or state after the request.
void MonitorRound(WindowOps& window, MonitorState& state, std::stop_token stop,
                  const MonitorTimings& timings = {});

}  // namespace qw
