#include "monitor/monitor_round.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/extract_posts.h"
#include "monitor_fixture.h"
#include "support/one_pass.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;
using test::LoopbackServer;

class MonitorRoundTest : public test::StoresTest {
 protected:
  void Serve(int project, std::initializer_list<int> ids) {
    std::string name = "s";
    name += std::to_string(project);
    server_.Answer(test::ProjectTarget(project),
                   LoopbackServer::Response(test::AnchorPage(name, ids)));
  }
  void AddProjects(int n) {
    for (int i = 0; i < n; ++i) test::AddProject(projects_, server_, i);
    test::CheckedBefore(projects_, posts_);
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const std::string& r : server_.Requests())
      targets.push_back(r.substr(4, r.find(' ', 4) - 4));
    return targets;
  }
  Text Post(int row, int column) { return postList_.Cell(row, column); }

  LoopbackServer server_;
  MonitorTimings timings_{.projectPauseMs = 100, .msPerSecond = 1};
};

TEST_F(MonitorRoundTest, ThreeProjectsRowsMarkersStatusDigestAndTrim) {
  AddProjects(3);
  Serve(0, {1, 2});
  Serve(1, {3});
  Serve(2, {4, 5});
  std::vector<qw::Post> old;
  for (int i = 0; i < 300; ++i) old.push_back({.site = "old", .address = std::to_string(i)});
  posts_.Add(old);
  auto start = Clock::now();
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  EXPECT_GE(Clock::now() - start,
            std::chrono::milliseconds(200));  // two pauses, none after the last

  // 305 rows after the fetches; the top 300 stay.
  ASSERT_EQ(postList_.RowCount(), 300);
  const char* titles[] = {"s2-4", "s2-5", "s1-3", "s0-1", "s0-2", ""};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(Post(row, kPostTitleColumn), titles[row]) << row;
  EXPECT_EQ(Post(0, kPostAddressColumn), server_.Url("/t.php?tid=4"));
  EXPECT_EQ(Post(299, kPostAddressColumn), "294");
  ASSERT_EQ(posts_.ShownCount(), 300);
  EXPECT_EQ(posts_.Shown()[0].title, "s2-4");
  EXPECT_EQ(posts_.Shown()[299].address, "294");
  EXPECT_EQ(projectList_.Cell(1, kLastTitleColumn), "s1-3");
  EXPECT_EQ(projects_.At(1)->lastTitle, "s1-3");

  const Text stamp = window_.StatusText(kStatusTimePart);
  // One write per project, when its page has been taken in.
  std::vector<Text> expected = {
      Gbk("本轮进度：1 / 3　当前帖子数： 302"), Gbk("本轮进度：2 / 3　当前帖子数： 303"),
      Gbk("本轮进度：3 / 3　当前帖子数： 305"),
      Gbk(" 本轮执行完毕！  本轮新帖：5 条  最新更新共 300 条   60 秒后继续下轮..")};
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart), expected);
  EXPECT_EQ(window_.StatusText(kStatusTimePart), stamp);

  EXPECT_EQ(projects_.At(2)->lastTime, stamp);
  // Every post found stays known, the trimmed ones too; the page view keeps the last page.
  EXPECT_TRUE(posts_.Known("", "299"));
  EXPECT_TRUE(posts_.Known(projects_.At(0)->id, server_.Url("/t.php?tid=1")));
  EXPECT_FALSE(posts_.Known(projects_.At(1)->id, server_.Url("/t.php?tid=1")));
  const Text view = window_.GetText(Control::PageTextView);
  EXPECT_EQ(view.substr(0, view.find("\r\n")), server_.Url("/p2?inajax=1"));

  // The next pass starts at project 0 again.
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 6u);
  EXPECT_EQ(targets[3], test::ProjectTarget(0));
}

// However many projects there are, a pass checks each of them once, in the list's order on
// one host.
TEST_F(MonitorRoundTest, APassChecksEveryProjectOnceHoweverMany) {
  timings_.projectPauseMs = 0;
  AddProjects(25);
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  std::vector<std::string> expected;
  for (int i = 0; i < 25; ++i) expected.push_back(test::ProjectTarget(i));
  EXPECT_EQ(Targets(), expected);
}

TEST_F(MonitorRoundTest, NoProjectsEndsAtOnce) {
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(window_.StatusText(kStatusMessagePart),
            Gbk(" 本轮执行完毕！  本轮新帖：0 条  最新更新共 0 条   60 秒后继续下轮.."));
}

// Old posts go as the first pass ends, which says how many: those found more than the days
// kept ago and no longer on their list; a post still listed stays, however old.
TEST_F(MonitorRoundTest, TheFirstPassEndSaysHowManyOldPostsWent) {
  test::TempDir folder;
  ASSERT_EQ(posts_.Open(folder.path() / "posts.db"), "");
  AddProjects(1);  // known by a post found long ago, not on the list
  const std::int64_t longAgo = std::time(nullptr) - 100 * 24 * 60 * 60;
  const Text id = projects_.At(0)->id;
  posts_.Add({{.project = id, .title = "gone", .address = server_.Url("/t.php?tid=7")},
              {.project = id, .title = "listed", .address = server_.Url("/t.php?tid=1")}},
             longAgo);
  projects_.watch.keepDays = 30;
  Serve(0, {1, 2});
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  EXPECT_EQ(Utf8(window_.StatusText(kStatusMessagePart)),
            " 本轮执行完毕！  本轮新帖：1 条  最新更新共 2 条   60 秒后继续下轮..  清理了 2 条 30 "
            "天前的帖子");
  EXPECT_TRUE(posts_.Known(id, server_.Url("/t.php?tid=1")));
  EXPECT_FALSE(posts_.Known(id, server_.Url("/t.php?tid=7")));
}

TEST_F(MonitorRoundTest, AStopDuringAStalledFetchAbandonsTheRound) {
  AddProjects(3);
  Serve(0, {1});
  server_.Stall(test::ProjectTarget(1));
  Serve(2, {3});
  std::stop_source stop;
  std::jthread worker([&] {
    test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, stop.get_token(), timings_);
  });
  ASSERT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(10)));
  size_t statusesBefore = window_.StatusHistory(kStatusMessagePart).size();
  auto start = Clock::now();
  window_.RunOnWindowThread([&] { stop.request_stop(); });
  worker.join();
  // Not the fetch's time-out of 60 s: the stop ends the fetch.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).size(), statusesBefore);
  EXPECT_EQ(postList_.RowCount(), 1);
  EXPECT_EQ(posts_.ShownCount(), 1);

  // The stalled page answers now (under another address: the server keeps stalling the old).
  Project moved = *projects_.At(1);
  moved.url = server_.Url("/p1b");
  projects_.Replace(1, moved);
  server_.Answer("/p1b?inajax=1", LoopbackServer::Response(test::AnchorPage("s1", {2})));
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
  std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 5u);
  EXPECT_EQ(targets[3], "/p1b?inajax=1");
  EXPECT_EQ(targets[4], test::ProjectTarget(2));
  EXPECT_EQ(postList_.RowCount(), 3);
}

// Counts the trips to the window's thread.
class TripCountingWindow : public test::RecordingWindow {
 public:
  void RunOnWindowThread(const std::function<void()>& work) override {
    int trip = ++trips;
    RecordingWindow::RunOnWindowThread([&] {
      if (beforeTrip) beforeTrip(trip);
      work();
    });
  }
  std::atomic<int> trips = 0;
  std::function<void(int trip)> beforeTrip;
};

TEST_F(MonitorRoundTest, OneTripPerCheck) {
  TripCountingWindow window;
  ProjectListSource projectList(projects_);
  PostListSource postList(posts_);
  for (int i = 0; i < 3; ++i) {
    test::AddProject(projects_, server_, i);
    Serve(i, {i});
  }
  test::CheckedBefore(projects_, posts_);
  test::CheckEveryProjectOnce(window, projects_, posts_, fetcher_, {}, timings_);
  // The pass's start, a look at the projects, then each check's end.
  EXPECT_EQ(window.trips, 1 + 1 + 3);
  EXPECT_EQ(postList.RowCount(), 3);
}

TEST_F(MonitorRoundTest, AProjectDeletedDuringItsFetchGivesNoOtherProjectItsMarker) {
  TripCountingWindow window;
  ProjectListSource projectList(projects_);
  PostListSource postList(posts_);
  for (int i = 0; i < 2; ++i) test::AddProject(projects_, server_, i);
  test::CheckedBefore(projects_, posts_);
  Serve(0, {1});
  // The user deletes project 0 while its page is on its way: just before the third trip,
  // which brings that page's outcome.
  window.beforeTrip = [&](int trip) {
    if (trip != 3) return;
    projects_.Remove(0);
  };
  test::CheckEveryProjectOnce(window, projects_, posts_, fetcher_, {}, timings_);
  ASSERT_EQ(projects_.Count(), 1);
  EXPECT_EQ(projects_.At(0)->siteName, "site1");
  EXPECT_EQ(projects_.At(0)->lastTitle, "");
  EXPECT_EQ(projectList.Cell(0, kLastTitleColumn), "");
  EXPECT_EQ(postList.RowCount(), 1);  // its post is still found
}

TEST(TimeStampText, MonthDayHourMinuteSecondZeroPadded) {
  const Text stamp = TimeStampText();
  // "MM-DD hh:mm:ss", as "12-12 21:01:05".
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  ASSERT_EQ(
      std::sscanf(stamp.c_str(), "%2d-%2d %2d:%2d:%2d", &month, &day, &hour, &minute, &second), 5)
      << stamp;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%02d-%02d %02d:%02d:%02d", month, day, hour, minute,
                second);
  EXPECT_EQ(stamp, expected);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 &&
              second <= 60)
      << stamp;
}

}  // namespace
}  // namespace qw
