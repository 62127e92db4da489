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
    size_t n = 0;
    for (const std::string& r : server.Requests())
      n += r.rfind("GET " + test::ProjectTarget(number), 0) == 0;
    return n;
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

}  // namespace
}  // namespace qw
