// One monitoring round: the projects from the round cursor on, one after another, then the
// trim of PostList and the end-of-round status.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "monitor/post_to_site.h"
#include "store/post_store.h"
#include "store/project_store.h"
#include "web/fetcher.h"
#include "window/window_ops.h"

namespace qw {

// The fixed waits of monitoring. Tests shorten them; the program uses these values.
struct MonitorTimings {
  int projectPauseMs = 2000;          // between two projects of a round
  int firstWaitPerProjectMs = 10000;  // added per project to the wait after the first round
  int msPerSecond = 1000;             // IntervalEdit counts seconds
  int fetchTimeoutSeconds = kDefaultTimeoutSeconds;
  int postTimeoutSeconds = kPostTimeoutSeconds;  // POST到网站's wait for the receiver
};

inline constexpr int kMaxProjectsPerRound = 20;

// What the end-of-round text adds while found posts cannot be written to the post database.
inline constexpr const char* kPostsNotKeptText =
    "  找到的帖子没能存进帖子数据库，只在本次运行中记得（下次找到新帖时再试）";

// "month-day hour:minute:second" of the local time now, zero-padded: "03-09 14:05:07".
Text TimeStampText();

// Runs on a worker; the stores belong to the window's thread and are touched only there,
// in two trips per project: one takes a copy of the project, one applies what its page gave.
// A stop request ends it at once: the round is abandoned, and nothing of it reaches the
// window or the stores after the request.
// Called on the window's thread when a round has run to its end, with the posts it found,
// newest first. With POST到网站 chosen when the round began, those posts then go to the POST
// address from the worker, and the status bar says how that went.
using RoundEnded = std::function<void(const std::vector<Post>& found)>;

// nextStart: when the next round begins, which the end-of-round text counts down to; without
// it the text names IntervalEdit's seconds.
void MonitorRound(WindowOps& window, ProjectStore& projects, PostStore& posts, Fetcher& fetcher,
                  std::stop_token stop, const MonitorTimings& timings = {},
                  const RoundEnded& ended = {},
                  std::optional<std::chrono::steady_clock::time_point> nextStart = {});

}  // namespace qw
