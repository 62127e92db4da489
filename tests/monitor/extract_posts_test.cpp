#include "monitor/extract_posts.h"

#include <gtest/gtest.h>

#include "projects/settings.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "text/codepage.h"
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

TEST(AbsolutePostAddress, ResolvesAgainstTheListPage) {
  const Text list = "https://bbs.example.com:8443/sub/forum.php?mod=forumdisplay&fid=2&inajax=1";
  struct Case {
    const char* address;
    const char* expected;
  } cases[] = {
      {"http://other.net/t/1", "http://other.net/t/1"},
      {"HTTPS://other.net/t/1", "HTTPS://other.net/t/1"},
      {"forum.php?mod=viewthread&amp;tid=5",
       "https://bbs.example.com:8443/sub/forum.php?mod=viewthread&amp;tid=5"},
      {"./thread-5-1-1.html", "https://bbs.example.com:8443/sub/thread-5-1-1.html"},
      {"/thread-5-1-1.html", "https://bbs.example.com:8443/thread-5-1-1.html"},
      {"//cdn.example.com/x", "https://cdn.example.com/x"},
      {"?mod=viewthread", "https://bbs.example.com:8443/sub/forum.php?mod=viewthread"},
      {"javascript:;", "javascript:;"},
      {"", "https://bbs.example.com:8443/sub/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AbsolutePostAddress(c.address, list), c.expected) << c.address;
  EXPECT_EQ(AbsolutePostAddress("t.php", "http://h"), "http://h/t.php");
  EXPECT_EQ(AbsolutePostAddress("t.php", "http://h?x=1"), "http://h/t.php");
  // A list address typed without its scheme is fetched over http, and so resolved.
  EXPECT_EQ(AbsolutePostAddress("t.php", "bbs.example.com:8080/f/list.php?x=1&inajax=1"),
            "http://bbs.example.com:8080/f/t.php");
  EXPECT_EQ(AbsolutePostAddress("/t.php", "bbs.example.com"), "http://bbs.example.com/t.php");
}

// A window with one project in ProjectList row 0 and a server for its list page.
class ExtractPostsTest : public testing::Test {
 protected:
  void SetUp() override { state_.lastTimeStamp = "1-2 3:4 5"; }

  void AddProject(const Text& site, const Text& url, const Text& expression, const Text& gbk = "1",
                  const Text& marker = "") {
    int row = window_.InsertRow(Control::ProjectList, -1);
    window_.SetCell(Control::ProjectList, row, kNumberColumn, IntToText(row + 1));
    window_.SetCell(Control::ProjectList, row, kSiteNameColumn, site);
    window_.SetCell(Control::ProjectList, row, kUrlColumn, url);
    window_.SetCell(Control::ProjectList, row, kLastTitleColumn, marker);
    window_.SetCell(Control::ProjectList, row, kGbkColumn, gbk);
    window_.SetCell(Control::ProjectList, row, kRegexColumn, expression);
  }
  Text Post(int row, int column) { return window_.Cell(Control::PostList, row, column); }
  Text Project(int column) { return window_.Cell(Control::ProjectList, 0, column); }
  Text Anchors(std::initializer_list<int> ids) {
    Text text = "<root>";
    for (int id : ids)
      text +=
          "<a href=\"t.php?tid=" + std::to_string(id) + "\">T" + std::to_string(id) + "</a>\r\n";
    return text + "</root>";
  }

  MemoryWindow window_;
  MonitorState state_;
  LoopbackServer server_;
};

TEST_F(ExtractPostsTest, RealGbkListGivesItsThreadsBelowTheSeparator) {
  server_.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_gbk.html")));
  Text url = server_.Url("/forum.php?mod=forumdisplay&fid=2");
  AddProject(Gbk("测试论坛"), url, kAnchorKeyed);
  ExtractPosts(kMonitoringMode, 0, window_, state_);

  // The two sticky threads stand before the separator and are left out.
  ASSERT_EQ(window_.RowCount(Control::PostList), 18);
  for (int row = 0; row < 18; ++row) {
    EXPECT_EQ(Post(row, kPostSiteColumn), Gbk("测试论坛"));
    EXPECT_EQ(Post(row, kPostAddressColumn),
              server_.Url("/forum.php?mod=viewthread&amp;tid=" + std::to_string(35 - row) +
                          "&amp;extra=page%3D1"));
    EXPECT_EQ(Post(row, kPostTimeColumn), row == 0 ? "1-2 3:4 5" : "") << row;
  }
  Text title35 = Gbk("回访测试 new thread after first visit #034744");
  EXPECT_EQ(Post(0, kPostTitleColumn), title35);
  EXPECT_EQ(Post(1, kPostTitleColumn),
            Gbk("Q&amp;A: &quot;double&quot; &amp; 'single' quotes, &lt;b&gt;tags&lt;/b&gt; "
                "&amp; 中文 混排"));
  EXPECT_EQ(Project(kLastTitleColumn), title35);
  EXPECT_EQ(Project(kLastTimeColumn), "1-2 3:4 5");
  Text shown = window_.GetText(Control::PageTextView);
  EXPECT_EQ(shown.substr(0, shown.find("\r\n")), url + "&inajax=1");
  EXPECT_EQ(shown.substr(url.size() + 11, 24), "separatorline\r\n</root>\r\n");

  // Next fetch: the page is cut at the marker, so only the threads above it remain, and a
  // short fragment is new without asking the digest.
  window_.SetCell(Control::ProjectList, 0, kLastTitleColumn,
                  Gbk("回访测试 new thread after first visit #034523"));  // tid 32
  state_.seenDigest.AddInFront({Gbk("测试论坛") + Post(0, kPostAddressColumn)});
  ExtractPosts(kMonitoringMode, 0, window_, state_);
  ASSERT_EQ(window_.RowCount(Control::PostList), 21);
  EXPECT_EQ(Post(0, kPostTitleColumn), title35);
  EXPECT_EQ(Post(2, kPostAddressColumn),
            server_.Url("/forum.php?mod=viewthread&amp;tid=33&amp;extra=page%3D1"));
}

TEST_F(ExtractPostsTest, Utf8ListIsDecodedOnlyWhenTheFlagSaysZero) {
  server_.Answer("/f?fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_utf8.html")));
  Text title34 = Gbk(
      "Q&amp;A: &quot;double&quot; &amp; 'single' quotes, &lt;b&gt;tags&lt;/b&gt; &amp; 中文 混排");
  for (const char* flag : {"0", "1", "gbk", ""}) {
    window_.DeleteAllRows(Control::ProjectList);
    window_.DeleteAllRows(Control::PostList);
    AddProject("U", server_.Url("/f?fid=2"), kAnchorKeyed, flag);
    ExtractPosts(kMonitoringMode, 0, window_, state_);
    ASSERT_EQ(window_.RowCount(Control::PostList), 18) << flag;
    EXPECT_EQ(Post(1, kPostTitleColumn) == title34, Text(flag) == "0") << flag;
  }
}

TEST_F(ExtractPostsTest, TheDigestDecidesAndTheSecondKnownPostEndsTheSearch) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2, 3, 4, 5, 6})));
  AddProject("S", server_.Url("/l"), kSimple);
  for (const char* old : {"x0", "x1", "x2"}) {
    int row = window_.InsertRow(Control::PostList, -1);
    window_.SetCell(Control::PostList, row, kPostTitleColumn, old);
  }
  state_.seenDigest.AddInFront(
      {"S" + server_.Url("/t.php?tid=2"), "S" + server_.Url("/t.php?tid=4")});
  ExtractPosts(kMonitoringMode, 0, window_, state_);

  ASSERT_EQ(window_.RowCount(Control::PostList), 5);
  const char* titles[] = {"T1", "x0", "T3", "x1", "x2"};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(Post(row, kPostTitleColumn), titles[row]) << row;
  EXPECT_EQ(Project(kLastTitleColumn), "T1");
  EXPECT_EQ(Project(kLastTimeColumn), "1-2 3:4 5");

  // Four matches or fewer are all new, known or not.
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({2, 4, 7, 8})));
  ExtractPosts(kMonitoringMode, 0, window_, state_);
  EXPECT_EQ(window_.RowCount(Control::PostList), 9);
  EXPECT_EQ(Post(0, kPostTitleColumn), "T2");
}

TEST_F(ExtractPostsTest, AKnownFirstPostStillGivesTheProjectItsOwnMarker) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2, 3, 4, 5})));
  AddProject("S", server_.Url("/l"), kSimple);
  window_.SetCell(Control::ProjectList, 0, kLastTimeColumn, "old time");
  int row = window_.InsertRow(Control::PostList, -1);
  window_.SetCell(Control::PostList, row, kPostTitleColumn, "another forum's post");
  state_.seenDigest.AddInFront(
      {"S" + server_.Url("/t.php?tid=1"), "S" + server_.Url("/t.php?tid=5")});
  ExtractPosts(kMonitoringMode, 0, window_, state_);
  EXPECT_EQ(Post(1, kPostTitleColumn), "T2");
  EXPECT_EQ(Project(kLastTitleColumn), "T1");
  EXPECT_EQ(Project(kLastTimeColumn), "old time");
}

TEST_F(ExtractPostsTest, AFailedFetchAddsNothingAndKeepsTheMarker) {
  Text url = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/l";
  AddProject("S", url, kSimple, "1", "marker");
  ExtractPosts(kMonitoringMode, 0, window_, state_);
  EXPECT_EQ(window_.RowCount(Control::PostList), 0);
  EXPECT_EQ(Project(kLastTitleColumn), "marker");
  EXPECT_EQ(window_.GetText(Control::PageTextView), url + "?inajax=1\r\n<root>\r\n</html>\r\n");
}

TEST_F(ExtractPostsTest, AMarkerBeforeTheStartMarkerGivesAnEmptyFragment) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response("marker " + Anchors({1, 2})));
  AddProject("S", server_.Url("/l"), kSimple, "1", "marker");
  ExtractPosts(kMonitoringMode, 0, window_, state_);
  EXPECT_EQ(window_.RowCount(Control::PostList), 0);
  EXPECT_EQ(Project(kLastTitleColumn), "marker");
}

TEST_F(ExtractPostsTest, ABrokenExpressionIsReportedWithTheProject) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(Anchors({1, 2})));
  AddProject(Gbk("论坛甲"), server_.Url("/l"), "(unclosed");
  Text problem = ExtractPosts(kMonitoringMode, 0, window_, state_);
  EXPECT_EQ(window_.RowCount(Control::PostList), 0);
  EXPECT_NE(problem, "");
  EXPECT_NE(window_.StatusText(kStatusMessagePart).find(Gbk("论坛甲")), Text::npos);
}

TEST_F(ExtractPostsTest, TestModeShowsTheTitlesLastToFirstAndEnablesSubmit) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response(
                                    "<a href=\"1\">A</a><a href=\"2\">B</a><a href=\"3\">C</a>"));
  window_.SetText(Control::ListUrlEdit, server_.Url("/l"));
  window_.SetText(Control::RegexCombo, kSimple);
  window_.SetDisabled(Control::SubmitButton, true);
  ExtractPosts(kTestMode, 1, window_, state_);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].text, "C\r\nB\r\nA\r\n");
  EXPECT_EQ(window_.Messages()[0].title, Gbk("共 3 条记录"));
  EXPECT_FALSE(window_.IsDisabled(Control::SubmitButton));
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk("测试完成！"));
  EXPECT_EQ(window_.RowCount(Control::PostList), 0);
  EXPECT_EQ(window_.GetText(Control::PageTextView).substr(0, server_.Url("/l").size() + 15),
            server_.Url("/l") + "?inajax=1\r\n\r\n\r\n");

  // Nothing found: SubmitButton keeps its state.
  window_.SetDisabled(Control::SubmitButton, true);
  window_.SetText(Control::RegexCombo, "nothing(here)");
  ExtractPosts(kTestMode, 1, window_, state_);
  EXPECT_EQ(window_.Messages()[1].title, Gbk("共 0 条记录"));
  EXPECT_TRUE(window_.IsDisabled(Control::SubmitButton));
}

}  // namespace
}  // namespace qw
