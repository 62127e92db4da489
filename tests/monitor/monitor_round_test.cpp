#include "monitor/monitor_round.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "monitor/extract_posts.h"
#include "monitor_fixture.h"
#include "projects/settings.h"
#include "text/codepage.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;
using test::LoopbackServer;

class MonitorRoundTest : public testing::Test {
 protected:
  void Serve(int project, std::initializer_list<int> ids) {
    std::string name = "s";
    name += std::to_string(project);
    server_.Answer(test::ProjectTarget(project),
                   LoopbackServer::Response(test::AnchorPage(name, ids)));
  }
  void AddProjects(int n) {
    for (int i = 0; i < n; ++i) test::AddProject(window_, state_, server_, i);
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const std::string& r : server_.Requests())
      targets.push_back(r.substr(4, r.find(' ', 4) - 4));
    return targets;
  }
  Text Post(int row, int column) { return window_.Cell(Control::PostList, row, column); }

  test::RecordingWindow window_;
  MonitorState state_;
  LoopbackServer server_;
  MonitorTimings timings_{.projectPauseMs = 100, .firstWaitPerProjectMs = 0, .msPerSecond = 1};
};

TEST_F(MonitorRoundTest, ThreeProjectsRowsMarkersStatusDigestAndTrim) {
  AddProjects(3);
  Serve(0, {1, 2});
  Serve(1, {3});
  Serve(2, {4, 5});
  for (int i = 0; i < 300; ++i) {
    int row = window_.InsertRow(Control::PostList, -1);
    window_.SetCell(Control::PostList, row, kPostSiteColumn, "old");
    window_.SetCell(Control::PostList, row, kPostAddressColumn, std::to_string(i));
  }
  auto start = Clock::now();
  MonitorRound(window_, state_, {}, timings_);
  EXPECT_GE(Clock::now() - start,
            std::chrono::milliseconds(200));  // two pauses, none after the last

  // 305 rows after the fetches; the top 300 stay.
  ASSERT_EQ(window_.RowCount(Control::PostList), 300);
  const char* titles[] = {"s2-4", "s2-5", "s1-3", "s0-1", "s0-2", ""};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(Post(row, kPostTitleColumn), titles[row]) << row;
  EXPECT_EQ(Post(0, kPostAddressColumn), server_.Url("/t.php?tid=4"));
  EXPECT_EQ(Post(299, kPostAddressColumn), "294");
  EXPECT_EQ(window_.Cell(Control::ProjectList, 1, kLastTitleColumn), "s1-3");
  EXPECT_EQ(state_.postRowCount, 305);
  EXPECT_EQ(state_.roundCursor, 3);

  const Text stamp = state_.lastTimeStamp;
  std::vector<Text> expected = {Gbk("正在获取..."),
                                Gbk("本轮进度：1 / 3　当前帖子数： 302"),
                                Gbk("正在获取..."),
                                Gbk("本轮进度：2 / 3　当前帖子数： 303"),
                                Gbk("正在获取..."),
                                Gbk("本轮进度：3 / 3　当前帖子数： 305"),
                                Gbk(" 本轮执行完毕！  文章数：300   280 秒后继续下轮..")};
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart), expected);
  EXPECT_EQ(window_.StatusText(kStatusTimePart), stamp);

  // The digest: the line of the last row first, up to row 0.
  Text digest = state_.seenDigest.Contents();
  EXPECT_EQ(digest.substr(0, 16), "old" + std::to_string(299) + "\r\nold298\r\n");
  Text top = "site2" + server_.Url("/t.php?tid=4") + "\r\n";
  EXPECT_EQ(digest.substr(digest.size() - top.size()), top);
  EXPECT_EQ(window_.GetText(Control::PageTextView), digest);
  EXPECT_EQ(state_.seenDigest.LineCount(), 305);

  // The next round starts at project 0 again.
  MonitorRound(window_, state_, {}, timings_);
  std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 6u);
  EXPECT_EQ(targets[3], test::ProjectTarget(0));
}

TEST_F(MonitorRoundTest, ARoundGoesOnFromTheCursorAndWrapsOnlyPastTwentyProjects) {
  timings_.projectPauseMs = 0;
  AddProjects(3);
  state_.roundCursor = 2;
  MonitorRound(window_, state_, {}, timings_);
  EXPECT_EQ(Targets(), std::vector<std::string>{test::ProjectTarget(2)});
  EXPECT_EQ(state_.roundCursor, 3);

  // 25 projects, cursor 15: the round takes the next 20, wrapping at the end of the list.
  window_.DeleteAllRows(Control::ProjectList);
  AddProjects(25);
  state_.roundCursor = 15;
  MonitorRound(window_, state_, {}, timings_);
  std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 21u);
  EXPECT_EQ(targets[1], test::ProjectTarget(15));
  EXPECT_EQ(targets[10], test::ProjectTarget(24));
  EXPECT_EQ(targets[11], test::ProjectTarget(0));
  EXPECT_EQ(targets[20], test::ProjectTarget(9));
  EXPECT_EQ(state_.roundCursor, 10);
}

TEST_F(MonitorRoundTest, NoProjectsEndsAtOnceAndAnEmptyListKeepsTheDigest) {
  state_.seenDigest.AddInFront({"kept"});
  MonitorRound(window_, state_, {}, timings_);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(window_.GetText(Control::PageTextView), "kept\r\n");
  EXPECT_EQ(window_.StatusText(kStatusMessagePart),
            Gbk(" 本轮执行完毕！  文章数：0   280 秒后继续下轮.."));
}

TEST_F(MonitorRoundTest, AStopDuringAStalledFetchAbandonsTheRound) {
  AddProjects(3);
  Serve(0, {1});
  server_.Stall(test::ProjectTarget(1));
  Serve(2, {3});
  std::stop_source stop;
  std::jthread worker([&] { MonitorRound(window_, state_, stop.get_token(), timings_); });
  ASSERT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(10)));
  size_t statusesBefore = window_.StatusHistory(kStatusMessagePart).size();
  auto start = Clock::now();
  window_.RunOnWindowThread([&] { stop.request_stop(); });
  worker.join();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).size(), statusesBefore);
  EXPECT_EQ(window_.RowCount(Control::PostList), 1);
  EXPECT_EQ(state_.roundCursor, 1);  // the stalled project is fetched again
  EXPECT_EQ(state_.seenDigest.LineCount(), 0);

  // The stalled page answers now (under another address: the server keeps stalling the old).
  window_.SetCell(Control::ProjectList, 1, kUrlColumn, server_.Url("/p1b"));
  server_.Answer("/p1b?inajax=1", LoopbackServer::Response(test::AnchorPage("s1", {2})));
  MonitorRound(window_, state_, {}, timings_);
  std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[2], "/p1b?inajax=1");
  EXPECT_EQ(targets[3], test::ProjectTarget(2));
  EXPECT_EQ(window_.RowCount(Control::PostList), 3);
}

TEST(TimeStampText, MonthDayHourMinuteSpaceSecond) {
  MonitorState state;
  Text stamp = TimeStampText(state);
  EXPECT_EQ(state.lastTimeStamp, stamp);
  // "M-D H:M S" without leading zeros.
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  ASSERT_EQ(std::sscanf(stamp.c_str(), "%d-%d %d:%d %d", &month, &day, &hour, &minute, &second), 5)
      << stamp;
  EXPECT_EQ(stamp, std::to_string(month) + "-" + std::to_string(day) + " " + std::to_string(hour) +
                       ":" + std::to_string(minute) + " " + std::to_string(second));
}

}  // namespace
}  // namespace qw
