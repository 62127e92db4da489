#include "monitor/extract_posts.h"

#include <gtest/gtest.h>

#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "text/codepage.h"
#include "text/page_text.h"
#include "web/charset.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using test::LoopbackServer;

constexpr const char* kAnchorKeyed =
    R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re";
constexpr const char* kSimple = R"re(<a href="(.*?)">(.*?)</a>)re";

TEST(WithInajax, AddsTheSuffixThatFitsTheQuery) {
  EXPECT_EQ(WithInajax("http://h/forum.php?mod=forumdisplay&fid=2"),
            "http://h/forum.php?mod=forumdisplay&fid=2&inajax=1");
  EXPECT_EQ(WithInajax("http://h/forum-2-1.html"), "http://h/forum-2-1.html?inajax=1");
  EXPECT_EQ(WithInajax(""), "?inajax=1");
}

// One project in the store and on ProjectList, a server for its list page, and rounds over
// it as monitoring runs them.
class ExtractPostsTest : public testing::Test {
 protected:
  void AddProject(const Text& site, const Text& url, const Text& expression, const Text& gbk = "1",
                  const Text& marker = "") {
    Project p;
    p.siteName = site;
    p.url = url;
    p.expression = expression;
    p.gbk = gbk;
    p.lastTitle = marker;
    projects_.Append(p);
  }
  void Round() { MonitorRound(window_, projects_, posts_, {}, kQuick); }
  // Old rows of PostList, as earlier rounds left them.
  void AddOldPost(const Text& title, const Text& site, const Text& address) {
    qw::Post old{.project = projects_.At(0)->url, .site = site, .title = title, .address = address};
    posts_.Add({old});
  }
  Text Post(int row, int column) { return window_.Cell(Control::PostList, row, column); }
  Text ProjectCell(int column) { return window_.Cell(Control::ProjectList, 0, column); }
  // The round's time stamp, which the status bar shows after each project.
  Text Stamp() { return window_.StatusText(kStatusTimePart); }
  Text Anchors(std::initializer_list<int> ids) {
    Text text = "<root>";
    for (int id : ids)
      text +=
          "<a href=\"t.php?tid=" + std::to_string(id) + "\">T" + std::to_string(id) + "</a>\r\n";
    return text + "</root>";
  }

  static constexpr MonitorTimings kQuick{
      .projectPauseMs = 0, .firstWaitPerProjectMs = 0, .msPerSecond = 1};
  MemoryWindow window_;
  ProjectStore projects_;
  PostStore posts_;
  ProjectListView projectList_{window_, projects_};
  PostListView postList_{window_, posts_};
  LoopbackServer server_;
};

TEST_F(ExtractPostsTest, RealGbkListGivesEveryThreadWithThePinnedOnesMarked) {
  server_.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_gbk.html")));
  Text url = server_.Url("/forum.php?mod=forumdisplay&fid=2");
  AddProject(Gbk("测试论坛"), url, kAnchorKeyed);
  PageWork work = ExtractPosts(PageUse::Monitoring, *projects_.At(0));
  ASSERT_EQ(work.posts.size(), 20u);
  const int tids[] = {4, 3, 35, 34};
  for (int i = 0; i < 20; ++i) {
    const int tid = i < 4 ? tids[i] : 35 - (i - 2);
    EXPECT_EQ(work.posts[i].sticky, i < 2) << i;
    EXPECT_EQ(work.posts[i].address, server_.Url("/forum.php?mod=viewthread&amp;tid=" +
                                                 std::to_string(tid) + "&amp;extra=page%3D1"))
        << i;
  }
  EXPECT_EQ(work.nextPage, server_.Url("/forum.php?mod=forumdisplay&fid=2&page=2"));
  EXPECT_TRUE(PageIsFull(work));
  EXPECT_EQ(NextPageAddress(work, *projects_.At(0), 2),
            server_.Url("/forum.php?mod=forumdisplay&fid=2&page=2&inajax=1"));

  Round();
  ASSERT_EQ(window_.RowCount(Control::PostList), 20);
  ASSERT_NE(Stamp(), "");
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(Post(row, kPostSiteColumn), Gbk("测试论坛"));
    EXPECT_EQ(Post(row, kPostAddressColumn), work.posts[row].address) << row;
    EXPECT_EQ(Post(row, kPostTimeColumn), Stamp()) << row;
  }
  Text title35 = Gbk("回访测试 new thread after first visit #034744");
  EXPECT_EQ(Post(2, kPostTitleColumn), title35);
  EXPECT_EQ(Post(3, kPostTitleColumn),
            Gbk("Q&amp;A: &quot;double&quot; &amp; 'single' quotes, &lt;b&gt;tags&lt;/b&gt; "
                "&amp; 中文 混排"));
  // The marker is the newest thread in date order, not a pinned one.
  EXPECT_EQ(projects_.At(0)->lastTitle, title35);
  EXPECT_EQ(projects_.At(0)->lastTime, Stamp());
  EXPECT_EQ(ProjectCell(kLastTitleColumn), title35);
  EXPECT_EQ(ProjectCell(kLastTimeColumn), Stamp());
  Text shown = window_.GetText(Control::PageTextView);
  EXPECT_EQ(shown.substr(0, shown.find("\r\n")), url + "&inajax=1");

  // The same page again: nothing new, the marker's time stays.
  const Text firstStamp = Stamp();
  Round();
  EXPECT_EQ(window_.RowCount(Control::PostList), 20);
  EXPECT_EQ(projects_.At(0)->lastTime, firstStamp);
}

TEST_F(ExtractPostsTest, Utf8ListIsDecodedOnlyWhenTheFlagSaysZero) {
  server_.Answer("/f?fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_utf8.html")));
  Text title34 = Gbk(
      "Q&amp;A: &quot;double&quot; &amp; 'single' quotes, &lt;b&gt;tags&lt;/b&gt; &amp; 中文 混排");
  for (const char* flag : {"0", "1", "gbk", ""}) {
    Project p;
    p.url = server_.Url("/f?fid=2");
    p.expression = kAnchorKeyed;
    p.gbk = flag;
    PageWork work = ExtractPosts(PageUse::Monitoring, p);
    ASSERT_EQ(work.posts.size(), 20u) << flag;
    EXPECT_EQ(work.posts[3].title == title34, Text(flag) == "0") << flag;
  }
}

// A UTF-8 forum's title with characters GBK lacks keeps them as references: in the list,
// as the project's marker, and in the next round's comparison, which then finds nothing new.
TEST_F(ExtractPostsTest, AUtf8TitleKeepsTheCharactersGbkLacksAsReferences) {
  Bytes page = test::ReadFixture("forumdisplay_inajax_utf8.html");
  const Bytes typed = "new thread after first visit #034741";
  const size_t at = page.find(typed);
  ASSERT_NE(at, Bytes::npos);
  page.replace(at, typed.size(), "😀 한국어 #034741");
  server_.Answer("/f?fid=2&inajax=1", LoopbackServer::Response(page));
  AddProject("S", server_.Url("/f?fid=2"), kAnchorKeyed, "0");

  Round();
  ASSERT_EQ(window_.RowCount(Control::PostList), 20);
  const Text title = Gbk("回访测试 ") + "&#128512; &#54620;&#44397;&#50612; #034741";
  EXPECT_EQ(Post(2, kPostTitleColumn), title);
  EXPECT_EQ(projects_.At(0)->lastTitle, title);
  EXPECT_EQ(ProjectCell(kLastTitleColumn), title);
  EXPECT_EQ(PageTextToUtf8(title), "回访测试 😀 한국어 #034741");

  Round();
  EXPECT_EQ(window_.RowCount(Control::PostList), 20);
  EXPECT_EQ(projects_.At(0)->lastTitle, title);
}

TEST_F(ExtractPostsTest, AZeroByteInAPageHidesNothingAfterIt) {
  Text page = Anchors({1, 2, 3});
  page.insert(page.find("T1") + 1, 1, '\0');
  server_.Answer("/l?inajax=1", LoopbackServer::Response(page));
  AddProject("S", server_.Url("/l"), kSimple);
  PageWork work = ExtractPosts(PageUse::Monitoring, *projects_.At(0));
  ASSERT_EQ(work.posts.size(), 3u);
  EXPECT_EQ(work.posts[0].title, "T 1");
  EXPECT_EQ(work.posts[2].title, "T3");
}

TEST_F(ExtractPostsTest, AHugeCaptureIsSkippedAndSaid) {
  Text page = "<root>";
  page += "<a href=\"" + std::string(1 << 20, 'x') + "\">huge address</a>";
  page += "<a href=\"t.php?tid=2\">" + std::string(5000, 'y') + "</a>";
  page += "<a href=\"t.php?tid=3\">" + std::string(kMaxCaptureBytes, 'z') + "</a>";
  page += "<a href=\"t.php?tid=4\">T4</a></root>";
  server_.Answer("/l?inajax=1", LoopbackServer::Response(page));
  AddProject("S", server_.Url("/l"), kSimple);
  PageWork work = ExtractPosts(PageUse::Monitoring, *projects_.At(0));
  ASSERT_EQ(work.posts.size(), 2u);  // a title of exactly the bound is kept
  EXPECT_EQ(work.posts[1].title, "T4");
  EXPECT_NE(work.problem.find(Gbk("已跳过 2 处")), Text::npos) << Utf8(work.problem);
}

TEST_F(ExtractPostsTest, AKnownFirstPostStillGivesTheProjectItsOwnMarker) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2, 3, 4, 5})));
  AddProject("S", server_.Url("/l"), kSimple);
  Project p = *projects_.At(0);
  p.lastTime = "old time";
  projects_.Replace(0, p);
  // Known from rows that have since been trimmed away.
  AddOldPost("gone", "S", server_.Url("/t.php?tid=1"));
  AddOldPost("gone", "S", server_.Url("/t.php?tid=5"));
  AddOldPost("another forum's post", "Q", "elsewhere");
  posts_.Trim(1);
  Round();
  ASSERT_EQ(window_.RowCount(Control::PostList), 4);
  EXPECT_EQ(Post(0, kPostTitleColumn), "T2");
  EXPECT_EQ(Post(2, kPostTitleColumn), "T4");
  EXPECT_EQ(projects_.At(0)->lastTitle, "T1");
  EXPECT_EQ(projects_.At(0)->lastTime, "old time");
  EXPECT_EQ(ProjectCell(kLastTimeColumn), "old time");
}

TEST_F(ExtractPostsTest, AFailedFetchAddsNothingAndKeepsTheMarker) {
  Text url = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/l";
  AddProject("S", url, kSimple, "1", "marker");
  Round();
  EXPECT_EQ(window_.RowCount(Control::PostList), 0);
  EXPECT_EQ(projects_.At(0)->lastTitle, "marker");
  EXPECT_EQ(ProjectCell(kLastTitleColumn), "marker");
  EXPECT_EQ(window_.GetText(Control::PageTextView), url + "?inajax=1\r\n");
}

TEST_F(ExtractPostsTest, AnErrorPageOrABodyCutShortIsNoPage) {
  const Text anchors = Anchors({1, 2});
  struct Case {
    const char* name;
    std::string raw;  // the whole response
    FetchFailure failure;
    long status;
  } cases[] = {
      {"404", LoopbackServer::Response(anchors, {}, "404 Not Found"), FetchFailure::None, 404},
      {"500", LoopbackServer::Response(anchors, {}, "500 Internal Server Error"),
       FetchFailure::None, 500},
      {"cut short",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(anchors.size() + 100) +
           "\r\nConnection: close\r\n\r\n" + anchors,
       FetchFailure::Incomplete, 200},
  };
  AddProject("S", server_.Url("/l"), kSimple, "1", "marker");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Answer("/l?inajax=1", c.raw);
    PageWork work = ExtractPosts(PageUse::Monitoring, *projects_.At(0));
    EXPECT_FALSE(work.fetched);
    EXPECT_TRUE(work.posts.empty());
    EXPECT_EQ(work.failure, c.failure);
    EXPECT_EQ(work.httpStatus, c.status);
    Round();
    EXPECT_EQ(posts_.ShownCount(), 0);
    EXPECT_EQ(projects_.At(0)->lastTitle, "marker");
  }
}

TEST_F(ExtractPostsTest, ABrokenExpressionIsReportedWithTheProject) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2})));
  AddProject(Gbk("论坛甲"), server_.Url("/l"), "(unclosed");
  PageWork work = ExtractPosts(PageUse::Monitoring, *projects_.At(0));
  EXPECT_TRUE(work.posts.empty());
  EXPECT_NE(work.problem, "");
  test::RecordingWindow window;
  posts_.RemoveListener(&postList_);  // the other window shows nothing of this round's
  projects_.SetListener(nullptr);
  MonitorRound(window, projects_, posts_, {}, kQuick);
  EXPECT_EQ(posts_.ShownCount(), 0);
  std::vector<Text> statuses = window.StatusHistory(kStatusMessagePart);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_NE(statuses[0].find(Gbk("论坛甲")), Text::npos);
  EXPECT_NE(statuses[0].find(work.problem), Text::npos);
}

TEST_F(ExtractPostsTest, ATrialSearchesTheWholePageAndKeepsAddressesAsFound) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(
                                    "<a href=\"1\">A</a><a href=\"2\">B</a><a href=\"3\">C</a>"));
  Project p;
  p.url = server_.Url("/l");
  p.expression = kSimple;
  PageWork work = ExtractPosts(PageUse::Trial, p);
  ASSERT_EQ(work.posts.size(), 3u);
  EXPECT_EQ(work.posts[2].title, "C");
  EXPECT_EQ(work.posts[2].address, "3");
  EXPECT_EQ(work.pageView, server_.Url("/l") +
                               "?inajax=1\r\n<a href=\"1\">A</a>"
                               "<a href=\"2\">B</a><a href=\"3\">C</a>");
}

}  // namespace
}  // namespace qw
