// Monitoring: projects checked as they fall due (see Schedule), several hosts at once, each
// check's posts and problems into the stores, and a pass's end (every project checked once)
// said on the status bar.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <vector>

#include "monitor/post_to_site.h"
#include "monitor/schedule.h"
#include "monitor/watch_events.h"
#include "store/post_store.h"
#include "store/project_store.h"
#include "store/store_thread.h"
#include "web/fetcher.h"

namespace qw {

// The waits and limits of monitoring. Tests shorten them; the program uses these values.
struct MonitorTimings {
  int projectPauseMs = 2000;  // between two requests to one host, from the end of one
  int msPerSecond = 1000;     // intervals count seconds
  int parallelChecks = 8;     // checks under way at once, each on a host of its own
  int fetchTimeoutSeconds = kDefaultTimeoutSeconds;
  int postTimeoutSeconds = kPostTimeoutSeconds;  // POST到网站's wait for the receiver
};

// "month-day hour:minute:second" of the local time now, zero-padded: "03-09 14:05:07".
Text TimeStampText();

// A schedule that outlives one watch: a pause and a continue go on with what was due. Safe
// to use from several threads: lock mutex around every use of schedule, secondPages and
// firstPosts.
struct SharedSchedule {
  explicit SharedSchedule(const MonitorTimings& timings = {})
      : schedule({.hostSpacing = Millis(timings.projectPauseMs),
                  .parallelChecks = timings.parallelChecks}) {}
  std::mutex mutex;
  Schedule schedule;
  // The second list pages that projects' first checks left to learn, by project: each is
  // fetched in a step of its own after the check, and again after the project's next check
  // when it did not come back.
  struct SecondPage {
    Text address;
    int tries = 0;     // that did not come back
    bool due = false;  // a step is to fetch it: set as a check ends, cleared as the step ends
  };
  std::map<ProjectHandle, SecondPage> secondPages;
  // The new threads whose first posts the checks of projects that ask for them (firstpost=1)
  // left to fetch, by project, the first to fetch first: each is fetched in a step of its own
  // after the second page's. A watch's end gives them up.
  struct FirstPost {
    Text project;  // the project's lasting id
    Text address;  // the thread's, as the post store knows it
  };
  std::map<ProjectHandle, std::deque<FirstPost>> firstPosts;
};

struct WatchOptions {
  MonitorTimings timings = {};
  // Seconds between two checks of a project without an interval of its own (IntervalEdit's).
  int intervalSeconds = 60;
  // Return when every project has been checked once, and the steps those checks left taken.
  bool onePass = false;
};

// Runs on a worker until stop is requested (or, with onePass, the pass has ended), checking
// the projects as they fall due on workers of its own, and telling listener of each check
// and pass on the stores' thread (storeThread). The stores are touched only there: a check
// starts from the copy of its project that the watch keeps (taken there as the projects change,
// and as each check ends), and makes one trip there to apply what its pages gave. A stop
// ends it at once: the checks under way are abandoned (their projects stay due), and nothing
// of them reaches the listener or the stores after the request. With POST到网站 chosen when a pass
// began, each check's new posts go to the POST address from its worker, one POST per check that
// found any. A project's first check reads the first page of its list; the second one, learnt
// without a word, is a step of its own after the checks that were due before it, so that a host's
// first checks all come first. For a project with firstpost=1, each new thread a check reports has
// its first post fetched from the thread's page in a step of its own, one after another at the
// host's spacing, and kept with the post (Post::firstPost); a page that does not come back leaves
// the post without one. A stop gives up the first posts not yet fetched.
void Watch(StoreThread& storeThread, ProjectStore& projects, PostStore& posts, Fetcher& fetcher,
           SharedSchedule& schedule, std::stop_token stop, const WatchOptions& options,
           WatchListener& listener);

// The seconds a project waits between checks: its own interval, or intervalSeconds.
int ProjectIntervalSeconds(const Project& project, int intervalSeconds);

}  // namespace qw
