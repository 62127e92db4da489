#include "web/fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "text/codepage.h"
#include "web/http_exchange.h"

namespace qw {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The request head up to its empty line.
std::string Head(const std::string& request) {
  return request.substr(0, request.find("\r\n\r\n") + 4);
}

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// "At once", told apart from a wait for a time-out of many seconds, on a machine that may be
// busy and under a sanitizer; how long it really takes is measured by fetch_bench.
constexpr auto kAtOnce = 2s;

class FetcherTest : public ::testing::Test {
 protected:
  LoopbackServer server;
  Fetcher fetcher;
};

// A result that carries nothing but its failure and some words about it.
void ExpectOnlyFailure(const FetchResult& result, FetchFailure failure) {
  EXPECT_EQ(result.failure, failure);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.httpStatus, 0);
  EXPECT_EQ(result.body, "");
  EXPECT_EQ(result.headers, "");
  EXPECT_EQ(result.cookiesSet, "");
  EXPECT_NE(result.detail, "");
}

// A name lookup that does not answer until opened (or for kLongest, so that a caller that
// waits for it fails its test instead of hanging it): the lookup's thread blocks in it and
// no stop request reaches it.
class StuckLookup {
 public:
  ~StuckLookup() { Open(); }
  // The name-lookup hook of a Fetcher.
  std::function<bool()> Hook() {
    return [this] {
      ++entered_;
      opened_.wait_for(kLongest);
      ++left_;
      return true;
    };
  }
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
  static constexpr auto kLongest = 30s;
  std::promise<void> gate_;
  std::shared_future<void> opened_ = gate_.get_future().share();
  std::atomic<bool> open_{false};
  std::atomic<int> entered_{0};
  std::atomic<int> left_{0};
};

TEST_F(FetcherTest, MonitorRequestBytesOnTheWire) {
  server.Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
                LoopbackServer::Response("<root>list</root>"));
  const Text url = server.Url("/forum.php?mod=forumdisplay&fid=2&inajax=1");
  const FetchResult result = fetcher.Fetch(url);
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(result.httpStatus, 200);
  EXPECT_EQ(result.body, "<root>list</root>");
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

// Forums turn away clients they do not know: a request names a current desktop browser, or
// the one the Fetcher was given, unless its own header lines name another; GET and POST alike.
TEST_F(FetcherTest, EveryRequestNamesTheBrowserItWasGiven) {
  server.Answer("/ua", LoopbackServer::Response("ok"));
  const std::string firefox =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0";
  const std::string ie6 = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
  const struct {
    const char* what;
    Text given;
    HttpMethod method;
    Text headers;
    std::string seen;
  } cases[] = {
      {"default GET", "", HttpMethod::Get, "", firefox},
      {"default POST", "", HttpMethod::Post, "", firefox},
      {"given GET", ie6, HttpMethod::Get, "", ie6},
      {"given POST", ie6, HttpMethod::Post, "", ie6},
      {"the request's own line wins", ie6, HttpMethod::Get, "User-Agent: Own/1\r\n", "Own/1"},
  };
  for (const auto& c : cases) {
    Fetcher fetcher({.userAgent = c.given});
    server.ForgetRequests();
    RequestOptions options;
    options.method = c.method;
    options.headers = c.headers;
    options.postData = "a=1";
    const FetchResult result = fetcher.Fetch(server.Url("/ua"), options);
    ASSERT_TRUE(result.Ok()) << c.what;
    ASSERT_EQ(server.Requests().size(), 1u) << c.what;
    EXPECT_NE(server.Requests()[0].find("\r\nUser-Agent: " + c.seen + "\r\n"), std::string::npos)
        << c.what << "\n"
        << server.Requests()[0];
  }
}

TEST_F(FetcherTest, ResultCarriesHeadersAndCookies) {
  server.Answer("/c", LoopbackServer::Response("c", "Set-Cookie: a=1; path=/\r\n"));
  server.Answer("/plain", LoopbackServer::Response("p"));
  const struct {
    const char* target;
    Text cookies;
  } cases[] = {{"/c", "a=1;"}, {"/plain", ""}};
  for (const auto& c : cases) {
    const FetchResult result = fetcher.Fetch(server.Url(c.target));
    EXPECT_EQ(result.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << result.headers;
    EXPECT_EQ(result.headers.substr(result.headers.size() - 4), "\r\n\r\n");
    EXPECT_EQ(result.cookiesSet, c.cookies);
  }
}

TEST_F(FetcherTest, ABodyLimitReadsTheStartOfThePageOnly) {
  server.Answer("/long", LoopbackServer::Response(std::string(100, 'a') + std::string(900, 'b')));
  RequestOptions options;
  options.bodyLimit = 100;
  const FetchResult result = fetcher.Fetch(server.Url("/long"), options);
  EXPECT_TRUE(result.Ok()) << result.detail;
  EXPECT_TRUE(result.cut);
  EXPECT_EQ(result.body, std::string(100, 'a'));
  EXPECT_FALSE(fetcher.Fetch(server.Url("/long")).cut);
}

TEST_F(FetcherTest, TimesOutAgainstASilentServer) {
  server.Stall("/silent");
  RequestOptions options;
  options.timeoutSeconds = 1;
  const auto start = Clock::now();
  const FetchResult result = fetcher.Fetch(server.Url("/silent"), options);
  const auto elapsed = Since(start);
  ExpectOnlyFailure(result, FetchFailure::TimedOut);
  EXPECT_GE(elapsed, 1000ms);
  EXPECT_LT(elapsed, 1000ms + kAtOnce);  // not the default 60 s
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.WaitIdle(2s));  // the abandoned exchange closed its connection
}

TEST_F(FetcherTest, ZeroOrNegativeTimeoutExpiresAtOnce) {
  server.Answer("/fast", LoopbackServer::Response("page"));
  server.Stall("/silent");
  for (const char* target : {"/fast", "/silent"}) {
    for (int seconds : {0, -3}) {
      RequestOptions options;
      options.timeoutSeconds = seconds;
      const auto start = Clock::now();
      EXPECT_EQ(fetcher.Fetch(server.Url(target), options).failure, FetchFailure::TimedOut)
          << target << seconds;
      EXPECT_LT(Since(start), kAtOnce) << target << seconds;
    }
  }
}

// A stop that were not heeded would wait for the default time-out of 60 s.
TEST_F(FetcherTest, StopReturnsAtOnce) {
  server.Stall("/silent");
  std::stop_source stop;
  auto fetch = std::async(std::launch::async, [&] {
    FetchResult result = fetcher.Fetch(server.Url("/silent"), {}, stop.get_token());
    return std::make_pair(std::move(result), Clock::now());
  });
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  std::this_thread::sleep_for(300ms);  // well into the silent wait
  const auto stopped = Clock::now();
  stop.request_stop();
  const auto [result, returned] = fetch.get();
  ExpectOnlyFailure(result, FetchFailure::Stopped);
  EXPECT_LT(returned - stopped, kAtOnce);
  EXPECT_TRUE(server.WaitIdle(kAtOnce));  // the stalled connection was given up
}

TEST_F(FetcherTest, AFetchIsNotHeldBehindAStalledOne) {
  server.Stall("/silent");
  server.Answer("/page", LoopbackServer::Response("page"));
  std::stop_source stop;
  auto stalled = std::async(std::launch::async, [&] {
    return fetcher.Fetch(server.Url("/silent"), {}, stop.get_token());
  });
  ASSERT_TRUE(server.WaitForRequests(1, 5s));

  // Held behind the stalled fetch, it would wait for that one's time-out of 60 s.
  const auto start = Clock::now();
  EXPECT_EQ(fetcher.Fetch(server.Url("/page")).body, "page");
  EXPECT_LT(Since(start), kAtOnce);
  stop.request_stop();
  EXPECT_EQ(stalled.get().failure, FetchFailure::Stopped);
}

// Fetches under way at the same time all go out on the Fetcher's one exchange thread: eight
// callers waiting add eight threads to the process, not sixteen.
TEST_F(FetcherTest, FetchesAtTheSameTimeShareOneExchangeThread) {
  if (test::ThreadCount() < 0) GTEST_SKIP() << "no /proc";
  server.Stall("/silent");
  server.Answer("/page", LoopbackServer::Response("page"));
  ASSERT_EQ(fetcher.Fetch(server.Url("/page")).body, "page");
  const int before = test::ThreadCount();
  constexpr int kCallers = 8;
  std::stop_source stop;
  std::vector<std::future<FetchResult>> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.push_back(std::async(std::launch::async, [&] {
      return fetcher.Fetch(server.Url("/silent"), {}, stop.get_token());
    }));
  }
  ASSERT_TRUE(server.WaitForRequests(1 + kCallers, 5s));
  EXPECT_LE(test::ThreadCount(), before + kCallers);
  stop.request_stop();
  for (auto& caller : callers) EXPECT_EQ(caller.get().failure, FetchFailure::Stopped);
}

// An address is fetched over http when it has no scheme (a host, maybe with a port, counts as
// none), as it is written when its scheme is http or https in any case, and not at all
// otherwise.
TEST_F(FetcherTest, SchemeRule) {
  server.Answer("/x", LoopbackServer::Response("found"));
  const std::string port = std::to_string(server.Port());
  const struct {
    Text address;
    FetchFailure failure;
  } cases[] = {
      {"127.0.0.1:" + port + "/x", FetchFailure::None},
      {"localhost:" + port + "/x", FetchFailure::None},
      {"HTTP://127.0.0.1:" + port + "/x", FetchFailure::None},
      {"hTTp://localhost:" + port + "/x", FetchFailure::None},
      {"ftp://127.0.0.1:" + port + "/x", FetchFailure::BadAddress},
      {"file:///etc/passwd", FetchFailure::BadAddress},
      {"javascript:alert(1)", FetchFailure::BadAddress},
      {"mailto:a@127.0.0.1", FetchFailure::BadAddress},
      {"", FetchFailure::BadAddress},
      {"   ", FetchFailure::BadAddress},
      {"\xA1\xA1", FetchFailure::BadAddress},  // a GBK full-width blank
      {" \xA1\xA1 ", FetchFailure::BadAddress},
  };
  std::size_t fetched = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const FetchResult result = fetcher.Fetch(c.address);
    if (c.failure == FetchFailure::None) {
      EXPECT_TRUE(result.Ok()) << result.detail;
      EXPECT_EQ(result.body, "found");
      ++fetched;
    } else {
      ExpectOnlyFailure(result, c.failure);
    }
    EXPECT_EQ(server.Requests().size(), fetched);
  }
  EXPECT_EQ(server.LastRequest().rfind("GET /x HTTP/1.1\r\nHost: localhost:" + port + "\r\n", 0),
            0u)
      << server.LastRequest();
}

TEST_F(FetcherTest, AlreadyStoppedMakesNoRequest) {
  std::stop_source stopped;
  stopped.request_stop();
  ExpectOnlyFailure(fetcher.Fetch(server.Url("/x"), {}, stopped.get_token()),
                    FetchFailure::Stopped);
  // A bad address is told as such, stop or not.
  ExpectOnlyFailure(fetcher.Fetch(" ", {}, stopped.get_token()), FetchFailure::BadAddress);
  EXPECT_EQ(server.Connections(), 0);
}

// Fetches in a row go out over the connection the last one left open. A connection whose transfer
// was given up is closed, and the next fetch opens another.
TEST_F(FetcherTest, FetchesOfAHostInARowShareOneConnection) {
  server.Answer("/a", LoopbackServer::KeepAliveResponse("a"));
  server.Answer("/b", LoopbackServer::KeepAliveResponse("b", "Set-Cookie: s=1; path=/\r\n"));
  server.Stall("/silent");
  RequestOptions project;
  project.jar = "project";
  EXPECT_EQ(fetcher.Fetch(server.Url("/a")).body, "a");
  EXPECT_EQ(fetcher.Fetch(server.Url("/b"), project).body, "b");
  EXPECT_EQ(fetcher.Fetch(server.Url("/a")).body, "a");
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Connections(), 1);

  RequestOptions brief;
  brief.timeoutSeconds = 1;
  EXPECT_EQ(fetcher.Fetch(server.Url("/silent"), brief).failure, FetchFailure::TimedOut);
  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] {
    return fetcher.Fetch(server.Url("/silent"), {}, stop.get_token());
  });
  ASSERT_TRUE(server.WaitForRequests(5, 5s));
  stop.request_stop();
  EXPECT_EQ(stopped.get().failure, FetchFailure::Stopped);

  const FetchResult after = fetcher.Fetch(server.Url("/a"), project);
  EXPECT_EQ(after.body, "a");
  EXPECT_NE(Head(server.LastRequest()).find("\r\nCookie: s=1\r\n"), std::string::npos);
  EXPECT_EQ(server.Requests().size(), 6u);
  // The time-out's transfer went out on the open connection; the stop's and the last
  // fetch's each needed a new one.
  EXPECT_EQ(server.Connections(), 3);
}

TEST_F(FetcherTest, RepeatedTimeoutsLeaveNoThreadsOrFiles) {
  if (test::ThreadCount() < 0) GTEST_SKIP() << "no /proc";
  server.Stall("/silent");
  const Text url = server.Url("/silent");
  RequestOptions options;
  options.timeoutSeconds = 0;
  fetcher.Fetch(url, options);  // lets libcurl set up what it keeps for the process
  ASSERT_TRUE(server.WaitIdle(5s));
  const int threads = test::ThreadCount();
  const int files = test::OpenFileCount();

  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(fetcher.Fetch(url, options).failure, FetchFailure::TimedOut);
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

// With the time-out left out, a fetch that takes several seconds is still waited for.
TEST_F(FetcherTest, LeftOutTimeoutWaitsLongerThanSeconds) {
  EXPECT_EQ(RequestOptions().timeoutSeconds, kDefaultTimeoutSeconds);
  server.Answer("/slow", LoopbackServer::Response("slow page"));
  StuckLookup lookup;
  Fetcher stuck({.nameLookup = lookup.Hook()});
  auto fetch = std::async(std::launch::async, [&] { return stuck.Fetch(server.Url("/slow")); });
  EXPECT_EQ(fetch.wait_for(2500ms), std::future_status::timeout);
  lookup.Open();
  EXPECT_EQ(fetch.get().body, "slow page");
}

// A name lookup that never answers holds its request back; the caller still returns at the
// time-out, long before the lookup would answer (kLongest).
TEST_F(FetcherTest, StuckNameLookupDoesNotHoldTheCaller) {
  server.Answer("/page", LoopbackServer::Response("page"));
  StuckLookup lookup;
  Fetcher stuck({.nameLookup = lookup.Hook()});
  for (int i = 0; i < 2; ++i) {
    RequestOptions options;
    options.timeoutSeconds = 1;
    const auto start = Clock::now();
    ExpectOnlyFailure(stuck.Fetch(server.Url("/page"), options), FetchFailure::TimedOut);
    const auto elapsed = Since(start);
    EXPECT_GE(elapsed, 1000ms) << i;
    EXPECT_LT(elapsed, 1000ms + kAtOnce) << i;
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
TEST_F(FetcherTest, ExitWithAStuckExchangeIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Fetcher stuck({.nameLookup = [] {
          std::this_thread::sleep_for(60s);
          return true;
        }});
        RequestOptions options;
        options.timeoutSeconds = 0;
        const auto start = Clock::now();
        const bool timedOut =
            stuck.Fetch(server.Url("/page"), options).failure == FetchFailure::TimedOut;
        const bool prompt = Since(start) < kAtOnce;
        std::this_thread::sleep_for(200ms);  // the exchange reaches its lookup
        std::exit(timedOut && prompt ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// An exchange that has ended by the time a late-waking caller looks counts as timed out
// when the time has run out meanwhile, although the page has arrived.
TEST_F(FetcherTest, TimeoutWinsOverAPageFinishedInTheSameMoment) {
  server.Answer("/page", LoopbackServer::Response("page"));
  StuckLookup lookup;
  RequestOptions options;
  options.timeoutSeconds = 1;
  const auto start = Clock::now();
  int wakes = 0;
  // The caller wakes at the time-out and, before it looks, lets the exchange finish.
  Fetcher late({.nameLookup = lookup.Hook(), .callerWake = [&] {
                  ++wakes;
                  lookup.Open();
                  ASSERT_TRUE(server.WaitForRequests(1, 2s));
                  ASSERT_TRUE(server.WaitIdle(2s));  // the page went out whole
                  std::this_thread::sleep_until(start + 1000ms + 300ms);
                }});
  EXPECT_EQ(late.Fetch(server.Url("/page"), options).failure, FetchFailure::TimedOut);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The same late look before the time runs out finds the page.
TEST_F(FetcherTest, AFinishedPageIsTakenBeforeTheTimeout) {
  server.Answer("/page", LoopbackServer::Response("page"));
  RequestOptions options;
  options.timeoutSeconds = 5;
  Fetcher late({.callerWake = [] { std::this_thread::sleep_for(300ms); }});
  const FetchResult result = late.Fetch(server.Url("/page"), options);
  EXPECT_TRUE(result.Ok()) << result.detail;
  EXPECT_EQ(result.body, "page");
}

}  // namespace
}  // namespace qw
