// Monitoring's first pass, on the calling thread: every project checked once.
#pragma once

#include <stop_token>

#include "handlers/watch_status.h"
#include "monitor/monitor_round.h"

namespace qw::test {

void CheckEveryProjectOnce(WindowOps& window, ProjectStore& projects, PostStore& posts,
                           Fetcher& fetcher, std::stop_token stop = {},
                           const MonitorTimings& timings = {}, const RoundEnded& ended = {});

}  // namespace qw::test
