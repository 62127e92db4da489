#include "monitor/extract_posts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

#include "discuz/regex_presets.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "support/one_pass.h"
#include "text/codepage.h"
#include "text/page_text.h"
#include "web/charset.h"
#include "web/http_exchange.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using test::LoopbackServer;

constexpr const char* kAnchorKeyed =
    R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re";
constexpr const char* kSimple = R"re(<a href="(.*?)">(.*?)</a>)re";

// One project in the store and on ProjectList, a server for its list page, and rounds over
// it as monitoring runs them.
class ListPageTest : public testing::Test {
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
    test::CheckedBefore(projects_, posts_);
  }
  void Round() { test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, kQuick); }
  // Old rows of PostList, as earlier rounds left them.
  void AddOldPost(const Text& title, const Text& site, const Text& address) {
    qw::Post old{.project = projects_.At(0)->id, .site = site, .title = title, .address = address};
    posts_.Add({old});
  }
  Text Post(int row, int column) { return postList_.Cell(row, column); }
  Text ProjectCell(int column) { return projectList_.Cell(0, column); }
  // The round's time stamp, which the status bar shows after each project.
  Text Stamp() { return window_.StatusText(kStatusTimePart); }
  Text Anchors(std::initializer_list<int> ids) {
    Text text = "<root>";
    for (int id : ids)
      text +=
          "<a href=\"t.php?tid=" + std::to_string(id) + "\">T" + std::to_string(id) + "</a>\r\n";
    return text + "</root>";
  }

  static constexpr MonitorTimings kQuick{.projectPauseMs = 0, .msPerSecond = 1};
  MemoryWindow window_;
  ProjectStore projects_;
  PostStore posts_;
  Fetcher fetcher_;
  ProjectListSource projectList_{projects_};
  PostListSource postList_{posts_};
  LoopbackServer server_;
};

TEST_F(ListPageTest, RealGbkListGivesEveryThreadWithThePinnedOnesMarked) {
  server_.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_gbk.html")));
  Text url = server_.Url("/forum.php?mod=forumdisplay&fid=2");
  AddProject(Gbk("测试论坛"), url, kAnchorKeyed);
  PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, *projects_.At(0));
  ASSERT_EQ(work.posts.size(), 20u);
  const int tids[] = {4, 3, 35, 34};
  for (int i = 0; i < 20; ++i) {
    const int tid = i < 4 ? tids[i] : 35 - (i - 2);
    EXPECT_EQ(work.posts[i].sticky, i < 2) << i;
    // The thread's key: the page's link less its list page (extra=page%3D1).
    EXPECT_EQ(work.posts[i].address,
              server_.Url("/forum.php?mod=viewthread&tid=" + std::to_string(tid)))
        << i;
  }
  EXPECT_EQ(work.nextPage, server_.Url("/forum.php?mod=forumdisplay&fid=2&page=2"));
  EXPECT_TRUE(PageIsFull(work, *projects_.At(0)));
  EXPECT_EQ(NextPageAddress(work, *projects_.At(0), 2),
            server_.Url("/forum.php?mod=forumdisplay&fid=2&page=2&inajax=1"));

  Round();
  ASSERT_EQ(postList_.RowCount(), 20);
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
  EXPECT_EQ(postList_.RowCount(), 20);
  EXPECT_EQ(projects_.At(0)->lastTime, firstStamp);
}

TEST_F(ListPageTest, Utf8ListIsDecodedOnlyWhenTheFlagSaysZero) {
  // Without its XML declaration, which would otherwise name the charset.
  std::string page = test::ReadFixture("forumdisplay_inajax_utf8.html");
  ASSERT_EQ(page.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
  page.erase(0, page.find("?>") + 2);
  server_.Answer("/f?fid=2&inajax=1", LoopbackServer::Response(page));
  Text title34 = Gbk(
      "Q&amp;A: &quot;double&quot; &amp; 'single' quotes, &lt;b&gt;tags&lt;/b&gt; &amp; 中文 混排");
  for (const char* flag : {"0", "1", "gbk", ""}) {
    Project p;
    p.url = server_.Url("/f?fid=2");
    p.expression = kAnchorKeyed;
    p.gbk = flag;
    PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, p);
    ASSERT_EQ(work.posts.size(), 20u) << flag;
    EXPECT_EQ(work.posts[3].title == title34, Text(flag) == "0") << flag;
  }
}

// A UTF-8 forum's title with characters GBK lacks keeps them as references: in the list,
// as the project's marker, and in the next round's comparison, which then finds nothing new.
TEST_F(ListPageTest, AUtf8TitleKeepsTheCharactersGbkLacksAsReferences) {
  Bytes page = test::ReadFixture("forumdisplay_inajax_utf8.html");
  const Bytes typed = "new thread after first visit #034741";
  const size_t at = page.find(typed);
  ASSERT_NE(at, Bytes::npos);
  page.replace(at, typed.size(), "😀 한국어 #034741");
  server_.Answer("/f?fid=2&inajax=1", LoopbackServer::Response(page));
  AddProject("S", server_.Url("/f?fid=2"), kAnchorKeyed, "0");

  Round();
  ASSERT_EQ(postList_.RowCount(), 20);
  const Text title = Gbk("回访测试 ") + "&#128512; &#54620;&#44397;&#50612; #034741";
  EXPECT_EQ(Post(2, kPostTitleColumn), title);
  EXPECT_EQ(projects_.At(0)->lastTitle, title);
  EXPECT_EQ(ProjectCell(kLastTitleColumn), title);
  EXPECT_EQ(PageTextToUtf8(title), "回访测试 😀 한국어 #034741");

  Round();
  EXPECT_EQ(postList_.RowCount(), 20);
  EXPECT_EQ(projects_.At(0)->lastTitle, title);
}

TEST_F(ListPageTest, AZeroByteInAPageHidesNothingAfterIt) {
  Text page = Anchors({1, 2, 3});
  page.insert(page.find("T1") + 1, 1, '\0');
  server_.Answer("/l?inajax=1", LoopbackServer::Response(page));
  AddProject("S", server_.Url("/l"), kSimple);
  PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, *projects_.At(0));
  ASSERT_EQ(work.posts.size(), 3u);
  EXPECT_EQ(work.posts[0].title, "T 1");
  EXPECT_EQ(work.posts[2].title, "T3");
}

TEST_F(ListPageTest, AHugeCaptureIsSkippedAndSaid) {
  Text page = "<root>";
  page += "<a href=\"" + std::string(1 << 20, 'x') + "\">huge address</a>";
  page += "<a href=\"t.php?tid=2\">" + std::string(5000, 'y') + "</a>";
  page += "<a href=\"t.php?tid=3\">" + std::string(kMaxCaptureBytes, 'z') + "</a>";
  page += "<a href=\"t.php?tid=4\">T4</a></root>";
  server_.Answer("/l?inajax=1", LoopbackServer::Response(page));
  AddProject("S", server_.Url("/l"), kSimple);
  PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, *projects_.At(0));
  ASSERT_EQ(work.posts.size(), 2u);  // a title of exactly the bound is kept
  EXPECT_EQ(work.posts[1].title, "T4");
  EXPECT_NE(work.problem.find(Gbk("已跳过 2 处")), Text::npos) << Utf8(work.problem);
}

TEST_F(ListPageTest, AKnownFirstPostStillGivesTheProjectItsOwnMarker) {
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
  ASSERT_EQ(postList_.RowCount(), 4);
  EXPECT_EQ(Post(0, kPostTitleColumn), "T2");
  EXPECT_EQ(Post(2, kPostTitleColumn), "T4");
  EXPECT_EQ(projects_.At(0)->lastTitle, "T1");
  EXPECT_EQ(projects_.At(0)->lastTime, "old time");
  EXPECT_EQ(ProjectCell(kLastTimeColumn), "old time");
}

TEST_F(ListPageTest, AFailedFetchAddsNothingAndKeepsTheMarker) {
  Text url = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/l";
  AddProject("S", url, kSimple, "1", "marker");
  Round();
  EXPECT_EQ(postList_.RowCount(), 0);
  EXPECT_EQ(projects_.At(0)->lastTitle, "marker");
  EXPECT_EQ(ProjectCell(kLastTitleColumn), "marker");
  EXPECT_EQ(window_.GetText(Control::PageTextView), url + "?inajax=1\r\n");
}

TEST_F(ListPageTest, AnErrorPageOrABodyCutShortIsNoPage) {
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
    PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, *projects_.At(0));
    EXPECT_FALSE(work.fetched);
    EXPECT_TRUE(work.posts.empty());
    EXPECT_EQ(work.failure, c.failure);
    EXPECT_EQ(work.httpStatus, c.status);
    Round();
    EXPECT_EQ(posts_.ShownCount(), 0);
    EXPECT_EQ(projects_.At(0)->lastTitle, "marker");
  }
}

TEST_F(ListPageTest, ABrokenExpressionIsReportedWithTheProject) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2})));
  AddProject(Gbk("论坛甲"), server_.Url("/l"), "(unclosed");
  PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, *projects_.At(0));
  EXPECT_TRUE(work.posts.empty());
  EXPECT_NE(work.problem, "");
  test::RecordingWindow window;
  posts_.RemoveListener(&postList_);  // the other window shows nothing of this round's
  projects_.SetListener(nullptr);
  test::CheckEveryProjectOnce(window, projects_, posts_, fetcher_, {}, kQuick);
  EXPECT_EQ(posts_.ShownCount(), 0);
  std::vector<Text> statuses = window.StatusHistory(kStatusMessagePart);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_NE(statuses[0].find(Gbk("论坛甲")), Text::npos);
  EXPECT_NE(statuses[0].find(work.problem), Text::npos);
}

TEST_F(ListPageTest, ATrialSearchesTheWholePageAndKeepsAddressesAsFound) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(
                                    "<a href=\"1\">A</a><a href=\"2\">B</a><a href=\"3\">C</a>"));
  Project p;
  p.url = server_.Url("/l");
  p.expression = kSimple;
  PageWork work = FetchFirstListPage(fetcher_, PageUse::Trial, p);
  ASSERT_EQ(work.posts.size(), 3u);
  EXPECT_EQ(work.posts[2].title, "C");
  EXPECT_EQ(work.posts[2].address, "3");
  EXPECT_EQ(work.pageView, server_.Url("/l") +
                               "?inajax=1\r\n<a href=\"1\">A</a>"
                               "<a href=\"2\">B</a><a href=\"3\">C</a>");
}

// Unix seconds of a time in China, where the captured forums are.
std::int64_t ChinaTime(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
  const std::chrono::sys_days date{std::chrono::year(year) / month / day};
  return date.time_since_epoch().count() * 86400 + (hour - 8) * 3600 + minute * 60;
}

// The captured lists give every thread its author and posting time, whichever expression
// matched it: today's preset, or the oldest one, whose match begins after the title of the
// row above. Page 1 holds pinned 4 and 3, then 35 down to 18: 35 to 23 posted minutes before
// the capture, the older ones moved back in time by whole days (the fixtures' README).
TEST(SearchListPage, EveryCapturedRowGivesItsAuthorAndPostingTime) {
  const std::pair<int, std::int64_t> older[] = {
      {22, ChinaTime(2026, 12, 9, 10, 47)}, {21, ChinaTime(2026, 12, 7)},
      {20, ChinaTime(2026, 12, 5)},         {19, ChinaTime(2026, 12, 3)},
      {18, ChinaTime(2026, 12, 1)},         {4, ChinaTime(2026, 11, 3)},
      {3, ChinaTime(2026, 11, 1)}};
  const char* const expressions[] = {kAnchorKeyed, RegexPresets()[0]};
  for (const char* name :
       {"forumdisplay_inajax_utf8", "forumdisplay_utf8", "forumdisplay_inajax_gbk",
        "forumdisplay_gbk", "forumdisplay_inajax_returning_utf8",
        "forumdisplay_inajax_returning_gbk"}) {
    const std::string page = test::ReadFixture(std::string(name) + ".html");
    const std::string headers = test::ReadFixture(std::string(name) + ".headers.txt");
    const std::int64_t fetched = AnswerDate(headers);
    ASSERT_GT(fetched, ChinaTime(2026, 12, 11, 11, 47)) << name;
    for (const char* expression : expressions) {
      SCOPED_TRACE(std::string(name) + ", " + expression);
      Project p;
      p.expression = expression;
      const PageWork work = SearchListPage(
          PageUse::Monitoring, p, "http://127.0.0.1:8081/forum.php?fid=2", page, true, headers);
      ASSERT_EQ(work.posts.size(), 20u);
      for (size_t i = 0; i < work.posts.size(); ++i) {
        const FoundPost& post = work.posts[i];
        const int tid = i < 2 ? 4 - static_cast<int>(i) : 35 - static_cast<int>(i - 2);
        EXPECT_EQ(post.author, "admin") << tid;
        if (tid >= 23) {
          EXPECT_LE(post.posted, fetched) << tid;
          EXPECT_GE(post.posted, fetched - 11 * 60) << tid;
        } else {
          const auto known = std::find_if(std::begin(older), std::end(older),
                                          [&](const auto& row) { return row.first == tid; });
          ASSERT_NE(known, std::end(older)) << tid;
          EXPECT_EQ(post.posted, known->second) << tid;
        }
        // Below the pinned ones the list is in the order of posting.
        if (i > 2) {
          EXPECT_LE(post.posted, work.posts[i - 1].posted) << tid;
        }
      }
    }
  }
  // The guide's list of new threads, with the board's name before the author's cell.
  for (const char* name : {"guide_newthread_inajax_utf8", "guide_newthread_gbk"}) {
    SCOPED_TRACE(name);
    Project p;
    p.expression = RegexPresets()[2];
    const PageWork work = SearchListPage(PageUse::Monitoring, p, "http://127.0.0.1:8081/forum.php",
                                         test::ReadFixture(std::string(name) + ".html"), true,
                                         test::ReadFixture(std::string(name) + ".headers.txt"));
    ASSERT_GE(work.posts.size(), 31u);
    for (size_t i = 0; i < work.posts.size(); ++i) {
      EXPECT_EQ(work.posts[i].author, "admin") << i;
      EXPECT_GE(work.posts[i].posted, ChinaTime(2026, 10, 28)) << i;  // 44 days before
      if (i > 0) {
        EXPECT_LE(work.posts[i].posted, work.posts[i - 1].posted) << i;
      }
    }
    EXPECT_GE(work.posts[0].posted, ChinaTime(2026, 12, 11)) << "today";
  }
}

// The threads on the project's list at its last check are known: their rows are not read
// again, and every other thread, above, among or below them, still gets what its row says.
TEST(SearchListPage, OnlyTheThreadsNotListedAtTheLastCheckHaveTheirRowsRead) {
  const std::string page = test::ReadFixture("forumdisplay_inajax_gbk.html");
  const std::string headers = test::ReadFixture("forumdisplay_inajax_gbk.headers.txt");
  Project p;
  p.expression = kAnchorKeyed;
  const Text address = "http://127.0.0.1:8081/forum.php?fid=2";
  const PageWork whole = SearchListPage(PageUse::Monitoring, p, address, page, true, headers);
  ASSERT_EQ(whole.posts.size(), 20u);
  // The first pinned one, one in the middle and the last are new; the rest were listed.
  const std::set<size_t> fresh = {0, 9, 19};
  std::vector<Text> listed;
  for (size_t i = 0; i < whole.posts.size(); ++i)
    if (!fresh.contains(i)) listed.push_back(whole.posts[i].address);
  const PageWork work =
      SearchListPage(PageUse::Monitoring, p, address, page, true, headers, &listed);
  ASSERT_EQ(work.posts.size(), 20u);
  for (size_t i = 0; i < work.posts.size(); ++i) {
    SCOPED_TRACE(i);
    const FoundPost& post = work.posts[i];
    EXPECT_EQ(post.address, whole.posts[i].address);
    EXPECT_EQ(post.title, whole.posts[i].title);
    EXPECT_EQ(post.sticky, whole.posts[i].sticky);
    if (fresh.contains(i)) {
      EXPECT_EQ(post.author, "admin");
      EXPECT_EQ(post.posted, whole.posts[i].posted);
      EXPECT_GT(post.posted, 0);
    } else {
      EXPECT_EQ(post.author, "");
      EXPECT_EQ(post.posted, 0);
    }
  }
}

// Monitoring keeps what the rows said with the posts it finds; a page that is no forum's list
// says nothing of them, nor does a trial ask.
TEST_F(ListPageTest, TheFoundPostsKeepTheirAuthorsAndPostingTimes) {
  server_.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_gbk.html"),
                                          "Date: Fri, 11 Dec 2026 03:47:45 GMT\r\n"));
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2})));
  AddProject("S", server_.Url("/forum.php?mod=forumdisplay&fid=2"), kAnchorKeyed);
  AddProject("Q", server_.Url("/l"), kSimple);
  Round();
  ASSERT_EQ(posts_.ShownCount(), 22);
  std::vector<qw::Post> list, plain;
  for (const qw::Post& post : posts_.Shown())
    (post.project == projects_.At(0)->id ? list : plain).push_back(post);
  ASSERT_EQ(list.size(), 20u);
  for (const qw::Post& post : plain) {
    EXPECT_EQ(post.author, "") << post.title;
    EXPECT_EQ(post.posted, 0) << post.title;
  }
  ASSERT_EQ(list[2].title, Gbk("回访测试 new thread after first visit #034744"));
  EXPECT_EQ(list[2].author, "admin");
  // "1 秒前" on the page, served at 11:47:45 in China.
  EXPECT_EQ(list[2].posted, ChinaTime(2026, 12, 11, 11, 47) + 44);
  EXPECT_EQ(list[19].posted, ChinaTime(2026, 12, 1));

  Project trial = *projects_.At(0);
  const PageWork tried = FetchFirstListPage(fetcher_, PageUse::Trial, trial);
  ASSERT_EQ(tried.posts.size(), 20u);
  EXPECT_EQ(tried.posts[2].author, "");
  EXPECT_EQ(tried.posts[2].posted, 0);
}

// Where a page names its charset, and how.
enum class Declared { Header, XmlDeclaration, MetaHttpEquiv, MetaCharset, None };

// The page as the server sends it: a thread whose title holds Chinese, in the page's charset,
// declared (or not) in one place.
std::string DeclaringPage(PageCharset charset, Declared where, const std::string& name) {
  const Text title = Gbk("新帖 测试");
  const std::string titleBytes = charset == PageCharset::Utf8 ? Utf8(title) : title;
  const std::string anchor = "<a href=\"t.php?tid=1\">" + titleBytes + "</a>";
  switch (where) {
    case Declared::Header:
      return LoopbackServer::Response(anchor, "Content-Type: text/html; charset=" + name + "\r\n");
    case Declared::XmlDeclaration:
      return LoopbackServer::Response("<?xml version=\"1.0\" encoding=\"" + name +
                                      "\"?>\r\n<root><![CDATA[" + anchor + "]]></root>");
    case Declared::MetaHttpEquiv:
      return LoopbackServer::Response(
          "<html><head><META http-equiv=\"Content-Type\" content=\"text/html; charset=" + name +
          "\" /></head><body>" + anchor + "</body></html>");
    case Declared::MetaCharset:
      return LoopbackServer::Response("<html><head><meta charset=\"" + name + "\"></head><body>" +
                                      anchor + "</body></html>");
    case Declared::None: break;
  }
  return LoopbackServer::Response(anchor, "Content-Type: text/html\r\n");
}

TEST_F(ListPageTest, APageIsReadInTheCharsetItDeclaresWhateverTheGbkTickSays) {
  struct Case {
    const char* what;
    PageCharset charset;
    Declared where;
    const char* name;
  };
  const Case cases[] = {
      {"GBK, header", PageCharset::Gbk, Declared::Header, "GB2312"},
      {"GBK, XML declaration", PageCharset::Gbk, Declared::XmlDeclaration, "gbk"},
      {"GBK, meta http-equiv", PageCharset::Gbk, Declared::MetaHttpEquiv, "gbk"},
      {"GBK, meta charset", PageCharset::Gbk, Declared::MetaCharset, "GB18030"},
      {"GBK, none", PageCharset::Gbk, Declared::None, ""},
      {"UTF-8, header", PageCharset::Utf8, Declared::Header, "UTF-8"},
      {"UTF-8, XML declaration", PageCharset::Utf8, Declared::XmlDeclaration, "utf-8"},
      {"UTF-8, meta http-equiv", PageCharset::Utf8, Declared::MetaHttpEquiv, "utf-8"},
      {"UTF-8, meta charset", PageCharset::Utf8, Declared::MetaCharset, "utf8"},
      {"UTF-8, none", PageCharset::Utf8, Declared::None, ""},
  };
  int target = 0;
  for (const Case& c : cases) {
    for (const bool ticked : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (ticked ? ", gbk编码 ticked" : ", not ticked"));
      const std::string path = "/c" + std::to_string(++target);
      server_.Answer(path + "?inajax=1", DeclaringPage(c.charset, c.where, c.name));
      Project p;
      p.url = server_.Url(path);
      p.expression = kSimple;
      p.gbk = Text(ticked ? "1" : "0");
      const PageWork work = FetchFirstListPage(fetcher_, PageUse::Monitoring, p);
      ASSERT_EQ(work.posts.size(), 1u);
      const bool declared = c.where != Declared::None;
      const bool tickFits = ticked == (c.charset == PageCharset::Gbk);
      EXPECT_EQ(work.posts[0].title == Gbk("新帖 测试"), declared || tickFits);
      EXPECT_EQ(work.charsetOverride, declared && !tickFits ? c.charset : PageCharset::Undeclared);
      EXPECT_EQ(CharsetOverrideNote(work.charsetOverride).empty(), !declared || tickFits);
    }
  }
  Project p;
  p.gbk = Text("1");
  PageWork utf8 = SearchListPage(PageUse::Monitoring, p, "http://h/", "<a>", true,
                                 "Content-Type: text/html; charset=utf-8\r\n");
  EXPECT_EQ(Utf8(CharsetOverrideNote(utf8.charsetOverride)),
            "页面声明为 UTF-8 编码，已按声明读取，未按“gbk编码”的勾选！");
}

// However many of a project's pages declare their own charset, its status says so once.
TEST_F(ListPageTest, ARoundSaysTheOverrideOncePerProjectWithItsStatus) {
  test::RecordingWindow window;
  ProjectStore projects;
  PostStore posts;
  ProjectListSource projectList{projects};
  PostListSource postList{posts};
  const std::string utf8Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root><![CDATA[";
  // Page 1 is all new and points to page 2, where the last title seen is.
  server_.Answer("/l?inajax=1",
                 LoopbackServer::Response(utf8Head + "<a href=\"t.php?tid=3\">" + Utf8(Gbk("三")) +
                                          "</a><a href=\"/l?page=2\" class=\"nxt\">next</a>]]>"));
  server_.Answer("/l?page=2&inajax=1",
                 LoopbackServer::Response(utf8Head + "<a href=\"t.php?tid=2\">" + Utf8(Gbk("二")) +
                                          "</a><a href=\"t.php?tid=1\">old</a>]]>"));
  Project p;
  p.siteName = Gbk("论坛");
  p.url = server_.Url("/l");
  p.expression = R"re(<a href="(t\.php.*?)">(.*?)</a>)re";
  p.gbk = Text("1");
  p.lastTitle = "old";
  projects.Append(p);
  test::CheckedBefore(projects, posts, {server_.Url("/t.php?tid=1")});
  test::CheckEveryProjectOnce(window, projects, posts, fetcher_, {}, kQuick);
  ASSERT_EQ(server_.Requests().size(), 2u);
  ASSERT_EQ(posts.ShownCount(), 2);
  EXPECT_EQ(posts.Shown()[0].title, Gbk("三"));
  EXPECT_EQ(posts.Shown()[1].title, Gbk("二"));

  const Text note = Gbk(" 项目“论坛”的页面声明为 UTF-8 编码，已按声明读取，未按“gbk编码”的勾选！");
  int statuses = 0, notes = 0;
  for (const Text& status : window.StatusHistory(kStatusMessagePart)) {
    if (status.find(Gbk("本轮进度：")) == 0) ++statuses;
    for (size_t at = status.find(note); at != Text::npos; at = status.find(note, at + 1)) ++notes;
  }
  EXPECT_EQ(statuses, 1);
  EXPECT_EQ(notes, 1);
}

// A project's cookie is its forum's: a request for a page of another host goes without it,
// one for the same host over https carries it.
TEST_F(ListPageTest, TheProjectsCookieGoesToItsOwnHostOnly) {
  LoopbackServer other(LoopbackServer::Mode::Plain, "127.0.0.2");
  other.Answer("/l?page=2&inajax=1", LoopbackServer::Response(Anchors({1})));
  server_.Answer("/l?page=2&inajax=1", LoopbackServer::Response(Anchors({1})));
  Project p;
  p.url = server_.Url("/l");
  p.expression = kSimple;
  p.cookie = "sid=secret";
  EXPECT_EQ(
      FetchListPage(fetcher_, PageUse::Monitoring, p, other.Url("/l?page=2&inajax=1")).posts.size(),
      1u);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.LastRequest().find("secret"), std::string::npos) << other.LastRequest();

  EXPECT_EQ(FetchListPage(fetcher_, PageUse::Monitoring, p, server_.Url("/l?page=2&inajax=1"))
                .posts.size(),
            1u);
  EXPECT_NE(server_.LastRequest().find("\r\nCookie: sid=secret\r\n"), std::string::npos)
      << server_.LastRequest();
}

// What a forum's page sets goes back with that project's next fetch, and never with another
// project's, though both lists are on one host.
TEST_F(ListPageTest, EachProjectGetsBackOnlyTheCookiesItsOwnPagesSet) {
  server_.Answer("/a?inajax=1",
                 LoopbackServer::Response(Anchors({1}), "Set-Cookie: sid=of-a; path=/\r\n"));
  server_.Answer("/b?inajax=1", LoopbackServer::Response(Anchors({2})));
  AddProject("A", server_.Url("/a"), kSimple);
  AddProject("B", server_.Url("/b"), kSimple);
  Round();
  Round();
  int fetchesOfA = 0;
  for (const std::string& request : server_.Requests()) {
    const std::string head = request.substr(0, request.find("\r\n\r\n"));
    const bool sent = head.find("\r\nCookie: sid=of-a") != std::string::npos;
    if (request.rfind("GET /a?", 0) == 0) {
      EXPECT_EQ(sent, fetchesOfA++ > 0) << request;  // the first fetch has none yet
    } else {
      EXPECT_FALSE(sent) << request;
    }
  }
  EXPECT_EQ(fetchesOfA, 2);
  EXPECT_EQ(server_.Requests().size(), 4u);
}

// A forum that moves its list from http to https keeps the project's cookie: the same host is
// the same forum, whatever its scheme and port.
TEST_F(ListPageTest, TheProjectsCookieFollowsTheForumToHttps) {
  if (!test::HasTlsSupport()) GTEST_SKIP() << "tests built without OpenSSL";
  LoopbackServer secure(LoopbackServer::Mode::Tls);
  Fetcher trusting({.certificateAuthorities = test::TestAuthorityFile()});
  secure.Answer("/l?inajax=1", LoopbackServer::Response(Gbk("<root>抱歉，您尚未登录</root>")));
  secure.AnswerIfRequestHolds("/l?inajax=1", {"sid=secret", "auth=1"},
                              LoopbackServer::Response(Anchors({1, 2})));
  server_.Answer("/l?inajax=1",
                 LoopbackServer::Response("", "Location: " + secure.Url("/l?inajax=1") + "\r\n",
                                          "301 Moved Permanently"));
  Project p;
  p.url = server_.Url("/l");
  p.expression = kSimple;
  p.cookie = "sid=secret; auth=1";
  const PageWork work = FetchFirstListPage(trusting, PageUse::Monitoring, p);
  EXPECT_FALSE(work.needsLogin);
  EXPECT_EQ(work.posts.size(), 2u);
  ASSERT_EQ(secure.Requests().size(), 1u);
  // libcurl sends the longer name first.
  EXPECT_NE(secure.LastRequest().find("\r\nCookie: auth=1; sid=secret\r\n"), std::string::npos)
      << secure.LastRequest();
}

// A pager whose next page is on another host is not followed, and the status bar says so
// once; the forum's own host over https is the same forum, and its next page is followed
// with the project's cookie.
TEST_F(ListPageTest, APagerLeadingToAnotherHostIsNotFollowed) {
  LoopbackServer other(LoopbackServer::Mode::Plain, "127.0.0.2");
  std::unique_ptr<LoopbackServer> secure;
  FetcherOptions trust;
  if (test::HasTlsSupport()) {
    secure = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Tls);
    trust.certificateAuthorities = test::TestAuthorityFile();
  }
  Fetcher trusting(trust);
  const struct Case {
    const char* name;
    LoopbackServer* next;  // where the pager's next page is
    bool followed;
  } cases[] = {{"another host", &other, false}, {"the same host over https", secure.get(), true}};
  const Text note = Gbk(" 项目“论坛”的下一页链接指向别的网站，没有跟随！");
  for (const Case& c : cases) {
    if (c.next == nullptr) continue;  // built without TLS
    SCOPED_TRACE(c.name);
    test::RecordingWindow window;
    ProjectStore projects;
    PostStore posts;
    ProjectListSource projectList{projects};
    PostListSource postList{posts};
    // Page 1 is all new and points to page 2, where the last title seen is.
    server_.Answer(
        "/l?inajax=1",
        LoopbackServer::Response("<root><a href=\"t.php?tid=3\">T3</a><a href=\"" +
                                 c.next->Url("/l?page=2") + "\" class=\"nxt\">next</a></root>"));
    c.next->Answer("/l?page=2&inajax=1",
                   LoopbackServer::Response("<root><a href=\"t.php?tid=2\">T2</a>"
                                            "<a href=\"t.php?tid=1\">old</a></root>"));
    Project p;
    p.siteName = Gbk("论坛");
    p.url = server_.Url("/l");
    p.expression = R"re(<a href="(t\.php.*?)">(.*?)</a>)re";
    p.lastTitle = "old";
    p.cookie = "sid=secret";
    projects.Append(p);
    test::CheckedBefore(projects, posts, {c.next->Url("/t.php?tid=1")});
    test::CheckEveryProjectOnce(window, projects, posts, trusting, {}, kQuick);

    EXPECT_EQ(posts.ShownCount(), c.followed ? 2 : 1);
    const auto requests = c.next->Requests();
    EXPECT_EQ(requests.size(), c.followed ? 1u : 0u);
    for (const std::string& request : requests)
      EXPECT_NE(request.find("\r\nCookie: sid=secret\r\n"), std::string::npos) << request;
    int notes = 0;
    for (const Text& status : window.StatusHistory(kStatusMessagePart))
      for (size_t at = status.find(note); at != Text::npos; at = status.find(note, at + 1)) ++notes;
    EXPECT_EQ(notes, c.followed ? 0 : 1);
  }
}

}  // namespace
}  // namespace qw
