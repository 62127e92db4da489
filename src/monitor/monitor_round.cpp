#include "monitor/monitor_round.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "monitor/extract_posts.h"
#include "monitor/title_rules.h"
#include "platform/platform.h"
#include "text/codepage.h"
#include "web/url.h"

namespace qw {
namespace {

// A burst of new threads is followed to the next pages of the list, up to this many pages.
constexpr int kMaxPagesPerOutcome = 5;
// A first check's second page that does not come back is asked for this many times at most:
// after the check, then after each of the project's next checks.
constexpr int kSecondPageTries = 3;
// The first posts a project may have waiting: a burst of new threads beyond them gets none,
// rather than keeping the forum busy with thread pages.
constexpr size_t kMaxFirstPostsWaiting = 100;

// What a project's turn gave: its list pages, from the first on.
struct CheckPages {
  std::vector<PageWork> pages;
  bool pageLimitReached = false;  // the last page was all new, and no more were fetched
  bool pagerElsewhere = false;    // the last page's next page is on another host: not fetched
};

// Whether the last page reached what earlier rounds saw: the last title, or a known post.
// Known posts live on the stores' thread, so this costs a trip there.
bool ReachesWhatWasSeen(StoreThread& storeThread, const PostStore& posts, const Project& project,
                        const PageWork& page, const std::stop_token& stop, bool& stopped) {
  if (MarkerPosition(page, project.lastTitle) < page.posts.size()) return true;
  bool known = false;
  stopped = !storeThread.RunUnlessStopped(stop, [&] {
    for (const FoundPost& found : page.posts)
      if (!found.sticky && posts.Known(project.id, found.address)) known = true;
  });
  return known;
}

// The address of the list's page numbered number, the one after page; "" when page's pager
// leads to another host. Only the forum's own pages are fetched: its cookie goes with them. A
// pager that leads to another host is neither followed nor guessed around.
Text OwnPageAfter(const PageWork& page, const Project& project, int number) {
  if (!page.nextPage.empty() && !SameHost(page.nextPage, project.url)) return {};
  return NextPageAddress(page, project, number);
}

// The list's second page when its first one is full, on the forum's host; "" otherwise.
Text SecondPageAddress(const PageWork& first, const Project& project) {
  return first.fetched && PageIsFull(first, project) ? OwnPageAfter(first, project, 2) : Text();
}

// Fetches the project's first list page and, when every thread on it is new, the pages after
// it; at the project's first check, its first page only (a step of its own learns the second:
// see Watcher::LearnSecondPage). The rows of threads listed at the last check are not read
// (SearchListPage). False when a stop came first.
bool FetchCheckPages(StoreThread& storeThread, const PostStore& posts, Fetcher& fetcher,
                     const Project& project, const std::vector<Text>* listed, bool firstCheck,
                     const MonitorTimings& timings, const std::stop_token& stop,
                     CheckPages& outcome) {
  outcome.pages.push_back(FetchFirstListPage(fetcher, PageUse::Monitoring, project, stop,
                                             timings.fetchTimeoutSeconds, listed));
  if (stop.stop_requested()) return false;
  for (;;) {
    const PageWork& last = outcome.pages.back();
    if (!last.fetched || !PageIsFull(last, project)) break;
    const int fetched = static_cast<int>(outcome.pages.size());
    if (!firstCheck) {
      bool stopped = false;
      if (ReachesWhatWasSeen(storeThread, posts, project, last, stop, stopped) || stopped) break;
      if (fetched == kMaxPagesPerOutcome) {
        outcome.pageLimitReached = true;
        break;
      }
    }
    const Text address = OwnPageAfter(last, project, fetched + 1);
    if (address.empty()) {
      outcome.pagerElsewhere = true;
      break;
    }
    if (firstCheck) break;
    if (!SleepUnlessStopped(timings.projectPauseMs, stop)) return false;
    outcome.pages.push_back(FetchListPage(fetcher, PageUse::Monitoring, project, address, stop,
                                          timings.fetchTimeoutSeconds, listed));
    if (stop.stop_requested()) return false;
  }
  return !stop.stop_requested();
}

// What a pass has done so far. Lives on the stores' thread: touched only in trips there.
struct Pass {
  std::set<ProjectHandle> left;  // the projects still to check in this pass
  int total = 0;
  int checked = 0;
  std::vector<Text> troubled;      // the sites whose pages went wrong, which the end keeps in view
  std::vector<Text> pageLimited;   // the sites whose new posts ran past the last page fetched
  std::vector<Post> found;         // newest first: a later check's posts go on top
  PostTarget target;               // where this pass's new posts go
  std::set<Text> overloadedHosts;  // of the projects as last seen
};

// Whether the forums can be reached at all: when no host answers, the network is down rather
// than every forum. Lives on the stores' thread, from pass to pass.
struct Reachability {
  std::map<Text, bool> answered;  // whether each host's last check got an answer
  size_t hosts = 0;               // of the projects as last seen
  bool down = false;
  // The failures held back from their rows while the network seemed down, given to them once
  // a forum answers again.
  struct Held {
    ProjectHandle handle;
    Text site;
    PageTrouble trouble;
  };
  std::vector<Held> held;
};

bool IsNetworkFailure(FetchFailure failure) {
  return failure == FetchFailure::NameNotResolved || failure == FetchFailure::Refused ||
         failure == FetchFailure::Connection || failure == FetchFailure::TimedOut;
}

// Whether a failure to reach host looks like the network's: no other host answered at its
// last check, or has had one. With one host there is nothing to tell the two apart, and the
// host is blamed.
bool NetworkSeemsDown(const Reachability& reach, const Text& host) {
  if (reach.hosts < 2) return false;
  for (const auto& [other, answered] : reach.answered)
    if (answered && other != host) return false;
  return true;
}

void AddTroubled(Pass& pass, const Text& site) {
  if (std::find(pass.troubled.begin(), pass.troubled.end(), site) == pass.troubled.end())
    pass.troubled.push_back(site);
}

// On the stores' thread: the outcome's new posts, the project's new marker and what went
// wrong into the stores (the lists follow them), and the pass's count. At the project's
// first check its threads are known from then on, not reported. Returns what the check gave,
// with the first page's view moved into it from the outcome.
CheckReport ApplyCheckPages(ProjectStore& projects, PostStore& posts, ProjectHandle handle,
                            const Project& project, bool firstCheck, CheckPages& outcome,
                            const Text& stamp, const MonitorTimings& timings, Pass& pass,
                            Reachability& reach) {
  PageWork& first = outcome.pages.front();
  CheckReport report{.handle = handle,
                     .site = project.siteName,
                     .stamp = stamp,
                     .pageView = std::move(first.pageView)};
  std::vector<Post> fresh = SelectNewPosts(outcome.pages, project, posts);
  // The marker is the newest thread in date order: the first one below the pinned ones. Its
  // time is when it was first found.
  auto newest = std::find_if(first.posts.begin(), first.posts.end(),
                             [](const FoundPost& found) { return !found.sticky; });
  if (newest != first.posts.end()) {
    const bool isNew =
        !firstCheck && std::any_of(fresh.begin(), fresh.end(), [&](const Post& post) {
          return post.address == newest->address;
        });
    projects.SetMarker(handle, newest->title, isNew ? stamp : Text());
  }
  for (Post& post : fresh) post.time = stamp;
  if (firstCheck) {
    report.recorded = static_cast<int>(fresh.size());
    report.postsNotKept = posts.Record(std::move(fresh), std::time(nullptr));
  } else {
    ApplyTitleRules(project, fresh);
    // Excluded posts are kept and shown, but the round's announcement passes them over.
    std::vector<Post> announced;
    for (const Post& post : fresh)
      if (!post.excluded) announced.push_back(post);
    pass.found.insert(pass.found.begin(), announced.begin(), announced.end());
    report.postsNotKept = posts.Add(fresh, std::time(nullptr));
    report.fresh = std::move(fresh);
  }
  // What the list shows now is not to be forgotten while it is there (see PostStore::PruneIfDue).
  {
    std::vector<Text> seen;
    for (const PageWork& page : outcome.pages)
      for (const FoundPost& found : page.posts) seen.push_back(found.address);
    posts.MarkSeen(project.id, seen, std::time(nullptr));
  }
  if (pass.left.erase(handle)) ++pass.checked;

  const Text host = ToLowerCase(HostOf(project.url));
  const bool unreachable = IsNetworkFailure(first.failure);
  reach.answered[host] = !unreachable;
  reach.down = unreachable && NetworkSeemsDown(reach, host);
  report.networkDown = reach.down;
  report.trouble = PageProblem(first, project);
  // With the network down every forum fails alike: that is said once, and the rows keep what
  // they said before until a forum answers again.
  if (reach.down) {
    reach.held.push_back({handle, project.siteName, report.trouble});
  } else {
    for (const Reachability::Held& held : reach.held) {
      projects.SetProblem(held.handle, held.trouble);
      AddTroubled(pass, held.site);
    }
    reach.held.clear();
    if (report.trouble) AddTroubled(pass, project.siteName);
    PageTrouble shown = report.trouble;
    if (!shown && outcome.pageLimitReached) {
      shown = {.kind = PageTrouble::Kind::PageLimit, .pages = kMaxPagesPerOutcome};
      pass.pageLimited.push_back(project.siteName);
    }
    if (!shown && pass.overloadedHosts.contains(host))
      shown = {.kind = PageTrouble::Kind::HostOverloaded,
               .spacingSeconds = std::max(1, timings.projectPauseMs / timings.msPerSecond)};
    projects.SetProblem(handle, shown);
    if (!report.trouble) projects.SetLastGood(handle, stamp);
  }
  // What the rows say went wrong now, so that the status bar keeps it in view.
  for (int i = 0; i < projects.Count(); ++i) {
    const Project& p = *projects.At(i);
    if (p.problem && p.problem.kind != PageTrouble::Kind::HostOverloaded)
      report.troubledNow.push_back(p.siteName);
  }
  if (report.trouble.kind != PageTrouble::Kind::NoMatch) report.searchNote = first.problem;
  // Said once for the project, however many of its pages declared a charset of their own.
  for (const PageWork& page : outcome.pages) {
    if (page.charsetOverride == PageCharset::Undeclared) continue;
    report.charsetOverride = page.charsetOverride;
    break;
  }
  report.pagerElsewhere = outcome.pagerElsewhere;
  if (outcome.pageLimitReached) report.pageLimit = kMaxPagesPerOutcome;
  report.passChecked = pass.checked;
  report.passTotal = pass.total;
  report.shownPosts = posts.ShownCount();
  return report;
}

}  // namespace

Text TimeStampText() {
  TimeValue now = CurrentTime();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d", MonthOf(now), DayOf(now),
                HourOf(now), MinuteOf(now), SecondOf(now));
  return text;
}

int ProjectIntervalSeconds(const Project& project, int intervalSeconds) {
  const int own = TextToInt(project.interval);
  return own > 0 ? own : intervalSeconds;
}

namespace {

// One check, from its start by the schedule to its end on a worker.
struct Lane {
  ProjectHandle handle = 0;
  bool step = false;  // a step after a check (second page, first post), not a check
  // The check ended without its last trip: the dispatcher gives it up (a worker lets go of
  // a finished one itself).
  std::atomic<bool> done = false;
  bool finished = false;  // the schedule was told of the check's end (on the stores' thread)
};

// What a check starts from: its project as the watch last saw it.
struct ProjectCopy {
  Project project;
  bool known = false;  // the post store knows the project's posts: no first check
  std::shared_ptr<const std::vector<Text>> listed;  // its list at its last check (known posts)
};

// The interval of a project checked once only.
constexpr Millis kOnce = std::chrono::hours(24 * 365);

class Watcher {
 public:
  Watcher(StoreThread& storeThread, ProjectStore& projects, PostStore& posts, Fetcher& fetcher,
          SharedSchedule& shared, std::stop_token stop, const WatchOptions& options,
          WatchListener& listener)
      : storeThread_(storeThread),
        projects_(projects),
        posts_(posts),
        fetcher_(fetcher),
        shared_(shared),
        stop_(std::move(stop)),
        options_(options),
        listener_(listener) {}

  void Run() {
    platform::NameThisThread("qw-watch");
    if (!storeThread_.RunUnlessStopped(stop_, [&] { BeginPass(); })) return;
    // A change of the projects wakes the dispatcher: until then it sleeps.
    projects_.SetRevisionWaker([this] { WakeDispatcher(); });
    while (!stop_.stop_requested() && !(options_.onePass && passEnded_.load() && !StepsLeft())) {
      Reap();
      if (!Sync()) break;
      StartDue();
      Tick();
      Wait();
    }
    projects_.SetRevisionWaker({});
    Abandon();
  }

 private:
  using Clock = SteadyClock;

  // On the stores' thread.
  void BeginPass() {
    pass_ = Pass{};
    pass_.target = PostTargetOf(projects_.watch);
    for (int i = 0; i < projects_.Count(); ++i) pass_.left.insert(projects_.HandleAt(i));
    pass_.total = static_cast<int>(pass_.left.size());
    stale_ = true;
    EndPassIfDone();
  }

  // On the stores' thread, after a check or a change of the projects: a pass with nothing
  // left to check ends, and the next one begins.
  void EndPassIfDone() {
    if (!pass_.left.empty() || (pass_.checked == 0 && !options_.onePass)) return;
    const std::optional<SteadyTime> next = NextCheck();
    long long seconds = options_.intervalSeconds;
    if (next && !options_.onePass) seconds = SecondsUntil(*next);
    posts_.Trim();
    // Old posts go at the first pass's end and then once a day.
    std::string pruneProblem;
    const int keepDays = projects_.watch.keepDays;
    const int pruned = posts_.PruneIfDue(keepDays, std::time(nullptr), &pruneProblem);
    listener_.PassEnded({.shownPosts = posts_.ShownCount(),
                         .secondsToNext = seconds,
                         .networkDown = reach_.down,
                         .troubled = pass_.troubled,
                         .pageLimited = pass_.pageLimited,
                         .pageLimit = kMaxPagesPerOutcome,
                         .overloadedHosts = pass_.overloadedHosts,
                         .postsNotKept = posts_.WriteFailing(),
                         .pruned = pruned,
                         .keepDays = keepDays,
                         .pruneProblem = pruneProblem,
                         .found = pass_.found});
    if (options_.onePass) {
      passEnded_.store(true);
    } else {
      told_.store(seconds);
      counting_.store(true);
      if (pass_.checked > 0) BeginPass();
    }
  }

  // Whole seconds (of the watch's clock) from now until time, rounded up.
  long long SecondsUntil(SteadyTime time) const {
    const long long ms = std::chrono::ceil<Millis>(time - Clock::now()).count();
    return std::max(0LL, (ms + options_.timings.msPerSecond - 1) / options_.timings.msPerSecond);
  }

  // Between a pass's end and the next check: the listener hears the seconds left each time
  // they go down.
  void Tick() {
    if (!counting_.load()) return;
    const std::optional<SteadyTime> next = NextCheck();
    if (!next) return;
    const long long seconds = SecondsUntil(*next);
    if (seconds == told_.load()) return;
    told_.store(seconds);
    storeThread_.RunUnlessStopped(stop_, [&] {
      if (counting_.load()) listener_.Waiting(seconds);
    });
  }

  // Brings the schedule in step with the store when its projects changed. False on a stop.
  bool Sync() {
    if (!stale_ && projects_.Revision() == revision_) return true;
    std::vector<ScheduledProject> scheduled;
    if (!storeThread_.RunUnlessStopped(stop_, [&] {
          stale_ = false;
          revision_ = projects_.Revision();
          std::set<ProjectHandle> present;
          std::set<Text> hosts;
          std::map<ProjectHandle, ProjectCopy> copies;
          for (int i = 0; i < projects_.Count(); ++i) {
            const Project& project = *projects_.At(i);
            const ProjectHandle handle = projects_.HandleAt(i);
            present.insert(handle);
            copies[handle] = CopyOf(project);
            const int seconds = ProjectIntervalSeconds(project, options_.intervalSeconds);
            scheduled.push_back(
                {handle, ToLowerCase(HostOf(project.url)),
                 Millis(static_cast<long long>(seconds) * options_.timings.msPerSecond)});
            hosts.insert(scheduled.back().host);
          }
          reach_.hosts = hosts.size();
          {
            std::lock_guard lock(copiesMutex_);
            copies_ = std::move(copies);
          }
          std::erase_if(reach_.answered,
                        [&](const auto& host) { return !hosts.contains(host.first); });
          if (!options_.onePass)
            pass_.overloadedHosts =
                OverloadedHosts(scheduled, Millis(options_.timings.projectPauseMs));
          // A project deleted since the pass began is no longer waited for.
          std::erase_if(pass_.left, [&](ProjectHandle h) { return !present.contains(h); });
          // A pass left with nothing done and nothing to do (every project it had was
          // deleted) begins again with the projects there are now.
          if (pass_.left.empty() && pass_.checked == 0 && !present.empty()) BeginPass();
          {
            std::lock_guard lock(shared_.mutex);
            if (options_.onePass) {
              // A single pass checks each project once: those done are never due again, once
              // the steps their checks left are taken.
              std::erase_if(scheduled, [&](const ScheduledProject& p) {
                return !pass_.left.contains(p.handle) && !shared_.schedule.IsStep(p.handle);
              });
              for (ScheduledProject& p : scheduled) p.interval = kOnce;
            }
            std::erase_if(shared_.secondPages,
                          [&](const auto& page) { return !present.contains(page.first); });
            std::erase_if(shared_.firstPosts,
                          [&](const auto& posts) { return !present.contains(posts.first); });
            shared_.schedule.Update(scheduled, Clock::now());
          }
          EndPassIfDone();
        })) {
      return false;
    }
    return true;
  }

  // Lets go of the lanes whose checks ended without their workers letting go of them: a check
  // that ended without its last trip (its project gone) is given up.
  void Reap() {
    std::vector<std::unique_ptr<Lane>> ended;
    {
      std::lock_guard lock(wakeMutex_);
      for (auto& lane : lanes_)
        if (lane->done.load()) ended.push_back(std::move(lane));
      std::erase(lanes_, nullptr);
    }
    for (const auto& lane : ended) {
      if (lane->finished) continue;
      std::lock_guard lock(shared_.mutex);
      shared_.schedule.Abandon(lane->handle, Clock::now());
    }
  }

  // Gives the checks due now to workers. By the dispatcher, or by a worker whose turn came
  // (callerWorks): that one takes a check itself, so it is neither woken nor replaced.
  void StartDue(bool callerWorks = false) {
    const int own = callerWorks ? 1 : 0;
    std::lock_guard lock(shared_.mutex);
    while (auto handle = shared_.schedule.Start(Clock::now())) {
      auto lane = std::make_unique<Lane>();
      lane->handle = *handle;
      lane->step = shared_.schedule.IsStep(*handle);
      if (!lane->step) counting_.store(false);
      std::lock_guard queue(wakeMutex_);
      if (quit_) return;
      queue_.push_back(lane.get());
      lanes_.push_back(std::move(lane));
      const int waiting = static_cast<int>(queue_.size()) - own;
      if (waiting <= 0) continue;
      // A worker keeps what a check builds up for the next (the compiled expressions, the
      // converters, its connections), so there are no more of them than checks at once.
      if (idle_ < waiting) {
        if (static_cast<int>(workers_.size()) < options_.timings.parallelChecks) {
          workers_.emplace_back([this] {
            platform::NameThisThread("qw-check");
            Work();
          });
        } else if (startsAt_ != SteadyTime::max()) {
          // Every worker is taken but the one waiting for a later start, if one is: it takes
          // this check instead, and the next start is left to whoever is free first.
          NewTurn(SteadyTime::max());
        }
      }
      jobs_.notify_one();
    }
  }

  // A worker: the checks given it, one after another, until the watch ends. A worker whose
  // check ends before anyone would wake for the next start waits for that start itself, and
  // so a check that follows another is started without a hand-over.
  void Work() {
    std::unique_lock lock(wakeMutex_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        const bool job = jobs_.wait(lock, stop_, [&] { return quit_ || !queue_.empty(); });
        --idle_;
        if (!job || quit_) return;
      }
      Lane* lane = queue_.front();
      queue_.pop_front();
      lock.unlock();
      if (lane->step)
        TakeStep(*lane);
      else
        Check(*lane);
      const bool finished = lane->finished;
      // What the dispatcher alone does after a check: give up a check that did not end, look
      // at the projects again as a pass ends, count down, end a single pass.
      const bool forDispatcher =
          !finished || stale_.load() || counting_.load() || passEnded_.load() || options_.onePass;
      std::optional<SteadyTime> next = forDispatcher ? std::nullopt : NextStart();
      lock.lock();
      if (finished)
        std::erase_if(lanes_, [&](const auto& kept) { return kept.get() == lane; });
      else
        lane->done.store(true);
      if (forDispatcher) {
        lock.unlock();
        WakeDispatcher();
        lock.lock();
        continue;
      }
      while (next && *next < startsAt_) {
        if (!AwaitTurn(lock, *next)) {
          if (quit_ || stop_.stop_requested()) return;
          break;  // the dispatcher took the start over
        }
        lock.unlock();
        StartDue(true);
        lock.lock();
        if (!queue_.empty()) break;
        // Nothing was due after all (a request of a trial moved its host's turn on).
        lock.unlock();
        next = NextStart();
        lock.lock();
      }
    }
  }

  // wakeMutex_ held: waits as the one who starts the checks due at time. True when the time
  // came; false on a stop, the end, or when the dispatcher took the start over for an earlier
  // time.
  bool AwaitTurn(std::unique_lock<std::mutex>& lock, SteadyTime time) {
    const std::uint64_t turn = NewTurn(time);
    turnTaken_.wait_until(lock, stop_, time, [&] { return quit_ || turn_ != turn; });
    if (quit_ || turn_ != turn || stop_.stop_requested()) return false;
    startsAt_ = SteadyTime::max();
    return true;
  }

  // wakeMutex_ held: the next due checks are started at time (max: nobody waits for them) by
  // the caller, whose turn this is; whoever waited for them before is told its turn was taken.
  std::uint64_t NewTurn(SteadyTime time) {
    startsAt_ = time;
    turnTaken_.notify_all();
    return ++turn_;
  }

  // Tells the dispatcher that the projects changed or that a check ended that it has to see;
  // with the lock let go, so that it does not wake only to wait for the lock.
  void WakeDispatcher() {
    {
      std::lock_guard lock(wakeMutex_);
      changed_ = true;
    }
    wake_.notify_all();
  }

  // When the schedule starts something next (a check or a step), and when its next check is.
  std::optional<SteadyTime> NextStart() {
    std::lock_guard lock(shared_.mutex);
    return shared_.schedule.NextStart();
  }
  std::optional<SteadyTime> NextCheck() {
    std::lock_guard lock(shared_.mutex);
    return shared_.schedule.NextCheck();
  }

  // On the stores' thread: what a check of the project starts from.
  ProjectCopy CopyOf(const Project& project) const {
    return {project, posts_.KnowsProject(project.id), posts_.LastListed(project.id)};
  }

  // On the stores' thread, as a check of the project ends: its copy as the check left it.
  void CopyProject(ProjectHandle handle) {
    const int index = projects_.IndexOf(handle);
    std::lock_guard lock(copiesMutex_);
    if (index < 0) {
      copies_.erase(handle);
      return;
    }
    copies_[handle] = CopyOf(*projects_.At(index));
  }

  // Until the next start (unless a worker waits for it), the countdown's next second, a change
  // of the projects, a check's end that the dispatcher has to see, or a stop. While none of
  // that happens the schedule is not looked at, and an idle watcher costs nothing.
  void Wait() {
    const std::optional<SteadyTime> start = NextStart();
    SteadyTime until = Clock::now() + std::chrono::hours(1);
    // While the seconds to the next check count down: when the count goes down next.
    if (counting_.load() && told_.load() > 0) {
      if (const std::optional<SteadyTime> check = NextCheck())
        until = std::min(until, *check - Millis((told_.load() - 1) * options_.timings.msPerSecond));
    }
    std::unique_lock lock(wakeMutex_);
    // The next start is the dispatcher's unless a worker waits for it already.
    std::uint64_t turn = 0;
    if (start && *start < startsAt_) {
      turn = NewTurn(*start);
      until = std::min(until, *start);
    }
    wake_.wait_until(lock, stop_, until, [&] {
      return changed_ || std::any_of(lanes_.begin(), lanes_.end(),
                                     [](const auto& lane) { return lane->done.load(); });
    });
    changed_ = false;
    if (turn != 0 && turn_ == turn) startsAt_ = SteadyTime::max();
  }

  // At the end: the checks under way end at once (a stop) and their projects stay due, as do
  // those that were given no worker yet. The first posts still to fetch are given up, and the
  // steps that were to fetch them with them.
  void Abandon() {
    {
      std::lock_guard lock(wakeMutex_);
      quit_ = true;
      queue_.clear();
    }
    jobs_.notify_all();
    turnTaken_.notify_all();
    workers_.clear();                  // joins them
    std::set<ProjectHandle> stepping;  // a step cut short may have taken the last first post
    for (auto& lane : lanes_) {
      lane->done.store(true);
      if (lane->step) stepping.insert(lane->handle);
    }
    Reap();
    std::lock_guard lock(shared_.mutex);
    for (const auto& [handle, posts] : shared_.firstPosts) stepping.insert(handle);
    for (ProjectHandle handle : stepping) {
      auto page = shared_.secondPages.find(handle);
      if (page == shared_.secondPages.end() || !page->second.due)
        shared_.schedule.CancelStep(handle);
    }
    shared_.firstPosts.clear();
  }

  // On a lane's worker: one check of the project, unless it is gone. It starts from the
  // project's copy; the stores' thread sees it once, as it ends.
  void Check(Lane& lane) {
    const ProjectHandle handle = lane.handle;
    ProjectCopy copy;
    {
      std::lock_guard lock(copiesMutex_);
      auto found = copies_.find(handle);
      if (found == copies_.end()) return;
      copy = found->second;
    }
    const Project& project = copy.project;
    const bool firstCheck = !project.id.empty() && !copy.known;
    const Text stamp = TimeStampText();
    CheckPages outcome;
    if (!FetchCheckPages(storeThread_, posts_, fetcher_, project, copy.listed.get(), firstCheck,
                         options_.timings, stop_, outcome))
      return;
    std::vector<Post> fresh;
    PostTarget target;
    if (!storeThread_.RunUnlessStopped(stop_, [&] {
          CheckReport report = ApplyCheckPages(projects_, posts_, handle, project, firstCheck,
                                               outcome, stamp, options_.timings, pass_, reach_);
          CopyProject(handle);
          {
            std::lock_guard lock(shared_.mutex);
            NoteSecondPage(handle, project, firstCheck, outcome.pages.front());
            NoteFirstPosts(handle, project, report.fresh);
            shared_.schedule.Finished(handle, Clock::now(), StepDue(handle));
          }
          lane.finished = true;
          listener_.CheckEnded(report);
          fresh = std::move(report.fresh);
          target = pass_.target;
          EndPassIfDone();
        })) {
      return;
    }
    std::erase_if(fresh, [](const Post& post) { return post.excluded; });
    if (!target.chosen || fresh.empty()) return;
    // After the work on the stores' thread, so that the lists never wait for the receiver; a stop
    // abandons the POST at once.
    const Text report = SendPostsToSite(fetcher_, target.address, fresh, project, stop_,
                                        options_.timings.postTimeoutSeconds);
    if (report.empty()) return;
    storeThread_.RunUnlessStopped(stop_, [&] { listener_.PostsSent(report); });
  }

  // On the stores' thread, shared_.mutex held, as a check of the project ends: whether a
  // step is to learn the second page of its list, as a first check leaves one to do, and a
  // step whose page did not come back to the project's next check. The page's address comes
  // from the first page the check fetched: one that is not full has no second page; one that
  // gave nothing leaves things as they were.
  void NoteSecondPage(ProjectHandle handle, const Project& project, bool firstCheck,
                      const PageWork& first) {
    auto& pages = shared_.secondPages;
    if (projects_.IndexOf(handle) < 0 || (!firstCheck && !pages.contains(handle)) ||
        !first.fetched || first.posts.empty())
      return;
    const Text address = SecondPageAddress(first, project);
    if (address.empty()) {
      pages.erase(handle);
      return;
    }
    pages[handle].address = address;
    pages[handle].due = true;
  }

  // On the stores' thread, shared_.mutex held, as a check of the project ends: the threads it
  // reported (fresh) whose first posts the project asks for, those on its own host, up to
  // kMaxFirstPostsWaiting waiting.
  void NoteFirstPosts(ProjectHandle handle, const Project& project,
                      const std::vector<Post>& fresh) {
    if (!project.FirstPostWanted() || fresh.empty() || projects_.IndexOf(handle) < 0) return;
    std::deque<SharedSchedule::FirstPost>& waiting = shared_.firstPosts[handle];
    for (const Post& post : fresh)
      if (waiting.size() < kMaxFirstPostsWaiting && SameHost(post.address, project.url))
        waiting.push_back({post.project, post.address});
    if (waiting.empty()) shared_.firstPosts.erase(handle);
  }

  // shared_.mutex held: whether a step is to follow what the project's lane did.
  bool StepDue(ProjectHandle handle) const {
    auto page = shared_.secondPages.find(handle);
    return (page != shared_.secondPages.end() && page->second.due) ||
           shared_.firstPosts.contains(handle);
  }

  // On a lane's worker: the step due for the project, one request: the second page of its list
  // when it is due, else the next first post. Nothing when the project is gone.
  void TakeStep(Lane& lane) {
    const ProjectHandle handle = lane.handle;
    Project project;
    bool exists = false, secondPage = false;
    Text address;
    SharedSchedule::FirstPost wanted;
    auto look = [&] {
      const int index = projects_.IndexOf(handle);
      if (index < 0) return;
      project = *projects_.At(index);
      exists = true;
      std::lock_guard lock(shared_.mutex);
      auto page = shared_.secondPages.find(handle);
      if (page != shared_.secondPages.end() && page->second.due) {
        secondPage = true;
        address = page->second.address;
        return;
      }
      auto posts = shared_.firstPosts.find(handle);
      if (posts == shared_.firstPosts.end()) return;
      if (project.FirstPostWanted()) {
        wanted = std::move(posts->second.front());
        posts->second.pop_front();
      } else {
        posts->second.clear();  // no longer asked for
      }
      if (posts->second.empty()) shared_.firstPosts.erase(posts);
    };
    if (!storeThread_.RunUnlessStopped(stop_, look) || !exists) return;
    if (secondPage)
      LearnSecondPage(lane, project, address);
    else
      FetchFirstPostOf(lane, project, wanted);
  }

  // On a lane's worker: the step after a project's first check that learns the second page of
  // its list, so that old threads sliding up from it as others are deleted are not taken for
  // new. Its threads are known from then on, not reported; the step is no check of the pass
  // and says nothing. A page the forum answered is done, whatever its status (a 404 would be
  // the same at every try); one that did not come back (no answer, or the server's own error)
  // is asked for again after the project's next check, kSecondPageTries times at most.
  void LearnSecondPage(Lane& lane, const Project& project, const Text& address) {
    const ProjectHandle handle = lane.handle;
    const PageWork page = FetchListPage(fetcher_, PageUse::Monitoring, project, address, stop_,
                                        options_.timings.fetchTimeoutSeconds);
    if (stop_.stop_requested()) return;
    storeThread_.RunUnlessStopped(stop_, [&] {
      {
        std::lock_guard lock(shared_.mutex);
        auto pending = shared_.secondPages.find(handle);
        const bool cameBack = page.failure == FetchFailure::None && page.httpStatus < 500;
        if (pending != shared_.secondPages.end()) {
          pending->second.due = false;
          if (cameBack || ++pending->second.tries == kSecondPageTries)
            shared_.secondPages.erase(pending);
        }
        shared_.schedule.Finished(handle, Clock::now(), StepDue(handle));
      }
      lane.finished = true;
      if (!page.fetched || projects_.IndexOf(handle) < 0) return;
      std::vector<Post> known = SelectNewPosts({page}, project, posts_);
      const Text stamp = TimeStampText();
      for (Post& post : known) post.time = stamp;
      posts_.Record(std::move(known), std::time(nullptr));
    });
  }

  // On a lane's worker: the step that fetches the first post of a thread a check reported and
  // keeps it with the post. Once only: a page that does not come back leaves the post without
  // one. Nothing is fetched for a project that no longer asks for first posts.
  void FetchFirstPostOf(Lane& lane, const Project& project,
                        const SharedSchedule::FirstPost& wanted) {
    const ProjectHandle handle = lane.handle;
    std::string firstPost;
    if (!wanted.address.empty() && project.id == wanted.project) {
      firstPost = FetchFirstPost(fetcher_, project, wanted.address, stop_,
                                 options_.timings.fetchTimeoutSeconds);
      if (stop_.stop_requested()) return;
    }
    storeThread_.RunUnlessStopped(stop_, [&] {
      {
        std::lock_guard lock(shared_.mutex);
        shared_.schedule.Finished(handle, Clock::now(), StepDue(handle));
      }
      lane.finished = true;
      if (!firstPost.empty() && projects_.IndexOf(handle) >= 0)
        posts_.SetFirstPost(wanted.project, wanted.address, firstPost);
    });
  }

  // Whether a step is due or under way: a single pass ends with the steps its checks left.
  bool StepsLeft() {
    {
      std::lock_guard lock(wakeMutex_);
      if (std::any_of(lanes_.begin(), lanes_.end(),
                      [](const auto& lane) { return lane->step && !lane->done.load(); }))
        return true;
    }
    std::lock_guard lock(shared_.mutex);
    auto step = [&](const auto& entry) { return shared_.schedule.IsStep(entry.first); };
    return std::any_of(shared_.secondPages.begin(), shared_.secondPages.end(), step) ||
           std::any_of(shared_.firstPosts.begin(), shared_.firstPosts.end(), step);
  }

  StoreThread& storeThread_;
  ProjectStore& projects_;
  PostStore& posts_;
  Fetcher& fetcher_;
  SharedSchedule& shared_;
  std::stop_token stop_;
  const WatchOptions& options_;
  WatchListener& listener_;
  Pass pass_;           // on the stores' thread
  Reachability reach_;  // on the stores' thread
  // Read by the dispatcher, set on the stores' thread.
  std::atomic<bool> stale_ = true;  // the schedule must see the projects again
  std::atomic<std::uint64_t> revision_ = 0;
  // The projects as the last look at them (Sync) or their checks' ends left them, for the
  // checks to start from without a trip to the stores' thread; set there, under copiesMutex_.
  std::mutex copiesMutex_;
  std::map<ProjectHandle, ProjectCopy> copies_;
  std::atomic<bool> passEnded_ = false;
  // From a pass's end until the next check starts (set there, cleared by the dispatcher):
  // the seconds to that check count down, the last ones told in told_.
  std::atomic<bool> counting_ = false;
  std::atomic<long long> told_ = -1;
  // The workers and what they share with the dispatcher, under wakeMutex_.
  std::mutex wakeMutex_;
  std::condition_variable_any wake_;          // for the dispatcher
  std::condition_variable_any jobs_;          // a check is waiting for a worker, or the end
  std::condition_variable_any turnTaken_;     // another waits for the next start now
  std::vector<std::unique_ptr<Lane>> lanes_;  // the checks started and not let go of
  std::deque<Lane*> queue_;
  // Since the dispatcher last waited: the projects' revision moved on, or a check ended that
  // it has to see.
  bool changed_ = false;
  // The one who waits to start the next due checks (the dispatcher, or a worker whose check
  // ended) wakes at startsAt_ (max when none waits); turn_ moves on when another takes over.
  SteadyTime startsAt_ = SteadyTime::max();
  std::uint64_t turn_ = 0;
  int idle_ = 0;
  bool quit_ = false;
  std::vector<std::jthread> workers_;  // last: joined before what they use goes
};

}  // namespace

void Watch(StoreThread& storeThread, ProjectStore& projects, PostStore& posts, Fetcher& fetcher,
           SharedSchedule& schedule, std::stop_token stop, const WatchOptions& options,
           WatchListener& listener) {
  Watcher(storeThread, projects, posts, fetcher, schedule, std::move(stop), options, listener)
      .Run();
}

}  // namespace qw
