#include "one_pass.h"

namespace qw::test {

void CheckEveryProjectOnce(WindowOps& window, ProjectStore& projects, PostStore& posts,
                           Fetcher& fetcher, std::stop_token stop, const MonitorTimings& timings,
                           const RoundEnded& ended) {
  SharedSchedule schedule(timings);
  WatchStatus status(window, ended);
  Watch(window, projects, posts, fetcher, schedule, std::move(stop),
        {.timings = timings, .onePass = true}, status);
}

}  // namespace qw::test
