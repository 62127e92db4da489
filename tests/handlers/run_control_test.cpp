#include "handlers/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "handlers/app_context.h"
#include "handlers/trial.h"
#include "monitor_fixture.h"
#include "text/codepage.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::LoopbackServer;

// "At once", told apart from a wait of 10 s on a machine that may be busy.
constexpr auto kAtOnce = 2s;

class RunControlTest : public test::StoresTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      test::AddProject(projects_, server_, i);
      server_.Answer(test::ProjectTarget(i), LoopbackServer::Response(test::AnchorPage("s", {i})));
    }
    projects_.watch.interval = "4";  // 4 × 25 ms
  }
  Text Caption() { return window_.GetText(Control::RunButton); }
  // How often monitoring was started or continued: each says so in the status bar.
  int Starts() {
    const auto history = window_.StatusHistory(kStatusMessagePart);
    return static_cast<int>(std::count_if(history.begin(), history.end(), [](const Text& t) {
      return t == Gbk(" 正在启动...") || t == Gbk(" 正在载入上次进度...");
    }));
  }
  // When each round began: the arrival of its request for project 0.
  size_t RoundsStarted() {
    size_t n = 0;
    for (const std::string& r : server_.Requests())
      n += r.rfind("GET " + test::ProjectTarget(0), 0) == 0;
    return n;
  }
  // Counts the rounds of run that run to their end.
  void CountEndedRounds(RunControl& run) {
    run.SetRoundEnded([this](const std::vector<Post>&) { ++roundsEnded_; });
  }
  bool WaitForEndedRounds(int n) {
    const auto end = Clock::now() + 5s;
    while (roundsEnded_ < n && Clock::now() < end) std::this_thread::sleep_for(1ms);
    return roundsEnded_ >= n;
  }
  bool WaitForRounds(size_t n, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (RoundsStarted() < n) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  LoopbackServer server_;
  std::atomic<int> roundsEnded_{0};
  MonitorTimings timings_{.projectPauseMs = 0, .msPerSecond = 25};
};

TEST_F(RunControlTest, NoProjectsShowsTheMessageAndStartsNothing) {
  const Project kept = *projects_.At(0);
  while (projects_.Count() > 0) projects_.Remove(0);
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  run.OnRunButtonClicked();
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text, Gbk("当前需监控的网址列表为空，请先添加！"));
  EXPECT_EQ(window_.Messages()[0].title, Gbk("信息："));
  EXPECT_EQ(window_.CurrentTab(), 3);
  EXPECT_EQ(Caption(), Gbk("开 始"));
  EXPECT_EQ(Starts(), 0);

  // While running, the same click still pauses.
  projects_.Append(kept);
  run.OnRunButtonClicked();
  ASSERT_EQ(Caption(), Gbk("暂 停"));
  window_.RunOnWindowThread([&] { projects_.Remove(0); });  // the store is the window's thread's
  run.OnRunButtonClicked();
  EXPECT_EQ(window_.Messages().size(), 2u);
  EXPECT_EQ(Caption(), Gbk("继 续"));
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 已暂停！"));
  EXPECT_EQ(window_.CurrentTab(), 1);
}

// The run state and the interval are the core's: a caption or a text the window shows that
// the core was not told of steers nothing.
TEST_F(RunControlTest, TheStateAndTheIntervalAreKeptInTheCoreNotReadFromTheWindow) {
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  window_.SetText(Control::IntervalEdit, "0");        // never typed: the core still has 4
  window_.SetText(Control::RunButton, Gbk("暂 停"));  // not running, whatever it says
  run.OnRunButtonClicked();
  EXPECT_EQ(Caption(), Gbk("暂 停"));
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 正在启动..."));
  ASSERT_TRUE(WaitForRounds(1, 5s));

  window_.SetText(Control::RunButton, Gbk("继 续"));  // running, whatever it says
  run.StartUnlessRunning();
  EXPECT_EQ(Starts(), 1);
  run.OnRunButtonClicked();
  EXPECT_EQ(Caption(), Gbk("继 续"));
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 已暂停！"));
}

TEST_F(RunControlTest, StartPauseContinueWithTheirCaptionsTextsAndStartTimes) {
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  CountEndedRounds(run);
  auto start = Clock::now();
  run.OnRunButtonClicked();
  EXPECT_EQ(Caption(), Gbk("暂 停"));
  EXPECT_EQ(window_.CurrentTab(), 1);
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).at(0), Gbk(" 正在启动..."));

  // Every project at once, then each again an interval of 100 ms after its last check began:
  // never earlier (the count-down test below shows they come no later).
  ASSERT_TRUE(WaitForRounds(2, 5s));
  EXPECT_GE(Clock::now() - start, 100ms);
  ASSERT_TRUE(WaitForRounds(3, 5s));
  EXPECT_GE(Clock::now() - start, 200ms);

  // Pause: nothing more happens but the one request that may already be on its way, where a
  // runner that went on would fetch three pages every 100 ms.
  window_.RunOnWindowThread([&] { projects_.watch.interval = "8"; });
  run.OnRunButtonClicked();
  EXPECT_EQ(Caption(), Gbk("继 续"));
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 已暂停！"));
  size_t statuses = window_.StatusHistory(kStatusMessagePart).size();
  size_t requests = server_.Requests().size();
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(server_.Requests().size(), requests + 1);
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).size(), statuses);
  requests = server_.Requests().size();

  // Continue: what fell due meanwhile is checked, and a pass runs to its end.
  const int ended = roundsEnded_;
  window_.SetCurrentTab(2);
  run.OnRunButtonClicked();
  EXPECT_EQ(Caption(), Gbk("暂 停"));
  EXPECT_EQ(window_.CurrentTab(), 1);
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).at(statuses), Gbk(" 正在载入上次进度..."));
  ASSERT_TRUE(server_.WaitForRequests(requests + 1, 5s));
  EXPECT_TRUE(WaitForEndedRounds(ended + 1));
}

// With an interval of 10 s, a first check that waited for it would come seconds late. A
// continue goes on with what was due: what was checked just before the pause waits for its
// interval, where a new round would fetch it again at once.
TEST_F(RunControlTest, TheFirstChecksComeAtOnceAndAContinueFetchesNothingNotDue) {
  projects_.watch.interval = "400";
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  CountEndedRounds(run);
  auto clicked = Clock::now();
  run.OnRunButtonClicked();
  ASSERT_TRUE(WaitForRounds(1, 5s));
  EXPECT_LT(Clock::now() - clicked, kAtOnce);
  ASSERT_TRUE(WaitForEndedRounds(1));
  ASSERT_EQ(roundsEnded_, 1);

  run.OnRunButtonClicked();  // pause
  const size_t requests = server_.Requests().size();
  run.OnRunButtonClicked();  // continue
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server_.Requests().size(), requests);
}

// Enter in IntervalEdit: whatever the caption says, monitoring runs afterwards.
TEST_F(RunControlTest, StartUnlessRunningStartsContinuesAndNeverPauses) {
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  for (const char* before : {"开 始", "暂 停", "继 续", "暂 停"}) {
    SCOPED_TRACE(before);
    EXPECT_EQ(Caption(), Gbk(before));
    const int starts = Starts();
    run.StartUnlessRunning();
    EXPECT_EQ(Caption(), Gbk("暂 停"));
    EXPECT_EQ(Starts(), starts + (std::string(before) == "暂 停" ? 0 : 1));
    if (std::string(before) == "暂 停") run.OnRunButtonClicked();  // pause for the next case
  }
}

TEST_F(RunControlTest, TheEndOfARoundCountsDownToTheNextRoundInUseNotTheIntervalAsTyped) {
  projects_.watch.interval = "1e309";  // read as 1: 25 ms here
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  run.OnRunButtonClicked();
  ASSERT_TRUE(WaitForRounds(2, 5s));
  run.OnRunButtonClicked();  // pause
  const Text end = Gbk(" 本轮执行完毕！");
  std::vector<int> waits;
  for (const Text& status : window_.StatusHistory(kStatusMessagePart)) {
    if (status.rfind(end, 0) != 0) continue;
    EXPECT_EQ(status.find("1e309"), Text::npos) << Utf8(status);
    const size_t secondsEnd = status.find(Gbk(" 秒后继续下轮.."));
    ASSERT_NE(secondsEnd, Text::npos);
    const size_t secondsStart = status.rfind(' ', secondsEnd - 1) + 1;
    waits.push_back(std::stoi(status.substr(secondsStart, secondsEnd - secondsStart)));
  }
  ASSERT_GE(waits.size(), 1u);
  // The first wait is 3 projects × 100 ms + 25 ms from the first start: at most 13 "seconds"
  // of 25 ms once the round is over; the ones after it one interval at most.
  EXPECT_LE(waits[0], 13);
  for (size_t i = 1; i < waits.size(); ++i) EXPECT_LE(waits[i], 1);
}

TEST_F(RunControlTest, AnIntervalBelowOneSecondIsRefused) {
  RunControl run(window_, projects_, posts_, fetcher_, timings_);
  for (const char* interval : {"", "0", "abc"}) {
    projects_.watch.interval = interval;
    run.OnRunButtonClicked();
    EXPECT_EQ(Caption(), Gbk("开 始")) << interval;
    EXPECT_EQ(window_.StatusText(kStatusMessagePart),
              Gbk(" 监控频率至少为 1 秒，请修改后再开始！"));
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(RunControlTest, EndingTheProgramWhileARoundRunsStopsCleanly) {
  server_.Stall(test::ProjectTarget(1));
  {
    RunControl run(window_, projects_, posts_, fetcher_, timings_);
    run.OnRunButtonClicked();
    ASSERT_TRUE(server_.WaitForRequests(2, 5s));
  }  // destroyed in the middle of the stalled fetch
  size_t rows = postList_.RowCount();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(postList_.RowCount(), rows);
}

// 测试正则 goes to the forum at once, and monitoring's next check of that forum keeps its
// spacing from it: 2 s here, where without the trial the check would come 2 s after the last.
TEST_F(RunControlTest, ATrialCountsTowardItsForumsSpacing) {
  AppContext app(window_);
  test::AddProject(app.projects, server_, 0);
  app.projects.watch.interval = "4";  // 4 × 25 ms
  RunControl run(window_, app.projects, app.posts, app.fetcher,
                 {.projectPauseMs = 2000, .msPerSecond = 25});
  app.runControl = &run;
  run.OnRunButtonClicked();
  ASSERT_TRUE(WaitForRounds(1, 5s));
  std::this_thread::sleep_for(1s);
  window_.SetText(Control::ListUrlEdit, server_.Url("/p0"));
  window_.SetText(Control::RegexCombo, test::kSimpleExpression);
  RunTrial(app);
  const size_t afterTrial = RoundsStarted();
  ASSERT_EQ(afterTrial, 2u);  // the trial's own request, at once
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(RoundsStarted(), afterTrial);
  EXPECT_TRUE(WaitForRounds(afterTrial + 1, 5s));
}

}  // namespace
}  // namespace qw
