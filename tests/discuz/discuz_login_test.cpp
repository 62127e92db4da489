// Logging in through a Discuz forum's own login form, and watching a members-only board with
// the cookies it gives, against a recorded exchange on a loopback server.
#include "discuz/discuz_login.h"

#include <gtest/gtest.h>

#include "discuz/regex_presets.h"
#include "monitor/extract_posts.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/discuz_forum.h"
#include "support/one_pass.h"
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
    const LoginOutcome out =
        LogInToForum(fetcher_, forum.ListAddress(), c.forum.gbk, c.credentials);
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

TEST_F(DiscuzLoginTest, TheLoginStartsAFreshSessionWhateverTheJarsHold) {
  MembersForum forum(server_);
  // An earlier visit left a session of someone else in a project's jar.
  server_.Answer("/bbs/visit",
                 LoopbackServer::Response("", "Set-Cookie: vK3n_2132_auth=other\r\n"));
  Text visit = server_.Url("/bbs/visit");
  RequestOptions project;
  project.jar = "project";
  ASSERT_TRUE(fetcher_.Fetch(visit, project).Ok());
  const LoginOutcome out = LogInToForum(fetcher_, forum.ListAddress(), false, Credentials());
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
    const LoginOutcome out = LogInToForum(fetcher_, c.list, true, Credentials());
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
  const MonitorTimings timings{.projectPauseMs = 0, .msPerSecond = 1};

  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings);
  EXPECT_EQ(posts_.ShownCount(), 0);
  EXPECT_EQ(projectList_.State(0).problem, Gbk("需要登录"));

  p.cookie = LogInToForum(fetcher_, p.url, false, Credentials()).cookie;
  ASSERT_EQ(p.cookie, forum.MemberCookie());
  projects_.Replace(0, p);
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings);
  // The first page the login opens is the project's first check: learnt, not reported.
  EXPECT_EQ(posts_.ShownCount(), 0);
  EXPECT_TRUE(posts_.KnowsProject(projects_.At(0)->id));
  EXPECT_EQ(projectList_.State(0).problem, "");
  // Every cookie of the login, in whatever order libcurl sends them.
  const std::string request = server_.LastRequest();
  const size_t line = request.find("\r\nCookie: ");
  ASSERT_NE(line, std::string::npos) << request;
  const std::string sent = request.substr(line, request.find("\r\n", line + 2) - line) + ";";
  const std::string cookies = forum.MemberCookie();
  for (size_t at = 0; at < cookies.size();) {
    const size_t end = std::min(cookies.find("; ", at), cookies.size());
    EXPECT_NE(sent.find(" " + cookies.substr(at, end - at) + ";"), std::string::npos) << sent;
    at = end + 2;
  }

  // A thread posted there later is found by the next round.
  forum.ShowThreads(test::NumberedThreads(13, 10));
  test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, {}, timings);
  ASSERT_EQ(posts_.ShownCount(), 1);
  EXPECT_EQ(posts_.Shown()[0].title, "Thread 13");
}

// The forum's login page as server serves it, its body alone.
std::string LoginPageOf(LoopbackServer& server, const MembersForum& forum) {
  RequestOptions options;
  options.storedCookies = false;
  const FetchResult page = Fetcher().Fetch(server.Url(forum.LoginPageTarget()), options);
  return page.body;
}

// The session cookies Discuz sets with its login page; the forum wants its saltkey back.
const std::string kSessionCookies = std::string("Set-Cookie: ") + MembersForum::kSaltKey +
                                    "; path=/\r\nSet-Cookie: vK3n_2132_sid=aB3dE5; path=/\r\n";

// The forum's password as it is posted, in either charset.
bool HoldsPassword(const std::string& request) {
  return request.find("p%40ss") != std::string::npos;
}

// Logins against a forum on 127.0.0.1 whose form or answer points to a second site on
// 127.0.0.2, which runs the same forum and would take the login: the password and the
// forum's session never go there.
class LoginElsewhereTest : public DiscuzLoginTest {
 protected:
  void SetUp() override {
    DiscuzLoginTest::SetUp();
    page_ = LoginPageOf(other_, otherForum_);
    other_.ForgetRequests();
  }
  void ServeLoginPage() {
    server_.Answer(otherForum_.LoginPageTarget(), LoopbackServer::Response(page_, kSessionCookies));
  }
  Text ListAddress() const { return server_.Url("/bbs/forum.php?mod=forumdisplay&fid=2"); }
  void ExpectNothingWentElsewhere() {
    for (const std::string& request : other_.Requests()) {
      EXPECT_FALSE(HoldsPassword(request)) << request;
      EXPECT_EQ(request.find("aB3dE5"), std::string::npos) << request;
    }
  }

  LoopbackServer other_{LoopbackServer::Mode::Plain, "127.0.0.2"};
  MembersForum otherForum_{other_};
  std::string page_;  // the forum's login page
};

TEST_F(LoginElsewhereTest, AFormThatPostsToAnotherHostIsNotSent) {
  // The login form's own action, not the quick-login form's above it.
  const size_t at = page_.rfind("action=\"member.php?");
  ASSERT_NE(at, std::string::npos);
  page_.replace(at, 8, "action=\"" + other_.Url("/bbs/"));
  ServeLoginPage();

  const LoginOutcome out = LogInToForum(fetcher_, ListAddress(), false, Credentials());
  EXPECT_EQ(out.kind, Kind::Elsewhere);
  EXPECT_EQ(Utf8(out.message), "登录表单指向别的网站（127.0.0.2），没有发送密码");
  EXPECT_EQ(out.cookie, "");
  EXPECT_TRUE(other_.Requests().empty());
  for (const std::string& request : server_.Requests()) EXPECT_FALSE(HoldsPassword(request));
}

// A redirect of the posted form is never followed: a 307 or 308 would post the password
// again wherever it points. One that brings the login cookie is a login all the same.
TEST_F(LoginElsewhereTest, ARedirectOfThePostIsNotFollowed) {
  ServeLoginPage();
  const std::string away = "Location: " + other_.Url(otherForum_.PostTarget()) + "\r\n";
  const std::string authCookie = std::string("Set-Cookie: ") + MembersForum::kAuth + "; path=/\r\n";
  const struct {
    const char* status;
    std::string headers;
    Kind kind;
  } cases[] = {
      {"307 Temporary Redirect", away, Kind::Elsewhere},
      {"308 Permanent Redirect", away, Kind::Elsewhere},
      {"302 Found", away, Kind::Elsewhere},
      {"302 Found", "Location: " + server_.Url("/bbs/forum.php") + "\r\n" + authCookie,
       Kind::LoggedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + c.headers);
    server_.Answer(otherForum_.PostTarget(), LoopbackServer::Response("", c.headers, c.status));
    const LoginOutcome out = LogInToForum(fetcher_, ListAddress(), false, Credentials());
    EXPECT_EQ(out.kind, c.kind) << Utf8(out.message);
    if (c.kind == Kind::Elsewhere) {
      EXPECT_EQ(Utf8(out.message), "论坛把登录转到了别处，没有跟随，请在浏览器中登录");
      EXPECT_EQ(out.cookie, "");
    }
    // The form and its post, and nothing after.
    EXPECT_EQ(server_.Requests().size(), 2u);
    server_.ForgetRequests();
  }
  EXPECT_TRUE(other_.Requests().empty());
  ExpectNothingWentElsewhere();
}

// Cookies the login page sets for a domain its host is not in are no cookies of the forum:
// neither posted back nor kept. Discuz's own, for the host or a domain it lies in, are.
TEST_F(DiscuzLoginTest, CookiesForAnotherDomainAreNotKept) {
  MembersForum forum(server_);
  server_.Answer(forum.LoginPageTarget(),
                 LoopbackServer::Response(LoginPageOf(server_, forum),
                                          kSessionCookies +
                                              "Set-Cookie: alien=1; path=/; domain=example.com\r\n"
                                              "Set-Cookie: near=2; path=/; domain=127.0.0.2\r\n"
                                              "Set-Cookie: own=3; path=/; domain=127.0.0.1\r\n"));
  const LoginOutcome out = LogInToForum(fetcher_, forum.ListAddress(), false, Credentials());
  ASSERT_EQ(out.kind, Kind::LoggedIn) << Utf8(out.message);
  EXPECT_EQ(out.cookie.find("alien"), Text::npos) << out.cookie;
  EXPECT_EQ(out.cookie.find("near"), Text::npos) << out.cookie;
  EXPECT_NE(out.cookie.find("own=3"), Text::npos) << out.cookie;
  const std::string post = server_.LastRequest();
  EXPECT_NE(post.find("own=3"), std::string::npos) << post;
  EXPECT_EQ(post.find("alien"), std::string::npos) << post;
  EXPECT_EQ(post.find("near"), std::string::npos) << post;
}

// A forum that moved to https on the same host is the same forum: its login page's redirect
// is followed, and the form is posted there with the session it began.
TEST_F(DiscuzLoginTest, AForumMovedToHttpsOnTheSameHostStillLogsIn) {
  if (!test::HasTlsSupport()) GTEST_SKIP() << "tests built without OpenSSL";
  LoopbackServer secure(LoopbackServer::Mode::Tls);
  MembersForum forum(secure);
  Fetcher trusting({.certificateAuthorities = test::TestAuthorityFile()});
  MembersForum plain(server_);
  server_.Answer(
      plain.LoginPageTarget(),
      LoopbackServer::Response("", "Location: " + secure.Url(forum.LoginPageTarget()) + "\r\n",
                               "301 Moved Permanently"));
  const LoginOutcome out = LogInToForum(trusting, plain.ListAddress(), false, Credentials());
  EXPECT_EQ(out.kind, Kind::LoggedIn) << Utf8(out.message);
  EXPECT_EQ(out.cookie, forum.MemberCookie());
  ASSERT_EQ(secure.Requests().size(), 2u);
  EXPECT_TRUE(HoldsPassword(secure.Requests()[1]));
  EXPECT_EQ(server_.Requests().size(), 1u);  // the login page's address alone
}

}  // namespace
}  // namespace qw
