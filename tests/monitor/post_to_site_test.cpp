// POST到网站: the body the receiver gets, and one POST per round that found something, sent
// after the round's window work and given up on at a stop.
#include "monitor/post_to_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "support/one_pass.h"
#include "text/codepage.h"
#include "web/http_exchange.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;
using test::LoopbackServer;

// The head and the body of a recorded request.
std::string HeadOf(const std::string& request) {
  return request.substr(0, request.find("\r\n\r\n"));
}
std::string BodyOf(const std::string& request) {
  return request.substr(request.find("\r\n\r\n") + 4);
}

TEST(PostBody, OneObjectPerPostInOrderEscapedAsJsonInUtf8) {
  Project project;
  project.catalog = "12";
  project.sort = "3";
  project.agree = Gbk("是");
  const Post first{.site = Gbk("论坛甲"),
                   // A quote, a backslash, a tab, a control byte, Chinese, and the
                   // references a page writes: the receiver gets what PostList shows.
                   .title = Gbk("\"新帖\" a\\b\tc\x1f 标题 &amp; &#128512;"),
                   .address = "http://bbs.example.com/forum.php?mod=viewthread&amp;tid=7",
                   .time = "12-13 01:02:03"};
  const Post second{.site = "b", .title = "t", .address = "http://b/", .time = "x"};
  EXPECT_EQ(PostBody({first, second}, project),
            "[{\"site\":\"论坛甲\","
            "\"title\":\"\\\"新帖\\\" a\\\\b\\tc\\u001f 标题 & 😀\","
            "\"address\":\"http://bbs.example.com/forum.php?mod=viewthread&tid=7\","
            "\"time\":\"12-13 01:02:03\",\"catalog\":\"12\",\"sort\":\"3\",\"agree\":\"是\"},"
            "{\"site\":\"b\",\"title\":\"t\",\"address\":\"http://b/\",\"time\":\"x\","
            "\"catalog\":\"12\",\"sort\":\"3\",\"agree\":\"是\"}]");
  // A project whose posting fields were left empty sends them empty.
  EXPECT_EQ(PostBody({second}, Project{}),
            "[{\"site\":\"b\",\"title\":\"t\",\"address\":\"http://b/\",\"time\":\"x\","
            "\"catalog\":\"\",\"sort\":\"\",\"agree\":\"\"}]");
  EXPECT_EQ(PostBody({}, project), "[]");
}

TEST(PostAddressProblem, OnlyHttpAndHttpsAddressesAreTaken) {
  struct Case {
    const char* address;
    const char* problem;  // UTF-8; "" for none
  } cases[] = {
      {"http://127.0.0.1:8080/in", ""},
      {"HTTPS://example.com/in?a=1", ""},
      {" http://example.com/in ", ""},
      {"example.com:8080/in", ""},  // no scheme: fetched over http like every address
      {"", "POST地址为空，请填写 http:// 或 https:// 开头的地址"},
      {" \t ", "POST地址为空，请填写 http:// 或 https:// 开头的地址"},
      {"ftp://example.com/in", "POST地址只能以 http:// 或 https:// 开头：ftp://example.com/in"},
      {"htp://example.com/in", "POST地址只能以 http:// 或 https:// 开头：htp://example.com/in"},
      {"mailto:me@example.com", "POST地址只能以 http:// 或 https:// 开头：mailto:me@example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(PostAddressProblem(c.address), Gbk(c.problem)) << c.address;
}

class PostToSiteTest : public test::StoresTest {
 protected:
  void SetUp() override {
    Project p;
    p.siteName = Gbk("论坛甲");
    p.url = forum_.Url("/list");
    p.gbk = Text("1");
    p.expression = test::kSimpleExpression;
    p.catalog = "12";
    p.sort = "3";
    p.agree = Text("1");
    projects_.ReplaceAll({p});
    test::CheckedBefore(projects_, posts_);
    Serve({1});
    Choose(forum_.Url("/receive"));
  }
  // The list page with these threads, newest first: "<a href="t.php?tid=N">帖N</a>".
  void Serve(std::initializer_list<int> ids) {
    std::string page = "<root>";
    for (int id : ids)
      page += "<a href=\"t.php?tid=" + std::to_string(id) + "\">" + Gbk("帖") + std::to_string(id) +
              "</a>\r\n";
    forum_.Answer("/list?inajax=1", LoopbackServer::Response(page + "</root>"));
  }
  void Choose(const Text& address) {
    projects_.watch.alert = AlertMode::Post;
    projects_.watch.postAddress = address;
  }
  void Round(std::stop_token stop = {}) {
    test::CheckEveryProjectOnce(window_, projects_, posts_, fetcher_, stop, timings_);
  }
  // The POSTs the forum's server got, which also serves the list.
  std::vector<std::string> Posts() {
    std::vector<std::string> posts;
    for (const std::string& r : forum_.Requests())
      if (r.rfind("POST ", 0) == 0) posts.push_back(r);
    return posts;
  }
  // What the receiver is sent for thread `id` of the list.
  std::string Entry(int id, const Text& time) {
    return "{\"site\":\"论坛甲\",\"title\":\"帖" + std::to_string(id) + "\",\"address\":\"" +
           forum_.Url("/t.php?tid=" + std::to_string(id)) + "\",\"time\":\"" + time +
           "\",\"catalog\":\"12\",\"sort\":\"3\",\"agree\":\"1\"}";
  }
  Text Status() { return window_.StatusText(kStatusMessagePart); }
  // The end of a round that found `found` posts, with `shown` in 最新更新.
  Text EndText(int found, int shown) {
    return JoinTexts({Gbk(" 本轮执行完毕！  本轮新帖："), IntToText(found), Gbk(" 条  最新更新共 "),
                      IntToText(shown), Gbk(" 条   60 秒后继续下轮..")});
  }

  LoopbackServer forum_;
  MonitorTimings timings_{.projectPauseMs = 0,

                          .msPerSecond = 1,
                          .fetchTimeoutSeconds = 30,
                          .postTimeoutSeconds = 1};
};

TEST_F(PostToSiteTest, OnePostPerRoundWithNewPostsAndNoneForARoundWithout) {
  forum_.Answer("/receive", LoopbackServer::Response("ok"));
  Round();
  std::vector<std::string> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  const std::string head = HeadOf(posts[0]);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /receive HTTP/1.1");
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;
  const Text firstTime = posts_.Shown()[0].time;
  EXPECT_EQ(BodyOf(posts[0]), "[" + Entry(1, firstTime) + "]");
  EXPECT_EQ(Status(), EndText(1, 1) + Gbk(" 已POST到网站：1 条新帖"));

  Round();  // nothing new: nothing sent, nothing said
  EXPECT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Status(), EndText(0, 1));

  // Two new threads: one POST with both, newest first; the one sent before is not repeated.
  Serve({3, 2, 1});
  Round();
  posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  const Text time = posts_.Shown()[0].time;
  EXPECT_EQ(BodyOf(posts[1]), "[" + Entry(3, time) + "," + Entry(2, time) + "]");
  EXPECT_EQ(Status(), EndText(2, 3) + Gbk(" 已POST到网站：2 条新帖"));
}

// The receiver may be on the forum's own host; it gets none of the forum's cookies, neither
// the project's nor those the forum's pages set.
TEST_F(PostToSiteTest, TheReceiverGetsNoneOfTheForumsCookies) {
  forum_.Answer("/receive", LoopbackServer::Response("ok"));
  int thread = 10;
  for (const bool projectCookie : {false, true}) {
    SCOPED_TRACE(projectCookie ? "with the project's cookie" : "without");
    Project p = *projects_.At(0);
    p.cookie = projectCookie ? "auth=secret" : "";
    projects_.Replace(0, p);
    // A new thread each round, on a page that sets the forum's session cookie.
    const std::string id = std::to_string(++thread);
    forum_.Answer("/list?inajax=1", LoopbackServer::Response("<root><a href=\"t.php?tid=" + id +
                                                                 "\">t" + id + "</a></root>",
                                                             "Set-Cookie: sid=forum; path=/\r\n"));
    forum_.ForgetRequests();
    Round();
    const std::vector<std::string> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(HeadOf(posts[0]).find("Cookie"), std::string::npos) << posts[0];
  }
}

TEST_F(PostToSiteTest, NothingGoesWithAnotherWayOfTellingChosen) {
  forum_.Answer("/receive", LoopbackServer::Response("ok"));
  projects_.watch.alert = AlertMode::Balloon;
  // What the window shows is not the choice: only the user's click, through the core, is.
  window_.SetTicked(Control::BalloonRadio, false);
  window_.SetTicked(Control::PostRadio, true);
  Round();
  EXPECT_EQ(posts_.ShownCount(), 1);
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(Status(), EndText(1, 1));
}

TEST_F(PostToSiteTest, AFailedPostIsSaidAndNotRetriedAndTheNextRoundGoesOn) {
  forum_.Stall("/silent");
  forum_.Answer("/broken", LoopbackServer::Response("oops", {}, "500 Internal Server Error"));
  forum_.Answer("/moved", LoopbackServer::Response("", "Location: /receive\r\n", "302 Found"));
  struct Case {
    Text address;
    const char* reason;  // UTF-8
  } cases[] = {
      {forum_.Url("/broken"), "网站回答 HTTP 500"},
      {forum_.Url("/moved"), "网站回答 HTTP 302"},
      {forum_.Url("/silent"), "1 秒内网站没有回答"},
      {"http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/in", "网站拒绝连接"},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Choose(c.address);
    Serve({++id});
    const size_t before = forum_.Requests().size();
    const auto start = Clock::now();
    Round();
    const auto took = Clock::now() - start;
    // The POST's 1 s, not its usual 10 s nor the list's 30 s.
    EXPECT_LT(took, std::chrono::seconds(1 + 3));
    EXPECT_EQ(posts_.Shown()[0].title, Gbk("帖") + std::to_string(id));  // the post stays shown
    EXPECT_EQ(Status(), EndText(1, posts_.ShownCount()) + Gbk(" POST到网站失败：") + Gbk(c.reason) +
                            Gbk("，本轮 1 条新帖未送出"));
    // Not sent again: a round without new posts sends nothing.
    const size_t after = forum_.Requests().size();
    Round();
    EXPECT_EQ(forum_.Requests().size(), after + 1) << "only the list page";
    EXPECT_GT(after, before);
  }
  // A good receiver gets the next round's new posts, and only those.
  Choose(forum_.Url("/receive"));
  forum_.Answer("/receive", LoopbackServer::Response("ok"));
  Serve({9, 5});
  Round();
  const std::vector<std::string> posts = Posts();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(BodyOf(posts.back()), "[" + Entry(9, posts_.Shown()[0].time) + "]");
}

TEST_F(PostToSiteTest, AStopDuringTheStalledPostReturnsAtOnceAndSaysNothing) {
  forum_.Stall("/receive");
  timings_.postTimeoutSeconds = 60;
  std::stop_source stop;
  std::jthread worker([&] { Round(stop.get_token()); });
  ASSERT_TRUE(forum_.WaitForRequests(2, std::chrono::seconds(10)));
  ASSERT_EQ(Posts().size(), 1u);
  const size_t statuses = window_.StatusHistory(kStatusMessagePart).size();
  const auto start = Clock::now();
  window_.RunOnWindowThread([&] { stop.request_stop(); });
  worker.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));  // not the POST's 60 s
  EXPECT_EQ(window_.StatusHistory(kStatusMessagePart).size(), statuses);
  EXPECT_EQ(Status(), EndText(1, 1));
  EXPECT_EQ(posts_.ShownCount(), 1);
}

TEST_F(PostToSiteTest, AnAddressThatIsNoHttpAddressIsRefusedWithoutARequest) {
  struct Case {
    Text address;
    const char* problem;  // UTF-8
  } cases[] = {
      {"ftp://127.0.0.1/receive",
       "POST地址只能以 http:// 或 https:// 开头：ftp://127.0.0.1/receive"},
      {"", "POST地址为空，请填写 http:// 或 https:// 开头的地址"},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Choose(c.address);
    Serve({++id});
    Round();
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(Status(), EndText(1, posts_.ShownCount()) + Gbk(" POST到网站未发送：") +
                            Gbk(c.problem) + Gbk("，本轮 1 条新帖未送出"));
  }
}

}  // namespace
}  // namespace qw
