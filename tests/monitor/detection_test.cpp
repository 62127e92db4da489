// Which threads a round reports, against a loopback forum serving Discuz X3.5 list pages
// built from the captured one, as threads are posted, pinned, bumped and paged.
#include <gtest/gtest.h>

#include "discuz/regex_presets.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/discuz_page.h"
#include "support/one_pass.h"
#include "text/codepage.h"

namespace qw {
namespace {

using test::LoopbackServer;
using test::Thread;

std::vector<Thread> Join(std::vector<Thread> a, const std::vector<Thread>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class DetectionTest : public test::StoresTest {
 protected:
  void SetUp() override {
    Project p;
    p.siteName = "forum";
    p.url = server_.Url(test::DiscuzListPath());
    p.gbk = Text("0");
    p.expression = RegexPresets()[3];
    projects_.Append(p);
  }
  void Serve(const std::vector<Thread>& sticky, const std::vector<Thread>& normal, int page = 1,
             bool hasNext = true) {
    server_.Answer(test::DiscuzListTarget(page),
                   LoopbackServer::Response(test::DiscuzListPage(sticky, normal, page, hasNext)));
  }
  // The titles (UTF-8) the round adds to PostList, top first.
  std::vector<std::string> Round() {
    const int before = posts_.ShownCount();
    test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_);
    std::vector<std::string> titles;
    for (int row = 0; row < posts_.ShownCount() - before; ++row)
      titles.push_back(Utf8(posts_.Shown()[static_cast<size_t>(row)].title));
    return titles;
  }
  std::vector<std::string> Titles(const std::vector<Thread>& threads) {
    std::vector<std::string> titles;
    for (const Thread& t : threads) titles.push_back(t.title);
    return titles;
  }
  void SetMarker(const std::string& titleUtf8) {
    Project p = *projects_.At(0);
    p.lastTitle = Gbk(titleUtf8);
    projects_.Replace(0, p);
  }

  const std::vector<Thread> sticky_ = test::CapturedStickyThreads();
  const std::vector<Thread> normal_ = test::CapturedNormalThreads();
  LoopbackServer server_;
  MonitorTimings timings_{.projectPauseMs = 0, .msPerSecond = 1};
};

TEST_F(DetectionTest, EveryThreadOnceThePinnedOnesIncludedAndTheNewestAsMarker) {
  ASSERT_EQ(sticky_.size(), 2u);
  ASSERT_EQ(normal_.size(), 18u);
  Serve(sticky_, normal_);
  // The first check learns the page, and says so, without reporting the threads on it.
  EXPECT_EQ(Round(), std::vector<std::string>{});
  EXPECT_NE(window_.StatusHistory(kStatusMessagePart)
                .rbegin()[1]
                .find(Gbk("第一次检查：记下了 20 个帖子，以后只报新帖")),
            Text::npos);
  EXPECT_EQ(Utf8(projects_.At(0)->lastTitle), normal_[0].title);  // never a pinned thread
  EXPECT_EQ(Round(), std::vector<std::string>{});

  const Thread posted{36, "刚发的新帖"};
  Serve(sticky_, Join({posted}, normal_));
  EXPECT_EQ(Round(), std::vector<std::string>{posted.title});
  EXPECT_EQ(Utf8(projects_.At(0)->lastTitle), posted.title);
  // Every new row carries the time it was found, zero-padded.
  const Text time = posts_.Shown()[0].time;
  ASSERT_EQ(time.size(), 14u) << time;
  EXPECT_EQ(time, projects_.At(0)->lastTime);
  EXPECT_EQ(time[2], '-');
  EXPECT_EQ(time.substr(5, 1) + time.substr(8, 1) + time.substr(11, 1), " ::");
}

// A thread moved into the board from another sorts by its last reply, among the old ones
// below the last title: it is new all the same, and reported once.
TEST_F(DetectionTest, AThreadMovedInBelowTheLastTitleIsReportedOnce) {
  Serve(sticky_, normal_);
  Round();
  const Thread moved{70, "从别的版块移来的帖子"};
  std::vector<Thread> withMoved = normal_;
  withMoved.insert(withMoved.begin() + 5, moved);
  withMoved.pop_back();
  Serve(sticky_, withMoved);
  EXPECT_EQ(Round(), std::vector<std::string>{moved.title});
  EXPECT_EQ(Utf8(projects_.At(0)->lastTitle), normal_[0].title);
  EXPECT_EQ(Round(), std::vector<std::string>{});
}

// The first check learns page 1 and says so; a step after it learns page 2 without a word:
// when threads on page 1 are deleted (spam often is), the old ones that slide up from page 2
// are not taken for new.
TEST_F(DetectionTest, OldThreadsSlidingUpFromPageTwoAreNotNew) {
  const std::vector<Thread> page2 = test::NumberedThreads(17, 5);  // 4 and 3 are pinned
  Serve(sticky_, normal_, 1);
  Serve({}, page2, 2, false);
  EXPECT_EQ(Round(), std::vector<std::string>{});
  EXPECT_NE(window_.StatusHistory(kStatusMessagePart).rbegin()[1].find(Gbk("记下了 20 个帖子")),
            Text::npos)
      << Utf8(window_.StatusHistory(kStatusMessagePart).rbegin()[1]);
  std::vector<Thread> after(normal_.begin() + 3, normal_.end());
  after.insert(after.end(), page2.begin(), page2.begin() + 3);
  Serve(sticky_, after, 1);
  EXPECT_EQ(Round(), std::vector<std::string>{});
  const Thread posted{36, "删帖之后的新帖"};
  Serve(sticky_, Join({posted}, after), 1);
  EXPECT_EQ(Round(), std::vector<std::string>{posted.title});
}

// Discuz writes into a thread's link the list page it stands on and, for a visitor without
// cookies, the session: the same thread seen with other ones is the same thread, known by its
// tid and shown with an address that opens it whatever the session.
TEST_F(DetectionTest, AThreadSeenWithAnotherSessionOrListPageIsOneThread) {
  auto serveWith = [&](const std::vector<Thread>& normal, const std::string& extra) {
    std::string page = test::DiscuzListPage(sticky_, normal);
    const std::string written = "extra=page%3D1";
    for (size_t at = page.find(written); at != std::string::npos;
         at = page.find(written, at + extra.size()))
      page.replace(at, written.size(), extra);
    server_.Answer(test::DiscuzListTarget(), LoopbackServer::Response(page));
  };
  serveWith(normal_, "extra=page%3D1");
  EXPECT_EQ(Round(), std::vector<std::string>{});
  const Thread posted{36, "刚发的新帖"};
  serveWith(Join({posted}, normal_), "extra=page%3D2&amp;sid=Ab12");
  EXPECT_EQ(Round(), std::vector<std::string>{posted.title});
  EXPECT_EQ(posts_.Shown()[0].address, server_.Url("/forum.php?mod=viewthread&tid=36"));
  for (const char* extra : {"extra=page%3D3&amp;page=2&amp;sid=Zz99", "extra=&amp;mobile=2"}) {
    SCOPED_TRACE(extra);
    serveWith(Join({posted}, normal_), extra);
    EXPECT_EQ(Round(), std::vector<std::string>{});
  }
}

TEST_F(DetectionTest, ALastTitleThatAlsoStandsInTheMarkupBlindsNothing) {
  Serve(sticky_, normal_);
  Round();
  // Titles that the page's markup holds too: an element, a word of a script type, the
  // separator's tooltip "查看更新". A cut of the page at the first place one of them stands
  // would leave no thread to see.
  Thread top{36, "新帖"};
  Serve(sticky_, Join({top}, normal_));
  Round();
  for (const char* marker : {"tbody", "x", "更新", "text/javascript"}) {
    SCOPED_TRACE(marker);
    SetMarker(marker);
    const Thread next{top.tid + 1, std::string("新帖 after ") + marker};
    Serve(sticky_, Join({next, top}, normal_));
    EXPECT_EQ(Round(), std::vector<std::string>{next.title});
    EXPECT_EQ(Utf8(projects_.At(0)->lastTitle), next.title);
    top = next;
  }
}

TEST_F(DetectionTest, ABurstLargerThanAPageIsFollowedToTheNextPage) {
  Serve(sticky_, normal_);
  Round();
  // 25 threads posted between two rounds: 18 fill page 1 under the pinned ones, 7 open page 2.
  const std::vector<Thread> burst = test::NumberedThreads(60, 36);
  const std::vector<Thread> page1(burst.begin(), burst.begin() + 18);
  const std::vector<Thread> page2 =
      Join(std::vector<Thread>(burst.begin() + 18, burst.end()),
           std::vector<Thread>(normal_.begin(), normal_.begin() + 11));
  Serve(sticky_, page1, 1);
  Serve({}, page2, 2);
  EXPECT_EQ(Round(), Titles(burst));
  EXPECT_EQ(Round(), std::vector<std::string>{});  // and only once
}

TEST_F(DetectionTest, AThreadPinnedSoonAfterItWasPostedIsReportedOnce) {
  Serve(sticky_, normal_);
  Round();
  // Posted and pinned between two rounds: it stands above the separator only.
  const Thread pinned{36, "置顶的新帖"};
  Serve(Join({pinned}, sticky_), normal_);
  EXPECT_EQ(Round(), std::vector<std::string>{pinned.title});
  EXPECT_EQ(Utf8(projects_.At(0)->lastTitle), normal_[0].title);
  EXPECT_EQ(Round(), std::vector<std::string>{});

  // Seen as an ordinary thread first, pinned later: nothing new either.
  const Thread posted{37, "先普通后置顶"};
  Serve(Join({pinned}, sticky_), Join({posted}, normal_));
  EXPECT_EQ(Round(), std::vector<std::string>{posted.title});
  Serve(Join({posted, pinned}, sticky_), normal_);
  EXPECT_EQ(Round(), std::vector<std::string>{});
}

TEST_F(DetectionTest, AReplyThatBumpsAnOldThreadReportsNothing) {
  Serve(sticky_, normal_);
  Round();
  // A reply to thread 20 moves it to the top of the list.
  std::vector<Thread> bumped = normal_;
  auto old =
      std::find_if(bumped.begin(), bumped.end(), [](const Thread& t) { return t.tid == 20; });
  ASSERT_NE(old, bumped.end());
  std::rotate(bumped.begin(), old, old + 1);
  Serve(sticky_, bumped);
  EXPECT_EQ(Round(), std::vector<std::string>{});
  // A new thread above it is still found.
  const Thread posted{36, "新帖"};
  Serve(sticky_, Join({posted}, bumped));
  EXPECT_EQ(Round(), std::vector<std::string>{posted.title});
}

TEST_F(DetectionTest, FivePagesAtMostAndTheStatusBarSaysPostsMayBeMissed) {
  Serve(sticky_, normal_);
  Round();
  // Every page full of new threads: the round stops after page 5 and says so.
  for (int page = 1; page <= 6; ++page)
    Serve({}, test::NumberedThreads(1000 - page * 20, 981 - page * 20), page);
  const size_t requestsBefore = server_.Requests().size();
  EXPECT_EQ(Round().size(), 100u);
  EXPECT_EQ(server_.Requests().size() - requestsBefore, 5u);
  const Text said = Gbk("“forum”的新帖超过 5 页，可能漏掉了一些帖子！");
  const Text status = window_.StatusHistory(kStatusMessagePart).rbegin()[1];
  EXPECT_NE(status.find(said), Text::npos) << Utf8(status);
  // The end of the pass keeps it, and the row says it until the project's next check.
  const Text end = window_.StatusText(kStatusMessagePart);
  EXPECT_NE(end.find(said), Text::npos) << Utf8(end);
  EXPECT_EQ(projects_.At(0)->problem.kind, PageTrouble::Kind::PageLimit);
  const Text cell = projectList_.Cell(0, kStatusColumn);
  EXPECT_EQ(cell.rfind(Gbk("新帖超过 5 页，可能漏掉了一些帖子！（"), 0), 0u) << Utf8(cell);
  EXPECT_EQ(projects_.At(0)->lastGood, window_.StatusText(kStatusTimePart)) << "a good fetch";

  EXPECT_EQ(Round(), std::vector<std::string>{});  // page 1 as it was: nothing new
  EXPECT_FALSE(projects_.At(0)->problem);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart).find(said), Text::npos);
}

// Keyword rules on the captured board: a new thread with a watched word is marked and in the
// round's announcement; one with an excluded word is listed, kept read, and neither announced
// nor POSTed; the rest as always.
TEST_F(DetectionTest, WatchedWordsAreMarkedAndExcludedOnesKeptQuiet) {
  Project p = *projects_.At(0);
  p.watchWords = Gbk("出售，iphone");
  p.excludeWords = Gbk("求购");
  projects_.Replace(0, p);
  projects_.watch.alert = AlertMode::Post;
  projects_.watch.postAddress = server_.Url("/in");
  server_.Answer("/in", LoopbackServer::Response("ok"));
  Serve(sticky_, normal_);
  EXPECT_EQ(Round(), std::vector<std::string>{});  // the first check learns the page
  const int unread = posts_.UnreadCount();

  const std::vector<Thread> posted = {
      {39, "求购 iPhone 15"}, {38, "出售 IPHONE 14 &amp; 配件"}, {37, "今天天气不错"}};
  Serve(sticky_, Join(posted, normal_));
  std::vector<Post> announced;
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_,
                              [&](const std::vector<Post>& found) { announced = found; });
  ASSERT_EQ(posts_.ShownCount(), 3);
  const bool watched[] = {false, true, false}, read[] = {true, false, false};
  for (int row = 0; row < 3; ++row) {
    const Post& post = posts_.Shown()[static_cast<size_t>(row)];
    SCOPED_TRACE(Utf8(post.title));
    EXPECT_EQ(Utf8(post.title), posted[static_cast<size_t>(row)].title);
    EXPECT_EQ(post.watched, watched[row]);
    EXPECT_EQ(post.read, read[row]);
    EXPECT_EQ(postList_.State(row).watched, watched[row]);
  }
  EXPECT_EQ(posts_.UnreadCount(), unread + 2);
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_TRUE(announced[0].watched);
  EXPECT_EQ(Utf8(announced[1].title), "今天天气不错");

  std::string body;
  for (const std::string& r : server_.Requests())
    if (r.rfind("POST /in ", 0) == 0) body = r.substr(r.find("\r\n\r\n") + 4);
  EXPECT_NE(body.find("IPHONE 14"), std::string::npos) << body;
  EXPECT_NE(body.find("今天天气不错"), std::string::npos) << body;
  EXPECT_EQ(body.find("求购"), std::string::npos) << body;
}

}  // namespace
}  // namespace qw
