// A week of monitoring compressed: rounds back to back (the pauses shortened) against two
// loopback forums, one that gains threads every round and one that puts a fresh session id into
// every link each round, so that all its threads come back under new addresses (known by their
// tid, they are reported once all the same). Over the
// week PostList must stay at its 300 rows, the known posts must grow by exactly the posts
// reported, a round must not get slower, memory must not grow beyond the keys held, and no
// thread, socket or file descriptor may be left behind.
//
// By default a short week runs (7 days of 12 rounds, for CI). The full week, a round a minute
// (10,080 rounds, a few minutes in a Release build), is
//   QW_SOAK_ROUNDS_PER_DAY=1440 build-rel/tests/monitor/soak_tests
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "discuz/regex_presets.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "store/post_database.h"
#include "support/discuz_page.h"
#include "support/one_pass.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define QW_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QW_SOAK_UNDER_ASAN 1
#endif
#endif

namespace qw {
namespace {

using test::LoopbackServer;
using test::Thread;

constexpr int kDays = 7;
constexpr int kShortRoundsPerDay = 12;
constexpr int kGrowingNewPerRound = 3;  // threads the growing forum gains each round
constexpr int kTokenNewPerRound = 1;    // threads the token forum gains each round
constexpr int kTokenPinned = 5;         // its pinned threads, new addresses every round
constexpr int kPageRows = 40;           // threads below the pinned ones on each page
constexpr int kCapturedPinned = 2;      // the growing forum's pinned threads, never new again

int RoundsPerDay() {
  const char* knob = std::getenv("QW_SOAK_ROUNDS_PER_DAY");
  const int rounds = knob ? std::atoi(knob) : 0;
  return rounds > 0 ? rounds : kShortRoundsPerDay;
}

// A field of /proc/self/status counted in kB ("VmRSS", "RssAnon"), in bytes; -1 where there
// is none.
long long StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1) * 1024;
  return -1;
}

// The CPU time of every thread of this process so far, in milliseconds: what a round costs,
// whatever else the machine runs meanwhile.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Leakables {
  int threads, files, sockets;
  bool operator==(const Leakables&) const = default;
};
Leakables CountLeakables() {
  return {test::ThreadCount(), test::OpenFileCount(), test::OpenSocketCount()};
}

// A forum that serves list page 1 of a thread list that changes as the rounds go by.
class Forum {
 public:
  explicit Forum(std::string name) : name_(std::move(name)) {}
  void AddTo(ProjectStore& projects) {
    Project p;
    p.siteName = name_;
    p.url = server_.Url(test::DiscuzListPath());
    p.gbk = Text("0");
    p.expression = RegexPresets()[3];
    projects.Append(p);
  }
  // The page as the forum shows it in `round`; token, when not empty, goes into every link.
  void Serve(const std::vector<Thread>& pinned, int newestTid, const std::string& token) {
    std::string page =
        test::DiscuzListPage(pinned, test::NumberedThreads(newestTid, newestTid - kPageRows + 1));
    if (!token.empty()) {
      const std::string link = "&amp;extra=page%3D1\"";
      const std::string tokened = "&amp;extra=page%3D1&amp;sid=" + token + "\"";
      int replaced = 0;
      for (size_t at = page.find(link); at != std::string::npos;
           at = page.find(link, at + tokened.size())) {
        page.replace(at, link.size(), tokened);
        ++replaced;
      }
      ASSERT_GE(replaced, kPageRows + static_cast<int>(pinned.size()));
    }
    server_.Answer(test::DiscuzListTarget(), LoopbackServer::Response(page));
    server_.ForgetRequests();  // the test's memory, not the program's
  }
  bool WaitIdle() { return server_.WaitIdle(std::chrono::seconds(5)); }

 private:
  std::string name_;
  LoopbackServer server_;
};

enum class Keeping { Database, Memory };

class SoakTest : public testing::TestWithParam<Keeping> {
 protected:
  MemoryWindow window_;
  Fetcher fetcher_;
  ProjectStore projects_;
  std::unique_ptr<PostStore> store_ = std::make_unique<PostStore>();
  PostStore& posts_ = *store_;
  ProjectListSource projectList_{projects_};
  std::unique_ptr<PostListSource> postList_ = std::make_unique<PostListSource>(posts_);
};

TEST_P(SoakTest, AWeekOfRoundsStaysFlatAndLeaksNothing) {
  const int roundsPerDay = RoundsPerDay();
  test::TempDir dir;
  const auto database = dir.path() / "posts.db";
  if (GetParam() == Keeping::Database) {
    ASSERT_EQ(posts_.Open(database), "");
  }

  Forum growing("growing"), tokened("tokened");
  growing.AddTo(projects_);
  tokened.AddTo(projects_);
  test::CheckedBefore(projects_, posts_);  // watched for a while: every round reports
  const std::vector<Thread> captured = test::CapturedStickyThreads();
  ASSERT_EQ(static_cast<int>(captured.size()), kCapturedPinned);
  const std::vector<Thread> tokenPinned = test::NumberedThreads(1, kTokenPinned);
  const MonitorTimings timings{.projectPauseMs = 0, .msPerSecond = 1};

  // Every post the rounds reported, and the text of their keys. No copy of the keys is kept
  // here, so that the memory measured is the program's: that each round reports exactly its
  // new posts, and the database at the end holds exactly as many, shows that none was
  // reported twice.
  long long reportedCount = 0;
  long long keyBytes = 0;
  const RoundEnded ended = [&](const std::vector<Post>& found) {
    reportedCount += static_cast<long long>(found.size());
    for (const Post& post : found)
      keyBytes += static_cast<long long>(post.project.size() + post.address.size());
  };

  struct Day {
    double medianMs, medianCpuMs;
    long long rss;
    long long reported;
  };
  std::vector<Day> days;
  Leakables before{};
  long long keyBytesAfterFirstDay = 0;
  int round = 0;
  for (int day = 0; day < kDays; ++day) {
    std::vector<double> roundMs, roundCpuMs;
    for (int r = 0; r < roundsPerDay; ++r, ++round) {
      growing.Serve(captured, 1000 + kGrowingNewPerRound * round, "");
      tokened.Serve(tokenPinned, 100000 + kTokenNewPerRound * round,
                    "t" + std::to_string(round * 7919 % 100003));
      const long long reportedBefore = reportedCount;
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = ProcessCpuMs();
      test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings, ended);
      roundCpuMs.push_back(ProcessCpuMs() - startCpu);
      roundMs.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());

      // The first round reports both whole pages; every later one the new threads of both
      // forums, not the re-addressed pinned ones.
      const long long expected = round == 0 ? 2 * kPageRows + kCapturedPinned + kTokenPinned
                                            : kGrowingNewPerRound + kTokenNewPerRound;
      ASSERT_EQ(reportedCount - reportedBefore, expected) << "round " << round;
      ASSERT_EQ(posts_.ShownCount(), std::min<long long>(reportedCount, kMaxPostRows));
      ASSERT_EQ(postList_->RowCount(), posts_.ShownCount());
      for (int p = 0; p < projects_.Count(); ++p)
        ASSERT_FALSE(projects_.At(p)->problem) << "round " << round << " project " << p;
      if (round == 0) {
        ASSERT_TRUE(growing.WaitIdle() && tokened.WaitIdle());
        before = CountLeakables();
      }
    }
    if (day == 0) keyBytesAfterFirstDay = keyBytes;
    days.push_back({Median(roundMs), Median(roundCpuMs), StatusBytes("VmRSS"), reportedCount});
    std::printf(
        "day %d: %d rounds, median %.3f ms/round (CPU %.3f ms), VmRSS %.1f MiB (anonymous %.1f, "
        "file %.1f), %lld posts found\n",
        day + 1, roundsPerDay, days.back().medianMs, days.back().medianCpuMs,
        days.back().rss / 1048576.0, StatusBytes("RssAnon") / 1048576.0,
        StatusBytes("RssFile") / 1048576.0, days.back().reported);
  }
  ASSERT_TRUE(growing.WaitIdle() && tokened.WaitIdle());
  const Leakables after = CountLeakables();
  std::printf("threads %d -> %d, descriptors %d -> %d, sockets %d -> %d\n", before.threads,
              after.threads, before.files, after.files, before.sockets, after.sockets);

  EXPECT_EQ(postList_->RowCount(), kMaxPostRows);
  EXPECT_EQ(after, before);
  EXPECT_GE(before.sockets, 2);  // the two forums' listeners at least: the count sees sockets

  // The last day's rounds cost what the first day's did. Compared in CPU time: a round's wall
  // time on a shared machine is mostly waiting for a core, and a day of the short week is a
  // fraction of a second, which one burst of other work can cover.
  EXPECT_LE(days.back().medianCpuMs, 1.5 * days.front().medianCpuMs + 1.0)
      << "first day " << days.front().medianCpuMs << " ms, last day " << days.back().medianCpuMs;

  // Memory: the first day's plus a tenth, plus the keys reported since where they are held in
  // memory: their text and a set entry's upkeep (node, two allocations' headers, a bucket).
  // The database holds its keys on the disk, in a page cache of a fixed size.
  const long long keysHeld = GetParam() == Keeping::Database
                                 ? 0
                                 : (keyBytes - keyBytesAfterFirstDay) +
                                       96 * (days.back().reported - days.front().reported);
  std::printf("VmRSS first day %.1f MiB, last day %.1f MiB, keys since %.1f MiB\n",
              days.front().rss / 1048576.0, days.back().rss / 1048576.0, keysHeld / 1048576.0);
#ifndef QW_SOAK_UNDER_ASAN  // the sanitizer's quarantine holds freed memory on purpose
  EXPECT_LE(days.back().rss, days.front().rss + days.front().rss / 10 + keysHeld);
#endif

  if (GetParam() == Keeping::Database) {
    // The file holds exactly what was reported, once the store has let go of it.
    postList_.reset();
    store_.reset();
    std::string problem;
    const auto stored = PostDatabase::Open(database, &problem);
    ASSERT_NE(stored, nullptr) << problem;
    EXPECT_EQ(static_cast<long long>(stored->Newest(std::numeric_limits<int>::max()).size()),
              reportedCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Keepings, SoakTest, testing::Values(Keeping::Database, Keeping::Memory),
                         [](const testing::TestParamInfo<Keeping>& info) {
                           return std::string(info.param == Keeping::Database ? "Database"
                                                                              : "Memory");
                         });

}  // namespace
}  // namespace qw
