// Every way a project's page can fail is said in the status bar, named with the project, kept
// on its row of 论坛列表 until a good page clears it, and still in view at the round's end.
#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/full_disk.h"
#include "support/temp_dir.h"
#endif

#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/fixtures.h"
#include "support/one_pass.h"
#include "text/codepage.h"
#include "web/http_exchange.h"

namespace qw {
namespace {

using test::LoopbackServer;

class FailuresTest : public test::StoresTest {
 protected:
  void Watch(const Text& url, const Text& marker = "",
             const Text& expression = test::kSimpleExpression) {
    Project p;
    p.siteName = Gbk("论坛甲");
    p.url = url;
    p.gbk = Text("1");
    p.expression = expression;
    p.lastTitle = marker;
    projects_.ReplaceAll({p});
    test::CheckedBefore(projects_, posts_);
  }
  void Round() { test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings_); }

  LoopbackServer server_;
  MonitorTimings timings_{.projectPauseMs = 0, .msPerSecond = 1, .fetchTimeoutSeconds = 1};
};

TEST_F(FailuresTest, EachKindIsNamedWithTheProjectAndKeptOnItsRowUntilAGoodPage) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/l";
  server_.Stall("/slow?inajax=1");
  server_.Answer("/gone?inajax=1", LoopbackServer::Response("<root></root>", {}, "404 Not Found"));
  server_.Answer("/cut?inajax=1",
                 "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n<root>");
  server_.Answer("/members?inajax=1",
                 LoopbackServer::Response(Gbk("<root><![CDATA[<div class=\"alert_error\">抱歉，"
                                              "您尚未登录，没有权限访问该版块</div>]]></root>")));
  server_.Answer("/changed?inajax=1", LoopbackServer::Response("<root>new layout</root>"));
  // The same notice as a whole 提示信息 page.
  server_.Answer("/notice?inajax=1",
                 LoopbackServer::Response(Gbk(
                     "<html><head><title>提示信息 -  Discuz! Board</title></head><body>"
                     "<div id=\"messagetext\" class=\"alert_error\"><p>抱歉，您尚未登录，没有权限"
                     "访问该版块</p></div></body></html>")));
  // A guest sent to the login page: the redirect is followed, whether the page answers or not.
  server_.Answer("/guests?inajax=1",
                 LoopbackServer::Response("", "Location: member.php?mod=logging&action=login\r\n",
                                          "302 Found"));
  server_.Answer("/member.php?mod=logging&action=login",
                 LoopbackServer::Response("<form name=\"login\"></form>"));
  server_.Answer(
      "/lost?inajax=1",
      LoopbackServer::Response("", "Location: /member.php?mod=logging&gone=1\r\n", "302 Found"));
  server_.Answer("/loop?inajax=1",
                 LoopbackServer::Response("", "Location: /loop?inajax=1\r\n", "302 Found"));
  // A guest's page links to the login page in its header: no match there is no login.
  server_.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                 LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_utf8.html")));
  const Text guestList = server_.Url("/forum.php?mod=forumdisplay&fid=2");
  struct Case {
    const char* name;
    Text url;
    Text marker;
    const char* reason;  // UTF-8
    bool lookupFails = false;
    Text expression = test::kSimpleExpression;
  } cases[] = {
      {"refused", closed, "", "网站拒绝连接"},
      {"name not found", "http://forum.invalid/l", "", "找不到这个网站（域名无法解析）", true},
      {"time-out", server_.Url("/slow"), "", "超时，网站没有及时回应"},
      {"HTTP error", server_.Url("/gone"), "", "网站返回错误 HTTP 404"},
      {"cut short", server_.Url("/cut"), "", "页面没有完整收到"},
      {"members only", server_.Url("/members"), "", "需要登录"},
      {"members only, a whole page", server_.Url("/notice"), "old title", "需要登录"},
      {"sent to log in", server_.Url("/guests"), "", "需要登录"},
      {"sent to a login page that is gone", server_.Url("/lost"), "", "需要登录"},
      {"layout changed", server_.Url("/changed"), "old title",
       "正则没有找到帖子，论坛页面可能改版了"},
      {"a redirect loop", server_.Url("/loop"), "", "重定向次数过多"},
      {"a redirect loop, with a last title", server_.Url("/loop"), "old title", "重定向次数过多"},
      {"a guest's page, nothing matched", guestList, "", "正则没有找到帖子", false,
       "nothing(here)"},
      {"a guest's page, an expression in error", guestList, "old title",
       "正则表达式有误，无法匹配！（第 9 个字节处：missing closing parenthesis）", false,
       "(unclosed"},
  };
  // The lookup is failed here, so that no name server is ever asked.
  Fetcher lookupFails({.nameLookup = [] { return false; }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watch(c.url, c.marker, c.expression);
    test::CheckEveryProjectOnce(window_, projects_, posts_, c.lookupFails ? lookupFails : fetcher_,
                                {}, timings_);
    const Text said = JoinTexts({Gbk(" 项目“论坛甲”："), Gbk(c.reason)});
    const std::vector<Text> statuses = window_.StatusHistory(kStatusMessagePart);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_NE(statuses.rbegin()[1].find(said), Text::npos) << Utf8(statuses.rbegin()[1]);
    // The end of the round does not wipe it.
    EXPECT_NE(statuses.back().find(Gbk("1 个项目出了问题（见论坛列表）：论坛甲")), Text::npos)
        << Utf8(statuses.back());
    EXPECT_EQ(projectList_.State(0).problem, Gbk(c.reason));
    EXPECT_EQ(posts_.ShownCount(), 0);
    EXPECT_EQ(projects_.At(0)->lastTitle, c.marker);
  }

  // A good page clears the mark.
  server_.Answer("/fine?inajax=1", LoopbackServer::Response(test::AnchorPage("s", {1})));
  Watch(server_.Url("/fine"));
  projects_.SetProblem(projects_.HandleAt(0),
                       {.kind = PageTrouble::Kind::FetchFailed, .failure = FetchFailure::Refused});
  EXPECT_EQ(projectList_.State(0).problem, Gbk("网站拒绝连接"));
  Round();
  EXPECT_EQ(projectList_.State(0).problem, "");
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).back().find(Gbk("出了问题")), Text::npos);
}

#ifndef _WIN32
// Found posts that the database cannot keep are said at the end of every round until a write
// succeeds, not only in the passing progress text; that write keeps them.
TEST_F(FailuresTest, PostsThatCannotBeKeptAreSaidAtEveryRoundsEndUntilAWriteSucceeds) {
  const std::string longName(4000, 'x');  // 20 of them outgrow the 64 KB
  server_.Answer(
      "/l?inajax=1",
      LoopbackServer::Response(test::AnchorPage(
          longName, {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})));
  test::TempDir dir;
  ASSERT_EQ(posts_.Open(dir.path() / "posts.db"), "");
  Watch(server_.Url("/l"));
  const Text notKept = Gbk(kPostsNotKeptText);
  {
    test::FullDisk full;
    ASSERT_TRUE(full.Ok());
    Round();
    EXPECT_NE(window_.StatusText(kStatusMessagePart).find(notKept), Text::npos)
        << Utf8(window_.StatusText(kStatusMessagePart));
    EXPECT_EQ(posts_.ShownCount(), 20);
    Round();  // nothing new, nothing reported twice: the failure still holds
    EXPECT_NE(window_.StatusText(kStatusMessagePart).find(notKept), Text::npos)
        << Utf8(window_.StatusText(kStatusMessagePart));
    EXPECT_EQ(posts_.ShownCount(), 20);
  }
  server_.Answer("/l?inajax=1", LoopbackServer::Response(test::AnchorPage(longName, {21, 20})));
  Round();
  EXPECT_EQ(window_.StatusText(kStatusMessagePart).find(notKept), Text::npos)
      << Utf8(window_.StatusText(kStatusMessagePart));
  EXPECT_EQ(posts_.ShownCount(), 21);
  EXPECT_FALSE(posts_.WriteFailing());
}
#endif

}  // namespace
}  // namespace qw
