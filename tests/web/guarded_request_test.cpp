#include "web/guarded_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "support/loopback_server.h"
#include "text/codepage.h"
#include "web/charset.h"
#include "web/http_exchange.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class GuardedRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetStoredCookies(); }
  void TearDown() override { SetNameLookupHook({}); }
  LoopbackServer server;
};

// A name lookup that does not answer until opened (or for kLongest, so that a caller that
// waits for it fails its test instead of hanging it): the exchange thread blocks in it and
// no stop request reaches it.
class StuckLookup {
 public:
  StuckLookup() {
    SetNameLookupHook([this] {
      ++entered_;
      opened_.wait_for(kLongest);
      ++left_;
    });
  }
  ~StuckLookup() { Open(); }
  void Open() {
    if (!open_.exchange(true)) gate_.set_value();
  }
  int Entered() const { return entered_; }
  bool WaitLeft(int n, std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (left_ < n && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return left_ >= n;
  }

 private:
  static constexpr auto kLongest = 5s;
  std::promise<void> gate_;
  std::shared_future<void> opened_ = gate_.get_future().share();
  std::atomic<bool> open_{false};
  std::atomic<int> entered_{0};
  std::atomic<int> left_{0};
};

TEST(TimeoutMessage, IsTheGbkText) {
  const Text message = TimeoutMessage();
  // 超时返回 then the full-width comma A3 AC; the name inside the full-width quotes A3 A2.
  EXPECT_EQ(message.substr(0, 10), "\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xAC");
  EXPECT_NE(message.find("\xA3\xA2\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xA2"), std::string::npos);
  EXPECT_EQ(Utf8(message),
            "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置"
            "长一些。");
}

TEST_F(GuardedRequestTest, MonitorRequestBytesOnTheWire) {
  server.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                LoopbackServer::Response("<root>list</root>"));
  Text url = server.Url("/forum.php?mod=forumdisplay&fid=2&inajax=1");
  EXPECT_EQ(GuardedRequest(url), "<root>list</root>");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string expected =
      "GET /forum.php?mod=forumdisplay&fid=2&inajax=1 HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
      std::to_string(server.Port()) +
      "\r\n"
      "User-Agent: " +
      std::string(kDefaultUserAgent) + "\r\n" + kDefaultAcceptLine + "Referer: " + url + "\r\n" +
      "Accept-Language: zh-cn\r\n\r\n";
  EXPECT_EQ(server.Requests()[0], expected);
}

TEST_F(GuardedRequestTest, OutputsWrittenAfterAFetch) {
  server.Answer("/c", LoopbackServer::Response("c", "Set-Cookie: a=1; path=/\r\n"));
  server.Answer("/plain", LoopbackServer::Response("p"));
  const struct {
    const char* target;
    Text cookies;
  } cases[] = {{"/c", "a=1;"}, {"/plain", ""}};
  for (const auto& c : cases) {
    Text url = server.Url(c.target);
    Text headers = "before";
    Text cookies = "before";
    RequestOptions options;
    options.returnedHeaders = &headers;
    options.returnedCookies = &cookies;
    GuardedRequest(url, options);
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
    EXPECT_EQ(cookies, c.cookies);
  }
}

TEST_F(GuardedRequestTest, TimesOutAgainstASilentServer) {
  server.Stall("/silent");
  Text url = server.Url("/silent");
  Text headers = "untouched";
  Text cookies = "untouched";
  RequestOptions options;
  options.timeoutSeconds = 1;
  options.resultType = 1;  // not applied to the message
  options.returnedHeaders = &headers;
  options.returnedCookies = &cookies;
  const auto start = Clock::now();
  EXPECT_EQ(GuardedRequest(url, options), TimeoutMessage());
  const auto elapsed = Since(start);
  EXPECT_GE(elapsed, 1000ms);
  EXPECT_LT(elapsed, 1600ms);
  EXPECT_EQ(headers, "untouched");
  EXPECT_EQ(cookies, "untouched");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.WaitIdle(2s));  // the abandoned exchange closed its connection
}

TEST_F(GuardedRequestTest, ZeroOrNegativeTimeoutExpiresAtOnce) {
  server.Answer("/fast", LoopbackServer::Response("page"));
  for (int seconds : {0, -3}) {
    Text url = server.Url("/fast");
    RequestOptions options;
    options.timeoutSeconds = seconds;
    const auto start = Clock::now();
    EXPECT_EQ(GuardedRequest(url, options), TimeoutMessage()) << seconds;
    EXPECT_LT(Since(start), 500ms) << seconds;
  }
}

TEST_F(GuardedRequestTest, StopReturnsEmptyWithin100Ms) {
  server.Stall("/silent");
  std::stop_source stop;
  Text url = server.Url("/silent");
  auto fetch = std::async(std::launch::async, [&] {
    const Bytes result = GuardedRequest(url, {}, stop.get_token());
    return std::make_pair(result, Clock::now());
  });
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  std::this_thread::sleep_for(300ms);  // well into the silent wait
  const auto stopped = Clock::now();
  stop.request_stop();
  const auto [result, returned] = fetch.get();
  EXPECT_EQ(result, "");
  EXPECT_LT(returned - stopped, 100ms);
  EXPECT_TRUE(server.WaitIdle(2s));
}

TEST_F(GuardedRequestTest, AFetchIsNotHeldBehindAStalledOne) {
  server.Stall("/silent");
  server.Answer("/page", LoopbackServer::Response("page"));
  std::stop_source stop;
  Text silent = server.Url("/silent");
  auto stalled =
      std::async(std::launch::async, [&] { return GuardedRequest(silent, {}, stop.get_token()); });
  ASSERT_TRUE(server.WaitForRequests(1, 5s));

  Text page = server.Url("/page");
  const auto start = Clock::now();
  EXPECT_EQ(GuardedRequest(page), "page");
  EXPECT_LT(Since(start), 1000ms);
  stop.request_stop();
  EXPECT_EQ(stalled.get(), "");
}

TEST_F(GuardedRequestTest, BlankAddressMakesNoRequest) {
  for (const Text& blank : {Text(""), Text("   "), Text("\xA1\xA1"), Text(" \xA1\xA1 ")}) {
    Text url = blank;
    Text headers = "untouched";
    RequestOptions options;
    options.returnedHeaders = &headers;
    options.proxy = "127.0.0.1:" + std::to_string(server.Port());  // would see a request
    EXPECT_EQ(GuardedRequest(url, options), "");
    EXPECT_EQ(url, blank);
    EXPECT_EQ(headers, "untouched");
  }
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(GuardedRequestTest, SchemeRuleWritesTheAddressBack) {
  const struct {
    Text in, out;
  } cases[] = {
      {"bbs.example.com/forum.php", "http://bbs.example.com/forum.php"},
      {"HTTP://bbs.example.com/", "http://HTTP://bbs.example.com/"},
      {"Https://bbs.example.com/", "http://Https://bbs.example.com/"},
      {" http://bbs.example.com/", "http:// http://bbs.example.com/"},
      {"http://bbs.example.com/", "http://bbs.example.com/"},
      {"https://bbs.example.com/", "https://bbs.example.com/"},
  };
  // An already stopped request applies the rule and then makes no request.
  std::stop_source stopped;
  stopped.request_stop();
  for (const auto& c : cases) {
    Text url = c.in;
    EXPECT_EQ(GuardedRequest(url, {}, stopped.get_token()), "");
    EXPECT_EQ(url, c.out);
  }

  server.Answer("/x", LoopbackServer::Response("found"));
  Text bare = "127.0.0.1:" + std::to_string(server.Port()) + "/x";
  EXPECT_EQ(GuardedRequest(bare), "found");
  EXPECT_EQ(bare, server.Url("/x"));
}

TEST_F(GuardedRequestTest, ResultTypeDecodesTheBody) {
  const Bytes utf8 = "最新更新";
  const Bytes big5 = "\xC5\xE9\xA8\x7C";  // 體育
  server.Answer("/utf8", LoopbackServer::Response(utf8 + Bytes("\0tail", 5)));
  server.Answer("/big5", LoopbackServer::Response(big5 + Bytes("\0tail", 5)));
  const struct {
    const char* target;
    std::optional<int> type;
    Bytes expected;
  } cases[] = {
      {"/utf8", std::nullopt, utf8 + Bytes("\0tail", 5)},
      {"/utf8", 0, utf8 + Bytes("\0tail", 5)},
      {"/utf8", 3, utf8 + Bytes("\0tail", 5)},
      {"/utf8", 1, Gbk("最新更新")},     // the text ends at the zero byte
      {"/big5", 2, "\xCC\xE5\xD3\xFD"},  // 体育 in GBK
  };
  for (const auto& c : cases) {
    Text url = server.Url(c.target);
    RequestOptions options;
    options.resultType = c.type;
    EXPECT_EQ(GuardedRequest(url, options), c.expected) << c.target << " " << c.type.value_or(-1);
  }
}

// A page of many conversion slices comes back as the whole-buffer route decodes it.
TEST_F(GuardedRequestTest, BigUtf8PageDecoded) {
  Bytes page;
  while (page.size() < 3 * 1024 * 1024) page += "<li>最新更新 e\xCC\x81 \xF0\x9F\x98\x80</li>\n";
  server.Answer("/big", LoopbackServer::Response(page));
  Text url = server.Url("/big");
  RequestOptions options;
  options.resultType = 1;
  const Bytes decoded = GuardedRequest(url, options);
  EXPECT_EQ(decoded.size(), Utf16ToText(TextToUtf16(page), kCodePageGbk).size());
  EXPECT_TRUE(decoded == Utf16ToText(TextToUtf16(page), kCodePageGbk));
}

TEST_F(GuardedRequestTest, RepeatedTimeoutsLeaveNoThreadsOrFiles) {
  if (test::ThreadCount() < 0) GTEST_SKIP() << "no /proc";
  server.Stall("/silent");
  Text url = server.Url("/silent");
  RequestOptions options;
  options.timeoutSeconds = 0;
  GuardedRequest(url, options);  // lets libcurl set up what it keeps for the process
  ASSERT_TRUE(server.WaitIdle(5s));
  const int threads = test::ThreadCount();
  const int files = test::OpenFileCount();

  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(GuardedRequest(url, options), TimeoutMessage());
  }
  ASSERT_TRUE(server.WaitIdle(5s));
  // An ending thread can linger in the task list for a moment. Fewer than before is fine:
  // what an earlier test left behind may have closed meanwhile.
  const auto deadline = Clock::now() + 2s;
  while ((test::ThreadCount() > threads || test::OpenFileCount() > files) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_LE(test::ThreadCount(), threads);
  EXPECT_LE(test::OpenFileCount(), files);
}

class CountingWindow : public MemoryWindow {
 public:
  void HandlePendingEvents() override {
    ++handled;
    if (onEvents) onEvents();
  }
  std::atomic<int> handled{0};
  std::function<void()> onEvents;
};

TEST(RequestTimeout, SixtySecondsUnlessGiven) {
  const struct {
    std::optional<int> seconds;
    std::chrono::milliseconds expected;
  } cases[] = {{std::nullopt, 60000ms}, {0, 0ms}, {2, 2000ms}, {-3, -3000ms}, {90, 90000ms}};
  for (const auto& c : cases) {
    RequestOptions options;
    options.timeoutSeconds = c.seconds;
    EXPECT_EQ(RequestTimeout(options), c.expected) << c.seconds.value_or(-1);
  }
}

// With the time-out left out, a fetch that takes several seconds is still waited for.
TEST_F(GuardedRequestTest, LeftOutTimeoutWaitsLongerThanSeconds) {
  server.Answer("/slow", LoopbackServer::Response("slow page"));
  StuckLookup lookup;
  Text url = server.Url("/slow");
  auto fetch = std::async(std::launch::async, [&] { return GuardedRequest(url); });
  EXPECT_EQ(fetch.wait_for(2500ms), std::future_status::timeout);
  lookup.Open();
  EXPECT_EQ(fetch.get(), "slow page");
}

// A name lookup that never answers holds the exchange thread; the caller still returns
// at the time-out, within a short bound, with the window's events handled meanwhile.
TEST_F(GuardedRequestTest, StuckNameLookupDoesNotHoldTheCaller) {
  server.Answer("/page", LoopbackServer::Response("page"));
  StuckLookup lookup;
  for (const bool withWindow : {false, true}) {
    CountingWindow window;
    Text url = server.Url("/page");
    RequestOptions options;
    options.timeoutSeconds = 1;
    const auto start = Clock::now();
    EXPECT_EQ(GuardedRequest(url, options, {}, withWindow ? &window : nullptr), TimeoutMessage());
    const auto elapsed = Since(start);
    EXPECT_GE(elapsed, 1000ms) << withWindow;
    EXPECT_LT(elapsed, 1000ms + kAbandonWait + 400ms) << withWindow;
  }
  EXPECT_EQ(lookup.Entered(), 2);
  // Once the lookup answers, the abandoned exchanges end by themselves without a request.
  lookup.Open();
  EXPECT_TRUE(lookup.WaitLeft(2, 2s));
  EXPECT_TRUE(server.WaitIdle(2s));
  EXPECT_EQ(server.Requests().size(), 0u);
}

// An exchange stuck in its lookup at exit lets the process end cleanly: no leak reported,
// no crash, exit code 0; a caller held until the lookup answers exits with 1.
TEST_F(GuardedRequestTest, ExitWithAStuckExchangeIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetNameLookupHook([] { std::this_thread::sleep_for(10s); });
        Text url = server.Url("/page");
        RequestOptions options;
        options.timeoutSeconds = 0;
        const auto start = Clock::now();
        const bool timedOut = GuardedRequest(url, options) == TimeoutMessage();
        const bool prompt = Since(start) < 1s;
        std::this_thread::sleep_for(200ms);  // the exchange reaches its lookup
        std::exit(timedOut && prompt ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// An exchange that ends in the same pass of the wait in which the time runs out counts as
// timed out, although the page has arrived.
TEST_F(GuardedRequestTest, TimeoutWinsOverAPageFinishedInTheSamePass) {
  server.Answer("/page", LoopbackServer::Response("page"));
  StuckLookup lookup;
  CountingWindow window;
  Text url = server.Url("/page");
  RequestOptions options;
  options.timeoutSeconds = 1;
  const auto start = Clock::now();
  bool first = true;
  // The first event pass lets the exchange finish and runs past the deadline, so the next
  // pass sees both the finished exchange and the time-out.
  window.onEvents = [&] {
    if (!first) return;
    first = false;
    lookup.Open();
    ASSERT_TRUE(server.WaitForRequests(1, 2s));
    std::this_thread::sleep_until(start + 1000ms + 300ms);
  };
  EXPECT_EQ(GuardedRequest(url, options, {}, &window), TimeoutMessage());
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(GuardedRequestTest, WindowEventsHandledWhileWaiting) {
  server.Stall("/silent");
  CountingWindow window;
  Text url = server.Url("/silent");
  RequestOptions options;
  options.timeoutSeconds = 1;
  EXPECT_EQ(GuardedRequest(url, options, {}, &window), TimeoutMessage());
  // Events are handled in short slices, not once at the end.
  EXPECT_GE(window.handled.load(), 20);
}

}  // namespace
}  // namespace qw
