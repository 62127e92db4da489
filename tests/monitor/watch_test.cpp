// Monitoring as it runs in the program: projects checked as they fall due, several hosts at
// once, until a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lists/trouble_text.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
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

// Every project deleted while monitoring runs, then one added: its checks make passes again,
// whose ends tell of what they found.
TEST_F(WatchTest, ProjectsAddedToAnEmptiedListMakePassesAgain) {
  Add(server_, 0);
  Start(/*intervalSeconds=*/1);
  const Text ended = Gbk(" 本轮执行完毕");
  auto passes = [&] {
    int n = 0;
    for (const Text& t : window_.StatusHistory(kStatusMessagePart)) n += t.rfind(ended, 0) == 0;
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

}  // namespace
}  // namespace qw
