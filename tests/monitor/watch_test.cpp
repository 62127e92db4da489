// Monitoring as it runs in the program: projects checked as they fall due, several hosts at
// once, until a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "lists/trouble_text.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/fixtures.h"
#include "support/one_pass.h"
#include "text/codepage.h"

namespace qw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LoopbackServer;

class WatchTest : public test::StoresTest {
 protected:
  void Start(int intervalSeconds = 60) {
    worker_ = std::jthread([this, intervalSeconds](std::stop_token stop) {
      WatchStatus status(window_);
      Watch(window_, projects_, posts_, fetcher_, schedule_, stop,
            {.timings = timings_, .intervalSeconds = intervalSeconds}, status);
    });
  }
  // As a pause does: on the window's thread, so that nothing of the watch gets in after it.
  void Stop() {
    window_.RunOnWindowThread([&] { worker_.request_stop(); });
    worker_.join();
  }
  void Add(const LoopbackServer& server, int number, const Text& interval = "") {
    test::AddProject(projects_, server, number);
    Project p = *projects_.At(projects_.Count() - 1);
    p.interval = interval;
    projects_.Replace(projects_.Count() - 1, p);
    server_.Answer(test::ProjectTarget(number),
                   LoopbackServer::Response(test::AnchorPage("s", {number})));
    other_.Answer(test::ProjectTarget(number),
                  LoopbackServer::Response(test::AnchorPage("s", {number})));
  }
  size_t RequestsFor(const LoopbackServer& server, int number) {
    return RequestsFor(server, test::ProjectTarget(number));
  }
  size_t RequestsFor(const LoopbackServer& server, const std::string& target) {
    size_t n = 0;
    for (const std::string& r : server.Requests()) n += r.rfind("GET " + target + " ", 0) == 0;
    return n;
  }
  // The targets asked of server_, in the order they came.
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const std::string& r : server_.Requests())
      targets.push_back(r.substr(4, r.find(' ', 4) - 4));
    return targets;
  }

  // A project on server_ whose list's page 1 is full (20 threads) and whose page 2 holds the 3
  // threads below them, served unless said otherwise.
  void AddFullList(int number, bool servePage2 = true) {
    test::AddProject(projects_, server_, number);
    server_.Answer(test::ProjectTarget(number),
                   LoopbackServer::Response(test::AnchorPage("s", Newest(Top(number), 20))));
    if (servePage2) ServePage2(number);
  }
  void ServePage2(int number) {
    server_.Answer(Page2Target(number),
                   LoopbackServer::Response(test::AnchorPage("s", Newest(Top(number) - 20, 3))));
  }
  static int Top(int number) { return (number + 1) * 100 + 20; }  // the newest thread's tid
  // The tids newest, newest - 1 ... count of them.
  static std::vector<int> Newest(int newest, int count) {
    std::vector<int> tids;
    for (int tid = newest; tid > newest - count; --tid) tids.push_back(tid);
    return tids;
  }
  static std::string Page2Target(int number) {
    return "/p" + std::to_string(number) + "?page=2&inajax=1";
  }
  // Whether the project in the row knows page 2's threads, read on the window's thread.
  bool KnowsPage2(int row, int number) {
    bool known = true;
    window_.RunOnWindowThread([&] {
      for (int tid : Newest(Top(number) - 20, 3))
        known = known && posts_.Known(projects_.At(row)->id,
                                      server_.Url("/t.php?tid=" + std::to_string(tid)));
    });
    return known;
  }
  int ShownCount() {
    int count = 0;
    window_.RunOnWindowThread([&] { count = posts_.ShownCount(); });
    return count;
  }
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  Text Status() { return window_.StatusText(kStatusMessagePart); }

  // Project 0 on server_, whose list shows the threads listed, newest first, of which the last
  // `known` were seen before, asking for first posts when wanted, with cookie (may be empty).
  // Each thread's page holds a first post "帖子 <b>N</b>" for the member (the cookie's holder)
  // and none for a guest.
  void AddThreads(bool wanted, const std::vector<int>& listed, size_t known,
                  const Text& cookie = kMemberCookie) {
    test::AddProject(projects_, server_, 0);
    Project p = *projects_.At(0);
    p.cookie = cookie;
    p.firstPost = wanted ? "1" : "";
    projects_.Replace(0, p);
    server_.Answer(test::ProjectTarget(0), LoopbackServer::Response(test::AnchorPage("s", listed)));
    std::vector<Text> seen;
    for (size_t i = listed.size() - known; i < listed.size(); ++i)
      seen.push_back(ThreadAddress(listed[i]));
    test::CheckedBefore(projects_, posts_, seen);
    for (int tid : listed) {
      server_.Answer(ThreadTarget(tid), LoopbackServer::Response(kGuestPage));
      server_.AnswerIfRequestHolds(ThreadTarget(tid), {cookie.empty() ? "Cookie: " : cookie},
                                   LoopbackServer::Response(ThreadPage(tid)));
    }
  }
  static constexpr const char* kMemberCookie = "sid=member7";
  static constexpr const char* kGuestPage = "<div class=\"alert_info\">需要登录</div>";
  static std::string ThreadTarget(int tid) { return "/t.php?tid=" + std::to_string(tid); }
  Text ThreadAddress(int tid) { return server_.Url(ThreadTarget(tid)); }
  static std::string ThreadPage(int tid) {
    const std::string n = std::to_string(tid);
    return "<html><head><meta charset=\"utf-8\"></head><body><table><tr><td class=\"t_f\" "
           "id=\"postmessage_" +
           n + "\">帖子 <b>" + n +
           "</b><script>alert(1)</script></td>"
           "</tr></table></body></html>";
  }
  // The first post kept with the project's post of the thread, read on the window's thread.
  std::string FirstPostOf(int tid) {
    std::string firstPost;
    window_.RunOnWindowThread([&] {
      for (const Post& post : posts_.Newest(projects_.At(0)->id, 100))
        if (post.address == ThreadAddress(tid)) firstPost = post.firstPost;
    });
    return firstPost;
  }
  // Whether first posts are waiting or a step is due for project 0.
  bool FirstPostsLeft() {
    std::lock_guard lock(schedule_.mutex);
    return !schedule_.firstPosts.empty() ||
           (projects_.Count() > 0 && schedule_.schedule.IsStep(projects_.HandleAt(0)));
  }

  LoopbackServer server_;  // 127.0.0.1
  LoopbackServer other_{LoopbackServer::Mode::Plain, "127.0.0.2"};
  MonitorTimings timings_{.projectPauseMs = 0, .msPerSecond = 1000};
  SharedSchedule schedule_{timings_};
  std::jthread worker_;
};

// A forum that does not answer holds up its own projects only; a stop ends its stalled
// fetch at once.
TEST_F(WatchTest, HostsAreCheckedAtOnceAndAStallHoldsUpNoOtherHost) {
  Add(server_, 0);
  Add(other_, 1);
  server_.Stall(test::ProjectTarget(0));
  Start();
  ASSERT_TRUE(server_.WaitForRequests(1, 10s));
  ASSERT_TRUE(other_.WaitForRequests(1, 10s));
  // The stores are the window's thread's: read there.
  ASSERT_TRUE(WaitUntil([&] {
    bool checked = false;
    window_.RunOnWindowThread([&] { checked = projects_.At(1)->lastTitle == "s-1"; });
    return checked;
  }));
  const auto stopped = Clock::now();
  Stop();
  EXPECT_LT(Clock::now() - stopped, 2s);  // not the stalled fetch's time-out of 60 s
  EXPECT_TRUE(server_.WaitIdle(2s));      // its connection is closed
  EXPECT_EQ(projects_.At(0)->lastTitle, "");
}

// Requests to one host keep their spacing: the third of three projects comes no earlier than
// two spacings after the start.
TEST_F(WatchTest, OneHostsProjectsComeOneAtATimeASpacingApart) {
  timings_.projectPauseMs = 300;
  schedule_.schedule = Schedule({.hostSpacing = 300ms});
  for (int i = 0; i < 3; ++i) Add(server_, i);
  const auto started = Clock::now();
  Start();
  ASSERT_TRUE(server_.WaitForRequests(3, 10s));
  EXPECT_GE(Clock::now() - started, 600ms);
  Stop();
}

// A project's own interval is its own: the one checked every second is checked again and
// again while the one of the default interval waits for its turn.
TEST_F(WatchTest, AProjectsOwnIntervalHoldsForItAlone) {
  Add(server_, 0, "1");
  Add(other_, 1);
  Start(/*intervalSeconds=*/600);
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, 0) >= 3; }));
  EXPECT_EQ(RequestsFor(other_, 1), 1u);
  Stop();
}

// A check brought nearer while the next start is a minute away is made at its new time: the
// one who waits for that minute (the worker whose check ended last) is not left to start it.
TEST_F(WatchTest, ACheckBroughtNearerIsMadeAtItsNewTime) {
  timings_.msPerSecond = 100;  // an interval of 600 "seconds": a minute
  Add(server_, 0, "1");
  Add(other_, 1);
  auto setInterval = [&](const Text& interval) {
    window_.RunOnWindowThread([&] {
      Project p = *projects_.At(0);
      p.interval = interval;
      projects_.Replace(0, p);
    });
  };
  Start(/*intervalSeconds=*/600);
  // Project 1's single check keeps the second pass open: project 0's checks follow one
  // another without a pass's end.
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, 0) >= 3; }));
  setInterval("600");
  std::this_thread::sleep_for(300ms);  // the next start is now a minute away
  const size_t before = RequestsFor(server_, 0);
  setInterval("5");
  EXPECT_TRUE(WaitUntil([&] { return RequestsFor(server_, 0) > before; }, 20s));
  EXPECT_EQ(RequestsFor(other_, 1), 1u);
  Stop();
}

// With the other worker held by a forum that never answers, a check that falls due is not
// left waiting for the worker that waits for a start a minute away: that one takes it.
TEST_F(WatchTest, TheWorkerWaitingForALaterStartTakesACheckDueNow) {
  timings_.msPerSecond = 100;  // an interval of 600 "seconds": a minute
  timings_.parallelChecks = 2;
  Add(server_, 0);
  server_.Stall(test::ProjectTarget(0));
  Add(other_, 1);
  Start(/*intervalSeconds=*/600);
  ASSERT_TRUE(
      WaitUntil([&] { return RequestsFor(server_, 0) == 1 && RequestsFor(other_, 1) == 1; }));
  std::this_thread::sleep_for(300ms);  // project 1's check has ended: its next is a minute away
  window_.RunOnWindowThread([&] { Add(other_, 2); });
  EXPECT_TRUE(WaitUntil([&] { return RequestsFor(other_, 2) == 1; }, 20s));
  Stop();
}

// Every project deleted while monitoring runs, then one added: its checks make passes again,
// whose ends tell of what they found.
TEST_F(WatchTest, ProjectsAddedToAnEmptiedListMakePassesAgain) {
  Add(server_, 0);
  Start(/*intervalSeconds=*/1);
  const Text ended = Gbk(" 本轮执行完毕");
  auto passes = [&] {  // the ends said after a check (the count down after one is no pass)
    int n = 0;
    bool afterEnd = false;
    for (const Text& t : window_.StatusHistory(kStatusMessagePart)) {
      const bool end = t.rfind(ended, 0) == 0;
      n += end && !afterEnd;
      afterEnd = end;
    }
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return passes() >= 1; }));
  window_.RunOnWindowThread([&] { projects_.Remove(0); });
  const int before = passes();
  window_.RunOnWindowThread([&] { Add(other_, 1); });
  ASSERT_TRUE(WaitUntil([&] { return other_.Requests().size() >= 2; }));
  EXPECT_TRUE(WaitUntil([&] { return passes() > before; }));
  Stop();
}

// Between a pass's end and the next check, the seconds to that check count down on the
// status bar, on the watch's own clock (a "second" of 100 ms here), the rest of the end's text
// as it was.
TEST_F(WatchTest, TheSecondsToTheNextCheckCountDown) {
  timings_.msPerSecond = 100;
  Add(server_, 0);
  Start(/*intervalSeconds=*/10);
  const Text progress = Gbk("本轮进度：");
  auto checks = [&] {
    int n = 0;
    for (const Text& t : window_.StatusHistory(kStatusMessagePart)) n += t.rfind(progress, 0) == 0;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return checks() >= 2; }, 30s));
  Stop();
  // The texts from the first pass's end to the next check.
  std::vector<Text> history = window_.StatusHistory(kStatusMessagePart);
  auto end = std::find_if(history.begin(), history.end(),
                          [&](const Text& t) { return t.rfind(Gbk(" 本轮执行完毕"), 0) == 0; });
  ASSERT_NE(end, history.end());
  auto next =
      std::find_if(end, history.end(), [&](const Text& t) { return t.rfind(progress, 0) == 0; });
  const Text unit = Gbk(" 秒后继续下轮..");
  std::vector<int> counts;
  for (auto t = end; t != next; ++t) {
    const size_t at = t->find(unit);
    ASSERT_NE(at, Text::npos) << Utf8(*t);
    const size_t number = t->rfind(' ', at - 1) + 1;
    counts.push_back(std::stoi(t->substr(number, at - number)));
    EXPECT_EQ(t->substr(0, number), end->substr(0, number));  // the rest as the end said it
  }
  // One text per second of the wait, the end's own first (a busy machine may skip some).
  ASSERT_GE(counts.size(), 3u) << ::testing::PrintToString(counts);
  EXPECT_LE(counts.front(), 10);
  for (size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i], counts[i - 1]) << i;
}

// The pass's last project still to check is deleted: the pass ends with what it found.
TEST_F(WatchTest, DeletingThePassesLastProjectLeftEndsThePass) {
  timings_.projectPauseMs = 1000;
  schedule_.schedule = Schedule({.hostSpacing = 1000ms});
  Add(server_, 0);
  Add(server_, 1);
  Start();
  ASSERT_TRUE(WaitUntil([&] {
    bool checked = false;
    window_.RunOnWindowThread([&] { checked = projects_.At(0)->lastTitle == "s-0"; });
    return checked;
  }));
  window_.RunOnWindowThread([&] { projects_.Remove(1); });
  EXPECT_TRUE(WaitUntil([&] { return Status().rfind(Gbk(" 本轮执行完毕"), 0) == 0; }))
      << Utf8(Status());
  Stop();
  EXPECT_EQ(RequestsFor(server_, 1), 0u);
}

TEST_F(WatchTest, AHostWithMoreProjectsThanItsSpacingAllowsIsSaid) {
  timings_ = {.projectPauseMs = 50, .msPerSecond = 10};
  schedule_.schedule = Schedule({.hostSpacing = 50ms});
  Add(server_, 0, "1");  // every 10 ms on a host that takes one every 50 ms
  Add(server_, 1);
  Start();
  const Text said = Gbk(" 个网站的项目太多，无法都按时查完（见论坛列表）：127.0.0.1");
  ASSERT_TRUE(WaitUntil([&] { return Status().find(said) != Text::npos; })) << Status();
  Stop();
  const Text row = Gbk("这个网站的项目太多：同一网站每 5 秒查一个，无法都在各自的间隔内查完");
  EXPECT_EQ(TroubleText(projects_.At(0)->problem), row);
  EXPECT_EQ(TroubleText(projects_.At(1)->problem), row);
}

// With every forum unreachable, the network is down: said once, and no row is marked. Once a
// forum answers again, the failures held back reach their rows.
TEST_F(WatchTest, ANetworkDownIsSaidOnceAndMarksNoRow) {
  Add(server_, 0);
  Add(other_, 1);
  server_.Stop();
  other_.Stop();
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  EXPECT_NE(Status().find(Gbk("连不上任何一个论坛，网络可能断了，恢复后接着检查")), Text::npos)
      << Status();
  EXPECT_EQ(Status().find(Gbk("个项目出了问题")), Text::npos) << Status();
  EXPECT_FALSE(projects_.At(0)->problem);
  EXPECT_FALSE(projects_.At(1)->problem);
}

TEST_F(WatchTest, OneForumUnreachableWhileAnotherAnswersIsMarked) {
  Add(server_, 0);
  Add(other_, 1);
  other_.Stop();
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  EXPECT_EQ(Status().find(Gbk("网络可能断了")), Text::npos) << Status();
  EXPECT_NE(Status().find(Gbk("1 个项目出了问题（见论坛列表）：site1")), Text::npos) << Status();
  EXPECT_FALSE(projects_.At(0)->problem);
  EXPECT_EQ(TroubleText(projects_.At(1)->problem), Gbk("网站拒绝连接"));
}

// A project's first check reads page 1 alone, and a step of its own learns page 2 after every
// first check of its host: with many projects on one host, each project's first page comes
// within its first interval. The steps are no checks: they are neither counted in the pass
// nor said, and their threads are known without being reported.
TEST_F(WatchTest, AHostsFirstPagesComeBeforeItsSecondPagesWhichAreLearntUnsaid) {
  timings_.projectPauseMs = 50;
  schedule_.schedule = Schedule({.hostSpacing = 50ms});
  constexpr int kProjects = 4;
  for (int i = 0; i < kProjects; ++i) AddFullList(i);
  Start();
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 0; i < kProjects; ++i)
      if (!KnowsPage2(i, i)) return false;
    return true;
  }));
  Stop();
  std::vector<std::string> expected;
  for (int i = 0; i < kProjects; ++i) expected.push_back(test::ProjectTarget(i));
  for (int i = 0; i < kProjects; ++i) expected.push_back(Page2Target(i));
  EXPECT_EQ(Targets(), expected);
  EXPECT_EQ(ShownCount(), 0);

  const std::vector<Text> said = window_.StatusHistory(kStatusMessagePart);
  ASSERT_EQ(said.size(), kProjects + 1u);
  for (int i = 0; i < kProjects; ++i) {
    EXPECT_EQ(
        said[static_cast<size_t>(i)],
        JoinTexts({Gbk("本轮进度："), IntToText(i + 1), " / 4", Gbk("　当前帖子数： 0 项目“site"),
                   IntToText(i), Gbk("”第一次检查：记下了 20 个帖子，以后只报新帖")}));
  }
  // The pass's end counts down to the next check, a minute after the first one began, not to
  // the steps after it.
  const Text& end = said.back();
  const size_t secondsEnd = end.find(Gbk(" 秒后继续下轮.."));
  ASSERT_NE(secondsEnd, Text::npos) << Utf8(end);
  const size_t secondsStart = end.rfind(' ', secondsEnd - 1) + 1;
  EXPECT_GE(std::stoi(end.substr(secondsStart, secondsEnd - secondsStart)), 30) << Utf8(end);
}

// A page 2 that does not come back (the server's error) is asked for again after the project's
// next check, not before. Once learnt it is not asked for again, and an old thread that slides
// up from it as threads of page 1 are deleted is not taken for new.
TEST_F(WatchTest, ASecondPageThatFailedIsLearntAfterTheNextCheck) {
  timings_.msPerSecond = 10;  // an interval of 60 "seconds": 600 ms
  AddFullList(0, /*servePage2=*/false);
  server_.Answer(Page2Target(0), LoopbackServer::Response("busy", {}, "503 Service Unavailable"));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, Page2Target(0)) == 1; }));
  ServePage2(0);
  ASSERT_TRUE(WaitUntil([&] { return KnowsPage2(0, 0); }));
  std::vector<std::string> targets = Targets();
  targets.resize(4);
  EXPECT_EQ(targets, (std::vector<std::string>{test::ProjectTarget(0), Page2Target(0),
                                               test::ProjectTarget(0), Page2Target(0)}));

  // A new thread on top; three of page 1 deleted, and two of page 2 slide up to it.
  std::vector<int> page1 = {999};
  for (int tid : Newest(Top(0), 20))
    if (tid < 108 || tid > 110) page1.push_back(tid);
  page1.push_back(100);
  page1.push_back(99);
  server_.Answer(test::ProjectTarget(0), LoopbackServer::Response(test::AnchorPage("s", page1)));
  ASSERT_TRUE(WaitUntil([&] { return ShownCount() > 0; }));
  const size_t checks = RequestsFor(server_, 0);
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, 0) >= checks + 2; }));
  Stop();
  ASSERT_EQ(ShownCount(), 1);
  EXPECT_EQ(posts_.Shown()[0].title, "s-999");
  EXPECT_EQ(RequestsFor(server_, Page2Target(0)), 2u);
}

// A page 2 the forum answers is done, whatever the answer: one it refuses (404) would be
// refused at every check. One that keeps failing is given up after three tries.
TEST_F(WatchTest, AnAnsweredSecondPageIsDoneAndAFailingOneGivenUpAfterThreeTries) {
  timings_.msPerSecond = 5;  // an interval of 60 "seconds": 300 ms
  AddFullList(0, /*servePage2=*/false);
  AddFullList(1, /*servePage2=*/false);
  server_.Answer(Page2Target(1), LoopbackServer::Response("busy", {}, "503 Service Unavailable"));
  Start();
  // A step comes before the project's next check: after 5 checks, every try has been made.
  ASSERT_TRUE(
      WaitUntil([&] { return RequestsFor(server_, 0) >= 5 && RequestsFor(server_, 1) >= 5; }));
  Stop();
  EXPECT_EQ(RequestsFor(server_, Page2Target(0)), 1u);
  EXPECT_EQ(RequestsFor(server_, Page2Target(1)), 3u);
}

// A pause while a step waits for its page: nothing of it reaches the stores, even when the
// page comes after, and the step is taken when monitoring continues (what was due stays due).
TEST_F(WatchTest, AStepCutShortByAPauseIsTakenOnContinuing) {
  AddFullList(0);
  server_.Delay(Page2Target(0), 300ms);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, Page2Target(0)) == 1; }));
  Stop();
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(KnowsPage2(0, 0));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return KnowsPage2(0, 0); }));
  Stop();
  EXPECT_EQ(RequestsFor(server_, 0), 1u);  // page 1 was not due again
  EXPECT_EQ(RequestsFor(server_, Page2Target(0)), 2u);
}

// A project deleted between its first check and its step: the step is not taken, and the
// host's other projects go on.
TEST_F(WatchTest, AProjectDeletedBeforeItsStepLeavesNoStep) {
  timings_.projectPauseMs = 400;
  schedule_.schedule = Schedule({.hostSpacing = 400ms});
  AddFullList(0);
  AddFullList(1);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, 0) == 1; }));
  window_.RunOnWindowThread([&] { projects_.Remove(0); });
  ASSERT_TRUE(WaitUntil([&] { return KnowsPage2(0, 1); }));  // project 1 is in row 0 now
  std::this_thread::sleep_for(500ms);                        // a spacing after the last step
  Stop();
  EXPECT_EQ(Targets(), (std::vector<std::string>{test::ProjectTarget(0), test::ProjectTarget(1),
                                                 Page2Target(1)}));
}

// A project that asks for first posts: each new thread's page is fetched once, after the list,
// at the host's spacing, with the project's cookie, and its first post kept with the post. The
// fetches are steps, neither checks of the pass nor said.
TEST_F(WatchTest, EachNewThreadsFirstPostIsFetchedOnceAfterTheListAtTheHostsSpacing) {
  timings_.projectPauseMs = 200;
  schedule_.schedule = Schedule({.hostSpacing = 200ms});
  AddThreads(/*wanted=*/true, {12, 11, 10, 9}, /*known=*/2);
  server_.AnswerIfRequestHolds(ThreadTarget(12), {kMemberCookie},
                               LoopbackServer::Response(test::ReadFixture("viewthread_gbk.html"),
                                                        "Content-Type: text/html\r\n"));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !FirstPostOf(12).empty() && !FirstPostOf(11).empty(); }));
  Stop();
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{test::ProjectTarget(0), ThreadTarget(12), ThreadTarget(11)}));
  const std::vector<std::string> requests = server_.Requests();
  const auto times = server_.RequestTimes();
  ASSERT_EQ(times.size(), 3u);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 200ms) << i;
    EXPECT_NE(requests[i].find("\r\nCookie: sid=member7\r\n"), std::string::npos) << requests[i];
  }
  // The captured page's post, read from GBK; the small page's, without its script.
  const std::string first = FirstPostOf(12);
  EXPECT_EQ(first.rfind("城南公园的<strong>樱花</strong>开了", 0), 0u) << first;
  EXPECT_NE(first.find("<a href=\"https://img.example.com/sakura.jpg\">[图片]</a>"),
            std::string::npos);
  EXPECT_EQ(first.find("本帖最后由"), std::string::npos);
  EXPECT_EQ(FirstPostOf(11), "帖子 <b>11</b>");
  // One check, one pass: its progress and its end.
  const std::vector<Text> said = window_.StatusHistory(kStatusMessagePart);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find(Gbk("本轮进度：1 / 1")), Text::npos) << Utf8(said[0]);
  EXPECT_FALSE(FirstPostsLeft());
}

TEST_F(WatchTest, WithoutFirstPostsNoThreadPageIsAskedFor) {
  timings_.projectPauseMs = 100;
  schedule_.schedule = Schedule({.hostSpacing = 100ms});
  AddThreads(/*wanted=*/false, {12, 11, 10}, /*known=*/1);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return ShownCount() == 2; }));
  std::this_thread::sleep_for(500ms);  // five spacings in which a step could have come
  Stop();
  EXPECT_EQ(Targets(), std::vector<std::string>{test::ProjectTarget(0)});
  EXPECT_EQ(FirstPostOf(12), "");
  EXPECT_FALSE(FirstPostsLeft());
}

// A thread page that does not come back leaves its post without a first post: it is not asked
// for again at the next checks, and the project's row says nothing of it.
TEST_F(WatchTest, AFirstPostThatFailsIsNotAskedForAgain) {
  timings_.msPerSecond = 10;  // an interval of 60 "seconds": 600 ms
  AddThreads(/*wanted=*/true, {12, 11}, /*known=*/1);
  server_.Answer(ThreadTarget(12), LoopbackServer::Response("busy", {}, "503 Service Unavailable"));
  server_.AnswerIfRequestHolds(ThreadTarget(12), {kMemberCookie},
                               LoopbackServer::Response("busy", {}, "503 Service Unavailable"));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, 0) >= 3; }));
  Stop();
  EXPECT_EQ(RequestsFor(server_, ThreadTarget(12)), 1u);
  EXPECT_EQ(FirstPostOf(12), "");
  EXPECT_EQ(ShownCount(), 1);
  EXPECT_FALSE(projects_.At(0)->problem);
}

// Without a cookie of its own, the project's jar goes with the thread page as with its list;
// a thread on another host is not fetched at all.
TEST_F(WatchTest, AThreadPageGoesWithTheListsJarAndToTheListsHostOnly) {
  AddThreads(/*wanted=*/true, {12, 11}, /*known=*/1, /*cookie=*/"");
  const std::string page = "<root><a href=\"" + other_.Url("/t.php?tid=50") +
                           "\">elsewhere</a>\r\n" + test::AnchorPage("s", {12, 11}).substr(6);
  server_.Answer(test::ProjectTarget(0),
                 LoopbackServer::Response(page, "Set-Cookie: lastvisit=abc; path=/\r\n"));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !FirstPostOf(12).empty(); }));
  std::this_thread::sleep_for(200ms);
  Stop();
  EXPECT_NE(server_.LastRequest().find("\r\nCookie: lastvisit=abc\r\n"), std::string::npos)
      << server_.LastRequest();
  EXPECT_EQ(Targets(), (std::vector<std::string>{test::ProjectTarget(0), ThreadTarget(12)}));
  EXPECT_TRUE(other_.Requests().empty());
  EXPECT_EQ(ShownCount(), 2);
}

// A pause while a thread page is on its way: nothing of it reaches the store, even when the
// page comes after, and the first posts not yet fetched are given up: continuing asks for none.
TEST_F(WatchTest, APauseGivesUpTheFirstPostsNotYetKept) {
  timings_.projectPauseMs = 100;
  schedule_.schedule = Schedule({.hostSpacing = 100ms});
  AddThreads(/*wanted=*/true, {13, 12, 11}, /*known=*/1);
  server_.Delay(ThreadTarget(13), 300ms);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, ThreadTarget(13)) == 1; }));
  Stop();
  EXPECT_FALSE(FirstPostsLeft());
  std::this_thread::sleep_for(500ms);  // the page comes, to nobody
  EXPECT_EQ(FirstPostOf(13), "");
  Start();
  std::this_thread::sleep_for(500ms);
  Stop();
  EXPECT_EQ(Targets(), (std::vector<std::string>{test::ProjectTarget(0), ThreadTarget(13)}));
  EXPECT_EQ(FirstPostOf(13), "");
  EXPECT_EQ(ShownCount(), 2);
}

// A pause while the last first post is on its way leaves no step behind either.
TEST_F(WatchTest, APauseDuringTheLastFirstPostLeavesNoStep) {
  AddThreads(/*wanted=*/true, {12, 11}, /*known=*/1);
  server_.Delay(ThreadTarget(12), 300ms);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, ThreadTarget(12)) == 1; }));
  Stop();
  EXPECT_FALSE(FirstPostsLeft());
}

// A project deleted while its first posts are being fetched: the rest are not asked for.
TEST_F(WatchTest, ADeletedProjectsFirstPostsAreNotFetched) {
  timings_.projectPauseMs = 100;
  schedule_.schedule = Schedule({.hostSpacing = 100ms});
  AddThreads(/*wanted=*/true, {13, 12, 11}, /*known=*/1);
  server_.Delay(ThreadTarget(13), 300ms);
  Start();
  ASSERT_TRUE(WaitUntil([&] { return RequestsFor(server_, ThreadTarget(13)) == 1; }));
  window_.RunOnWindowThread([&] { projects_.Remove(0); });
  std::this_thread::sleep_for(700ms);  // the page, then more than a spacing
  Stop();
  EXPECT_EQ(Targets(), (std::vector<std::string>{test::ProjectTarget(0), ThreadTarget(13)}));
  std::lock_guard lock(schedule_.mutex);
  EXPECT_TRUE(schedule_.firstPosts.empty());
}

}  // namespace
}  // namespace qw
