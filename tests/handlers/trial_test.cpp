#include "handlers/trial.h"

#include <gtest/gtest.h>

#include "discuz/regex_presets.h"
#include "handlers/editor.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "text/codepage.h"
#include "web/url.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using test::LoopbackServer;

TEST(Trial, ShowsTheTitlesLastToFirstAndEnablesSubmitOnlyWhenItFindsPosts) {
  LoopbackServer server;
  server.Answer("/l?inajax=1", LoopbackServer::Response(
                                   "<a href=\"1\">A</a><a href=\"2\">B</a><a href=\"3\">C</a>"));
  MemoryWindow window;
  AppContext app(window);
  window.SetText(Control::ListUrlEdit, server.Url("/l"));
  window.SetText(Control::RegexCombo, R"re(<a href="(.*?)">(.*?)</a>)re");
  window.SetDisabled(Control::SubmitButton, true);
  RunTrial(app);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, "C\r\nB\r\nA\r\n");
  EXPECT_EQ(window.Messages()[0].title, Gbk("共 3 条记录"));
  EXPECT_FALSE(window.IsDisabled(Control::SubmitButton));
  EXPECT_EQ(window.StatusText(kStatusMessagePart), Gbk("测试完成！"));
  EXPECT_EQ(window.ListShown(Control::PostList)->RowCount(), 0);
  EXPECT_EQ(app.posts.ShownCount(), 0);
  EXPECT_EQ(window.GetText(Control::PageTextView).substr(0, server.Url("/l").size() + 13),
            server.Url("/l") + "?inajax=1\r\n<a");
  EXPECT_FALSE(app.trialRunning);

  // Nothing found: SubmitButton keeps its state.
  window.SetDisabled(Control::SubmitButton, true);
  window.SetText(Control::RegexCombo, "nothing(here)");
  RunTrial(app);
  ASSERT_EQ(window.Messages().size(), 2u);
  EXPECT_EQ(window.Messages()[1].title, Gbk("共 0 条记录"));
  EXPECT_TRUE(window.IsDisabled(Control::SubmitButton));
}

// A guest's list page links to the login page in its header, like every page of the forum: an
// expression that finds nothing there is said as such, never as a board that needs a login.
TEST(Trial, AWholePageWithoutAMatchSaysWhyAndAsksForNoLogin) {
  LoopbackServer server;
  server.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                LoopbackServer::Response(test::ReadFixture("forumdisplay_inajax_utf8.html")));
  server.Answer("/members?inajax=1",
                LoopbackServer::Response(Gbk("<root><![CDATA[抱歉，您尚未登录，没有权限访问该版块"
                                             "]]></root>")));
  struct Case {
    const char* name;
    std::string target;
    Text expression;
    const char* box;  // UTF-8
    const char* status;
  } cases[] = {
      {"the second preset on an X3.5 list", "/forum.php?mod=forumdisplay&fid=2", RegexPresets()[1],
       "正则没有找到帖子", "测试完成！正则没有找到帖子"},
      {"an expression that finds nothing", "/forum.php?mod=forumdisplay&fid=2", "nothing(here)",
       "正则没有找到帖子", "测试完成！正则没有找到帖子"},
      {"an expression that does not compile", "/forum.php?mod=forumdisplay&fid=2", "(unclosed",
       "正则表达式有误，无法匹配！（第 9 个字节处：missing closing parenthesis）",
       "测试完成！正则表达式有误，无法匹配！（第 9 个字节处：missing closing parenthesis）"},
      {"the board's own notice", "/members", "nothing(here)", "取回页面失败：需要登录",
       " 测试失败：需要登录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryWindow window;
    AppContext app(window);
    window.SetText(Control::ListUrlEdit, server.Url(c.target));
    window.SetText(Control::RegexCombo, c.expression);
    RunTrial(app);
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(Utf8(window.Messages()[0].text), c.box);
    EXPECT_EQ(window.Messages()[0].title, Gbk("共 0 条记录"));
    EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), c.status);
  }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(Trial, APageThatCannotBeHadIsNamedInTheBoxAndTheStatusBar) {
  MemoryWindow window;
  AppContext app(window);
  window.SetText(Control::ListUrlEdit,
                 "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/l");
  window.SetText(Control::RegexCombo, "(a)(b)");
  RunTrial(app);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, Gbk("取回页面失败：网站拒绝连接"));
  EXPECT_EQ(window.StatusText(kStatusMessagePart), Gbk(" 测试失败：网站拒绝连接"));
  EXPECT_TRUE(window.IsDisabled(Control::SubmitButton));
}

TEST(Trial, AnAddressWithAnotherSchemeIsRefusedBeforeAnyFetchAndSoIsItsSubmit) {
  for (const char* address :
       {"htp://bbs.example.com/forum.php", "ftp://h/x", "file:///etc/passwd"}) {
    SCOPED_TRACE(address);
    MemoryWindow window;
    AppContext app(window);
    window.SetText(Control::ListUrlEdit, address);
    window.SetText(Control::RegexCombo, "(a)(b)");
    RunTrial(app);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(window.StatusText(kStatusMessagePart), OtherSchemeMessage(address));
    EXPECT_EQ(Utf8(OtherSchemeMessage("htp://x")),
              " 采集地址只能以 http:// 或 https:// 开头：htp://x");
    SubmitProject(app);
    EXPECT_EQ(app.projects.Count(), 0);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), OtherSchemeMessage(address));
  }
  // Without a scheme, or in capitals, an address is fetched as before.
  EXPECT_FALSE(HasOtherScheme("bbs.example.com:8080/forum.php"));
  EXPECT_FALSE(HasOtherScheme("HTTPS://h/x"));
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(Trial, WithoutAnExpressionNothingIsFetchedAndTheStatusBarAsksForOne) {
  LoopbackServer server;
  server.Answer("/l?inajax=1", LoopbackServer::Response("<a href=\"1\">A</a>"));
  for (const char* expression : {"", "   ", "\t \t"}) {
    SCOPED_TRACE(std::string("[") + expression + "]");
    MemoryWindow window;
    AppContext app(window);
    window.SetText(Control::ListUrlEdit, server.Url("/l"));
    window.SetText(Control::RegexCombo, expression);
    window.SetText(Control::PageTextView, "earlier page");
    RunTrial(app);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(window.StatusText(kStatusMessagePart), NoExpressionMessage());
    EXPECT_EQ(window.GetText(Control::PageTextView), "earlier page");
    EXPECT_TRUE(window.IsDisabled(Control::SubmitButton));
    EXPECT_FALSE(app.trialRunning);
  }
  EXPECT_EQ(Utf8(NoExpressionMessage()), " 请先选择或填写正则表达式，再测试");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(Trial, APageDeclaringAnotherCharsetThanTheTickIsReadInItAndTheStatusBarSaysSo) {
  LoopbackServer server;
  const std::string title = Utf8(Gbk("新帖"));
  server.Answer("/l?inajax=1",
                LoopbackServer::Response("<?xml version=\"1.0\" encoding=\"utf-8\"?><root>"
                                         "<a href=\"1\">" +
                                         title + "</a></root>"));
  MemoryWindow window;
  AppContext app(window);
  window.SetText(Control::ListUrlEdit, server.Url("/l"));
  window.SetText(Control::RegexCombo, R"re(<a href="(.*?)">(.*?)</a>)re");
  window.SetTicked(Control::GbkCheck, true);
  RunTrial(app);
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, Gbk("新帖") + "\r\n");
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)),
            "测试完成！页面声明为 UTF-8 编码，已按声明读取，未按“gbk编码”的勾选！");

  window.SetTicked(Control::GbkCheck, false);  // the tick fits: nothing to say
  RunTrial(app);
  ASSERT_EQ(window.Messages().size(), 2u);
  EXPECT_EQ(window.Messages()[1].text, Gbk("新帖") + "\r\n");
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), "测试完成！");
}

}  // namespace
}  // namespace qw
