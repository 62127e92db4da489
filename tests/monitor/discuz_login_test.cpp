// Logging in through a Discuz forum's own login form, and watching a members-only board with
// the cookies it gives, against a recorded exchange on a loopback server.
#include "monitor/discuz_login.h"

#include <gtest/gtest.h>

#include "monitor/extract_posts.h"
#include "monitor/monitor_round.h"
#include "monitor/regex_presets.h"
#include "monitor_fixture.h"
#include "support/discuz_forum.h"
#include "text/codepage.h"
#include "web/http_exchange.h"

namespace qw {
namespace {

using test::LoopbackServer;
using test::MembersForum;
using test::MembersForumOptions;
using Kind = LoginOutcome::Kind;

LoginCredentials Credentials(const char* password = MembersForum::kPassword, int question = 0,
                             const char* answer = "") {
  return {Gbk(MembersForum::kUser), Gbk(password), question, Gbk(answer)};
}

TEST(LoginPageAddress, MemberPhpBesideTheListPage) {
  const struct {
    const char* list;
    const char* login;
  } cases[] = {
      {"http://h.example/bbs/forum.php?mod=forumdisplay&fid=2",
       "http://h.example/bbs/member.php?mod=logging&action=login"},
      {"https://h.example/forum-2-1.html", "https://h.example/member.php?mod=logging&action=login"},
      {"bbs.example.com:8080/forum.php",
       "http://bbs.example.com:8080/member.php?mod=logging&action=login"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoginPageAddress(c.list), c.login) << c.list;
}

TEST(MergeCookies, LaterValuesWinAndDeletedOnesGo) {
  EXPECT_EQ(MergeCookies({"a=1;b=2;c=3;", "b=9;a=deleted;d=;c=;e=5;"}), "b=9; e=5");
  EXPECT_EQ(MergeCookies({"x=1; y=a=b;", "=bare;novalue;"}), "x=1; y=a=b");
  EXPECT_EQ(MergeCookies({}), "");
}

class DiscuzLoginTest : public test::StoresTest {
 protected:
  void SetUp() override { ForgetStoredCookies(); }
  void TearDown() override { ForgetStoredCookies(); }

  LoopbackServer server_;
};

TEST_F(DiscuzLoginTest, EachAnswerOfTheForumHasItsOwnOutcome) {
  const struct Case {
    const char* name;
    MembersForumOptions forum;
    LoginCredentials credentials;
    Kind kind;
    const char* saidUtf8;        // in the message
    const char* forumWordsUtf8;  // the forum's own, in the message ("" when none)
    size_t requests;             // the form, and the post when there is one
  } cases[] = {
      {"UTF-8 forum", {}, Credentials(), Kind::LoggedIn, "登录成功", "", 2},
      {"GBK forum", {.gbk = true}, Credentials(), Kind::LoggedIn, "登录成功", "", 2},
      {"with 安全提问",
       {.question = true},
       Credentials(MembersForum::kPassword, 2, "张三"),
       Kind::LoggedIn,
       "登录成功",
       "",
       2},
      {"wrong password",
       {},
       Credentials("wrong"),
       Kind::WrongPassword,
       "用户名或密码不对",
       "登录失败，您还可以尝试 4 次",
       2},
      {"wrong answer",
       {.question = true},
       Credentials(MembersForum::kPassword, 2, "李四"),
       Kind::WrongAnswer,
       "安全提问或答案不对",
       "抱歉，安全提问答案填写错误",
       2},
      {"captcha", {.captcha = true}, Credentials(), Kind::Captcha, "验证码", "", 1},
      {"locked out",
       {.lockedOut = true},
       Credentials(),
       Kind::TooManyAttempts,
       "次数过多",
       "密码错误次数过多，请 15 分钟后重新登录",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    MembersForum forum(server, c.forum);
    const LoginOutcome out = LogInToForum(forum.ListAddress(), c.forum.gbk, c.credentials);
    EXPECT_EQ(out.kind, c.kind) << Utf8(out.message);
    EXPECT_NE(out.message.find(Gbk(c.saidUtf8)), Text::npos) << Utf8(out.message);
    EXPECT_NE(out.message.find(Gbk(c.forumWordsUtf8)), Text::npos) << Utf8(out.message);
    EXPECT_EQ(out.message.find(c.credentials.password), Text::npos);
    EXPECT_EQ(out.cookie, c.kind == Kind::LoggedIn ? forum.MemberCookie() : "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests[0].rfind("GET " + forum.LoginPageTarget() + " ", 0), 0u) << requests[0];
    if (c.requests > 1) {
      EXPECT_EQ(requests[1].rfind("POST " + forum.PostTarget() + " ", 0), 0u) << requests[1];
      EXPECT_NE(requests[1].find("&cookietime=2592000"), std::string::npos) << requests[1];
    }
  }
}

TEST_F(DiscuzLoginTest, TheLoginStartsAFreshSessionWhateverTheStoreHolds) {
  MembersForum forum(server_);
  // An earlier visit left a session of someone else in the store.
  server_.Answer("/bbs/visit",
                 LoopbackServer::Response("", "Set-Cookie: vK3n_2132_auth=other\r\n"));
  Text visit = server_.Url("/bbs/visit");
  ASSERT_TRUE(GuardedRequest(visit).Ok());
  const LoginOutcome out = LogInToForum(forum.ListAddress(), false, Credentials());
  EXPECT_EQ(out.kind, Kind::LoggedIn);
  for (const std::string& request : server_.Requests())
    EXPECT_EQ(request.find("auth=other"), std::string::npos) << request;
}

TEST_F(DiscuzLoginTest, NoFormOrNoForumIsSaidAsSuch) {
  server_.Answer("/plain/member.php?mod=logging&action=login",
                 LoopbackServer::Response("<html><body>just a page</body></html>"));
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/f.php";
  const struct {
    std::string list;
    Kind kind;
    const char* saidUtf8;
  } cases[] = {
      {server_.Url("/plain/forum.php"), Kind::NoLoginForm, "没有找到论坛的登录表单"},
      {server_.Url("/gone/forum.php"), Kind::Network, "论坛返回错误 HTTP 404"},
      {closed, Kind::Network, "无法连接论坛：网站拒绝连接"},
  };
  for (const auto& c : cases) {
    const LoginOutcome out = LogInToForum(c.list, true, Credentials());
    EXPECT_EQ(out.kind, c.kind) << c.list;
    EXPECT_NE(out.message.find(Gbk(c.saidUtf8)), Text::npos) << Utf8(out.message);
    EXPECT_EQ(out.cookie, "");
  }
}

TEST_F(DiscuzLoginTest, AMembersOnlyListIsWatchedWithTheCookiesOfTheLogin) {
  MembersForum forum(server_);
  forum.ShowThreads(test::NumberedThreads(12, 10));
  Project p;
  p.siteName = "members";
  p.url = forum.ListAddress();
  p.gbk = Text("0");
  p.expression = RegexPresets()[3];
  projects_.Append(p);
  const MonitorTimings timings{.projectPauseMs = 0, .firstWaitPerProjectMs = 0, .msPerSecond = 1};

  MonitorRound(window_, projects_, posts_, {}, timings);
  EXPECT_EQ(posts_.ShownCount(), 0);
  EXPECT_EQ(window_.RowProblem(Control::ProjectList, 0), Gbk("需要登录"));

  p.cookie = LogInToForum(p.url, false, Credentials()).cookie;
  ASSERT_EQ(p.cookie, forum.MemberCookie());
  projects_.Replace(0, p);
  MonitorRound(window_, projects_, posts_, {}, timings);
  ASSERT_EQ(posts_.ShownCount(), 3);
  EXPECT_EQ(posts_.Shown()[0].title, "Thread 12");
  EXPECT_EQ(window_.RowProblem(Control::ProjectList, 0), "");
  EXPECT_NE(server_.LastRequest().find("\r\nCookie: " + forum.MemberCookie() + "\r\n"),
            std::string::npos)
      << server_.LastRequest();

  // A thread posted there later is found by the next round.
  forum.ShowThreads(test::NumberedThreads(13, 10));
  MonitorRound(window_, projects_, posts_, {}, timings);
  ASSERT_EQ(posts_.ShownCount(), 4);
  EXPECT_EQ(posts_.Shown()[0].title, "Thread 13");
}

TEST(AnswerSendsToLogin, ARedirectThereFollowedOrNot) {
  const struct {
    const char* name;
    long status;
    const char* headers;
    const char* finalUrl;
    bool login;
  } cases[] = {
      {"followed", 200, "HTTP/1.1 200 OK\r\n\r\n", "http://h/member.php?mod=logging&action=login",
       true},
      {"not followed", 302,
       "HTTP/1.1 302 Found\r\nlocation: member.php?mod=logging&action=login&referer=x\r\n\r\n",
       "http://h/forum.php?mod=forumdisplay&fid=2&inajax=1", true},
      {"elsewhere", 302, "HTTP/1.1 302 Found\r\nLocation: /forum-2-1.html\r\n\r\n",
       "http://h/forum.php?mod=forumdisplay&fid=2&inajax=1", false},
      {"a page that names it", 200, "HTTP/1.1 200 OK\r\nLocation: member.php?mod=logging\r\n\r\n",
       "http://h/forum.php", false},
  };
  for (const auto& c : cases) {
    FetchResult result;
    result.httpStatus = c.status;
    result.headers = c.headers;
    result.finalUrl = c.finalUrl;
    EXPECT_EQ(AnswerSendsToLogin(result), c.login) << c.name;
  }
}

}  // namespace
}  // namespace qw
