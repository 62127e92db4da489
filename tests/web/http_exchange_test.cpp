/*
 * Sends HTTP requests to a loopback server and checks both ends: the bytes the server received and
 * the FetchResult that came back. Requests take one of two roads. Exchange hands a bare
 * HttpRequest to a single HttpExchanges object shared by the whole test program, while Fetch and
 * Page go through the Fetcher of the fixture, which keeps cookies in named jars. Answers have to
 * be registered with the server before the fetch, and its recorded requests are read after it. The
 * HTTPS tests add a second server that speaks TLS and a Fetcher that accepts the tests' own
 * certificate authority.
 */
#include "web/http_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_server.h"
#include "text/codepage.h"
#include "web/fetcher.h"

namespace qw {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

// Held as std::string so that it can be joined to literals with +. The default line brings its own
// CRLF, so expected header blocks are built by plain joining.
const std::string kAccept = kDefaultAcceptLine;
const std::string kLanguage = "Accept-Language: zh-cn\r\n";

// The request head up to its empty line.
std::string Head(const std::string& request) {
  // Adding 4 keeps the CRLF CRLF itself, so a pattern such as "\r\nCookie: a=1\r\n" also matches
  // when that line is the last of the head. The request must contain that mark.
  return request.substr(0, request.find("\r\n\r\n") + 4);
}

// Counts by searching again from one character past the last hit, so overlapping hits count too:
// "aa" is found twice in "aaa". The comparison minds upper and lower case.
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Fields other than the address keep their defaults. The redirect loop test relies on this, as
// following redirects is the default there.
HttpRequest Get(const Text& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

// Carries out the request on exchanges the tests share, and waits for it; a stop gives up on
// it, as Stopped.
FetchResult Exchange(const HttpRequest& request, std::stop_token stop = {}) {
  // Static, so that connections left open by one call are still there for the next one.
  // AnOpenConnectionIsUsedAgain depends on it.
  static HttpExchanges exchanges;
  std::mutex mutex;
  std::condition_variable_any ended;
  std::optional<FetchResult> outcome;
  // The callback refers to the locals of this call, so Exchange may return only after the outcome
  // has arrived or the ticket has been cancelled.
  const std::uint64_t ticket = exchanges.Start(request, [&](FetchResult result) {
    // The lock is still held during notify_all. Otherwise the waiting thread could see the
    // outcome, return and destroy the condition variable while it is being notified.
    std::lock_guard lock(mutex);
    outcome = std::move(result);
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  // This form of wait returns the value of the condition, so an outcome that is already there wins
  // over a stop that came at the same time. With the default token no stop can come, and the wait
  // lasts until the callback runs.
  if (ended.wait(lock, stop, [&] { return outcome.has_value(); })) return std::move(*outcome);
  // The callback locks the same mutex. Letting go of it before Cancel means that a callback which
  // is just starting can finish instead of being blocked by this thread.
  lock.unlock();
  exchanges.Cancel(ticket);
  // This result is made here and does not come from the exchange, so its fields other than failure
  // hold their defaults.
  FetchResult stopped;
  stopped.failure = FetchFailure::Stopped;
  return stopped;
}

// One row for PrepareHeaders. The fields from method to cookies go in; userAgent and expected are
// what must come out, as the separate user agent and the finished header text. The text in what
// names the row when a check fails.
struct HeaderCase {
  const char* what;
  HttpMethod method;
  Text headers;
  Bytes body;
  Text cookies;
  Text userAgent, expected;
};

TEST(PrepareHeaders, CompletesTheCallersHeaderText) {
  const Text url = "http://bbs.example.com/forum.php?mod=forumdisplay&fid=2&inajax=1";
  const Text referer = "Referer: " + url + "\r\n";
  // The caller's text comes first, then the Accept line, Referer, Accept-Language, the content
  // lines and the cookie line, each left out when the rules say so. "RefererNo\r\n" loses just its
  // word, which leaves a bare "\r\n" in front. "Accept-Language: en" suppresses two lines, because
  // the search for "Accept" hits it as well, so that only the Referer is added. A user agent line
  // without CRLF stays in the text but yields an empty user agent.
  const HeaderCase cases[] = {
      {"monitor", HttpMethod::Get, "", "", "", kDefaultUserAgent, kAccept + referer + kLanguage},
      {"RefererNo leaves its empty line", HttpMethod::Get, "RefererNo\r\n", "", "",
       kDefaultUserAgent, "\r\n" + kAccept + kLanguage},
      {"lower-case refererno is not deleted but still stops the Referer", HttpMethod::Get,
       "refererno\r\n", "", "", kDefaultUserAgent, "refererno\r\n" + kAccept + kLanguage},
      {"Accept is found inside Accept-Language", HttpMethod::Get, "Accept-Language: en\r\n", "", "",
       kDefaultUserAgent, "Accept-Language: en\r\n" + referer},
      {"caller's user agent", HttpMethod::Get, "User-Agent:  Forum/2.0 \r\n", "", "", "Forum/2.0",
       "User-Agent:  Forum/2.0 \r\n" + kAccept + referer + kLanguage},
      {"user agent line without CRLF", HttpMethod::Get, "User-Agent: Forum/2.0", "", "", "",
       "User-Agent: Forum/2.0" + kAccept + referer + kLanguage},
      {"GET with cookies", HttpMethod::Get, "", "", "sid=1", kDefaultUserAgent,
       kAccept + referer + kLanguage + "Cookie: sid=1\r\n\r\n"},
      {"cookie text of blanks is still sent", HttpMethod::Get, "", "", "  ", kDefaultUserAgent,
       kAccept + referer + kLanguage + "Cookie:   \r\n\r\n"},
      {"POST with a body", HttpMethod::Post, "", "a=1&b=2", "", kDefaultUserAgent,
       kAccept + referer + kLanguage + kFormContentTypeLine + "Content-Length: 7\r\n"},
      {"POST body with a zero byte counts every byte", HttpMethod::Post, "", Bytes("a\0b", 3), "",
       kDefaultUserAgent,
       kAccept + referer + kLanguage + kFormContentTypeLine + "Content-Length: 3\r\n"},
      {"POST keeps the caller's content lines", HttpMethod::Post,
       "Content-Type: text/plain\r\nContent-Length: 2\r\n", "xy", "", kDefaultUserAgent,
       "Content-Type: text/plain\r\nContent-Length: 2\r\n" + kAccept + referer + kLanguage},
      {"empty POST: no content lines, cookie line kept", HttpMethod::Post, "", "", "sid=1",
       kDefaultUserAgent, kAccept + referer + kLanguage + "Cookie: sid=1\r\n\r\n"},
      {"a GET sends no content lines for a body", HttpMethod::Get, "", "x", "", kDefaultUserAgent,
       kAccept + referer + kLanguage},
  };
  // No server is involved here: PrepareHeaders is checked on its own, and the wire tests further
  // down show what becomes of its text.
  for (const auto& c : cases) {
    const PreparedHeaders p = PrepareHeaders(url, c.method, c.headers, c.body, c.cookies);
    EXPECT_EQ(p.userAgent, c.userAgent) << c.what;
    EXPECT_EQ(p.headerText, c.expected) << c.what;
  }
}

class HttpExchangeTest : public ::testing::Test {
 protected:
  // A fetch of fetcher's, in the jar of one project unless the options name another.
  FetchResult Fetch(const Text& url, RequestOptions options = {}) {
    // The options are a copy, so filling in the jar does not touch the caller's. An empty jar
    // therefore cannot be asked for through this method; tests that want a request without a jar
    // call fetcher->Fetch themselves.
    if (options.jar.empty()) options.jar = "project";
    return fetcher->Fetch(url, options);
  }
  // The page Fetch brings; a failed fetch shows as its detail instead.
  Bytes Page(const Text& url, const RequestOptions& options = {}) {
    FetchResult result = Fetch(url, options);
    // The prefix makes a failed fetch differ from the expected page and puts the reason into the
    // test's message, where an empty body would say nothing.
    return result.Ok() ? std::move(result.body) : "failed: " + result.detail;
  }
  // A fetcher that has kept no cookies yet.
  void Renew(FetcherOptions options = {}) {
    // The jars go with the old fetcher. Tests that loop over cases call this so that a cookie
    // stored in one round cannot satisfy a check in the next.
    fetcher = std::make_unique<Fetcher>(std::move(options));
  }

  // Declared before the fetcher, so it is destroyed after it: the server is still standing while
  // the fetcher winds up.
  LoopbackServer server;
  std::unique_ptr<Fetcher> fetcher = std::make_unique<Fetcher>();
};

// The server's clock, which a page's relative times ("4 秒前") count from.
TEST(AnswerDate, TheDateHeaderInUnixSeconds) {
  // A date of 0 stands for no usable date: header missing, empty or not a date. The header's name
  // matches in either case and needs no blank after the colon, but "X-Date" is a different header.
  // As a check by hand, 00:01:40 on the first day of 1970 is 60 + 40 = 100 seconds. The two-digit
  // year 94 is read as 1994.
  const struct {
    const char* headers;
    std::int64_t date;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nHost: h\r\nDate: Fri, 11 Dec 2026 03:47:45 GMT\r\n\r\n", 1796960865},
      {"HTTP/1.1 200 OK\r\ndate:Thu, 01 Jan 1970 00:01:40 GMT\r\n", 100},
      {"HTTP/1.1 200 OK\r\nDate: Sunday, 06-Nov-94 08:49:37 GMT\r\n", 784111777},
      {"HTTP/1.1 200 OK\r\nX-Date: Fri, 11 Dec 2026 03:47:45 GMT\r\n", 0},
      {"HTTP/1.1 200 OK\r\nDate: yesterday-ish\r\n", 0},
      {"HTTP/1.1 200 OK\r\nDate:\r\n", 0},
      {"HTTP/1.1 200 OK\r\n\r\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswerDate(c.headers), c.date) << c.headers;
}

TEST_F(HttpExchangeTest, AnswerComesBackInTheResult) {
  // Kept in a variable because the header block of the result is compared with it as a whole
  // further down.
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nSet-Cookie: a=1; path=/\r\n"
      "Set-Cookie: b=2; path=/\r\nConnection: close\r\n\r\n";
  // The literal is split after \xff because c, d and e are hex digits and would be read as part of
  // the escape. The length is given as 7 (a, b, zero, ff, c, d, e), since the zero byte would
  // otherwise end the text after two.
  server.Answer("/page?x=1", head + Bytes("ab\0\xff"
                                          "cde",
                                          7));
  HttpRequest request = Get(server.Url("/page?x=1"));
  request.headers = "X-Test: 1\r\n";
  const FetchResult out = Exchange(request);
  EXPECT_EQ(out.failure, FetchFailure::None);
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(out.httpStatus, 200);
  EXPECT_EQ(out.body, Bytes("ab\0\xff"
                            "cde",
                            7));  // the body as received, zero byte included
  EXPECT_EQ(out.cookiesSet, "a=1;b=2;");
  EXPECT_EQ(out.headers, head);  // status line, header lines and the empty line, all with CRLF
  EXPECT_EQ(out.detail, "");
  EXPECT_NE(Head(server.LastRequest()).find("\r\nX-Test: 1\r\n"), std::string::npos);
}

// cookiesSet joins the name=value of every Set-Cookie line, whatever the case of its name and
// with or without blanks after the colon, without blanks between them.
TEST_F(HttpExchangeTest, CookiesSetAreTheNameValuePairsOfTheSetCookieLines) {
  // What is taken runs from the first character after the blanks up to and including the first
  // ";", so "a=1; path=/" gives "a=1;" and the attributes drop out.
  const struct {
    std::string headers;
    Text expected;
  } cases[] = {
      {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n", "a=1;b=2;"},
      {"set-cookie:a=1; path=/\r\nSET-COOKIE:  b=2;\r\n", "a=1;b=2;"},
      {"Set-Cookie: a=1\r\n", ";"},  // no ";": the name is lost
      {"Content-Type: text/html\r\n", ""},
      // A header that merely holds the name sets no cookie.
      {"X-Set-Cookie: a=1; path=/\r\n", ""},
  };
  for (const auto& c : cases) {
    // The same target is registered anew in each round, so the latest answer has to take the place
    // of the one before.
    server.Answer("/set", LoopbackServer::Response("set", c.headers));
    EXPECT_EQ(Exchange(Get(server.Url("/set"))).cookiesSet, c.expected) << c.headers;
  }
}

TEST_F(HttpExchangeTest, HeaderBlockLargerThan2048BytesIsKeptWhole) {
  // The filler alone is larger than 2048 bytes, and the cookie line is placed behind it. A header
  // block cut at that size would thus lose the cookie as well as the end of the filler.
  const std::string filler(3000, 'f');
  server.Answer("/big", LoopbackServer::Response(
                            "ok", "X-Filler: " + filler + "\r\nSet-Cookie: late=9; path=/\r\n"));
  const FetchResult out = Exchange(Get(server.Url("/big")));
  EXPECT_EQ(out.body, "ok");
  EXPECT_GT(out.headers.size(), 3000u);
  EXPECT_NE(out.headers.find("X-Filler: " + filler + "\r\n"), std::string::npos);
  EXPECT_EQ(out.cookiesSet, "late=9;");
}

TEST_F(HttpExchangeTest, StatusOfTheFinalResponseWhateverItIs) {
  server.Answer("/missing", LoopbackServer::Response("gone", {}, "404 Not Found"));
  server.Answer("/broken", LoopbackServer::Response("oops", {}, "500 Internal Server Error"));
  // An error status is an answer like others: failure stays None and the body is delivered, so
  // callers have to look at httpStatus to tell a missing page.
  const struct {
    const char* target;
    long status;
    Bytes body;
  } cases[] = {{"/missing", 404, "gone"}, {"/broken", 500, "oops"}};
  for (const auto& c : cases) {
    const FetchResult out = Exchange(Get(server.Url(c.target)));
    EXPECT_EQ(out.failure, FetchFailure::None) << c.target;
    EXPECT_EQ(out.httpStatus, c.status) << c.target;
    EXPECT_EQ(out.body, c.body) << c.target;
  }
}

// Each failure comes back as its kind, with libcurl's words and what had arrived.
TEST_F(HttpExchangeTest, FailuresByKind) {
  // Announces 100 bytes and closes after the 5 of "short". The bytes that did arrive stay in the
  // body.
  server.Answer("/owed",
                "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
  // The first chunk is sound and gives "hello". The next size, "zz", is not a hex number, so
  // decoding stops there and the five bytes already decoded are kept.
  server.Answer("/bad-chunk",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                "5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n");
  // The data is sound, but the closing chunk of size 0 is absent, so the end of the page cannot be
  // told from a broken connection.
  server.Answer("/no-last-chunk",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                "5\r\nhello\r\n");
  // The connection closes in the middle of a header line. The status line had been read, hence
  // status 200, but as the head was not finished this counts as Connection and not as Incomplete.
  server.Answer("/head-cut", "HTTP/1.1 200 OK\r\nContent-Le");
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
  // The last two rows are refused for their form: a scheme other than http or https, and an
  // address that carries a user name and password. Like the closed port, they leave the status at
  // 0, since no response was read.
  const struct {
    std::string url;
    FetchFailure failure;
    long status;
    Bytes body;
  } cases[] = {
      {server.Url("/owed"), FetchFailure::Incomplete, 200, "short"},
      {server.Url("/bad-chunk"), FetchFailure::Incomplete, 200, "hello"},
      {server.Url("/no-last-chunk"), FetchFailure::Incomplete, 200, "hello"},
      {server.Url("/head-cut"), FetchFailure::Connection, 200, ""},
      {closed + "/", FetchFailure::Refused, 0, ""},
      {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", FetchFailure::BadAddress, 0, ""},
      {"http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/", FetchFailure::BadAddress,
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const FetchResult out = Exchange(Get(c.url));
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_FALSE(out.Ok());
    EXPECT_EQ(out.httpStatus, c.status);
    EXPECT_EQ(out.body, c.body);
    EXPECT_NE(out.detail, "");
  }
  EXPECT_EQ(server.Requests().size(), 4u);  // the bad addresses were never sent
}

TEST_F(HttpExchangeTest, UnknownNameIsNotResolved) {
  // The lookup is failed here, so that no name server is ever asked.
  HttpRequest request = Get(server.Url("/", "bbs.example.com"));
  // The name is one the server would answer to if it were looked up, so the zero connections below
  // show that the exchange ended at the lookup.
  request.lookupFails = true;
  const FetchResult out = Exchange(request);
  EXPECT_EQ(out.failure, FetchFailure::NameNotResolved);
  EXPECT_NE(out.detail, "");
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpExchangeTest, RequestTargetIsTheAddressAsWritten) {
  // The address goes to libcurl as it stands: dot segments and GBK bytes are not rewritten,
  // and "https://" inside the query does not make a plain address secure.
  for (const std::string target :
       {"/a/../b/./c?kw=\xD6\xD0&x=%41", "/jump.php?to=https://bbs.example.com/x"}) {
    server.Answer(target, LoopbackServer::Response("ok"));
    EXPECT_EQ(Exchange(Get(server.Url(target))).body, "ok") << target;
    // The whole request line is compared: "/a/../b/./c" must not shrink to "/b/c", "%41" must not
    // turn into "A", and the two GBK bytes must go out unescaped.
    EXPECT_EQ(server.LastRequest().substr(0, server.LastRequest().find("\r\n")),
              "GET " + target + " HTTP/1.1");
  }
}

TEST_F(HttpExchangeTest, RedirectsFollowedOnlyWhenAsked) {
  server.Answer("/old", LoopbackServer::Response("moved", "Location: /new\r\n", "302 Found"));
  server.Answer("/new", LoopbackServer::Response("final"));
  const struct {
    bool follow;
    Bytes body;
    long status;
    const char* statusLine;
    // A running total over both rows, as they share one server. The first row asks for /old and
    // /new, which makes 2; the second adds one request for /old and makes 3. The rows therefore
    // depend on their order.
    std::size_t requestsSoFar;
    const char* finalTarget;
  } cases[] = {
      {true, "final", 200, "HTTP/1.1 200 OK\r\n", 2, "/new"},
      {false, "moved", 302, "HTTP/1.1 302 Found\r\n", 3, "/old"},
  };
  for (const auto& c : cases) {
    HttpRequest request = Get(server.Url("/old"));
    request.followRedirects = c.follow;
    const FetchResult out = Exchange(request);
    EXPECT_EQ(out.failure, FetchFailure::None);
    EXPECT_EQ(out.body, c.body);
    EXPECT_EQ(out.httpStatus, c.status);
    // A match at position 0 means that the header block starts with this status line. For the
    // followed redirect it shows that the block is the last response's and does not begin with the
    // 302 before it.
    EXPECT_EQ(out.headers.rfind(c.statusLine, 0), 0u) << out.headers;
    EXPECT_EQ(server.Requests().size(), c.requestsSoFar);
    EXPECT_EQ(out.finalUrl, server.Url(c.finalTarget));
  }
  // The redirected request carries the same header lines.
  const auto requests = server.Requests();
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /new HTTP/1.1");
  // The Referer on the redirected request still names /old, the address first asked for and not
  // the one being fetched.
  EXPECT_NE(requests[1].find("Referer: " + server.Url("/old") + "\r\n"), std::string::npos);
}

// A loop of redirects is a failure of its own, never a page without content.
TEST_F(HttpExchangeTest, RedirectLoopStopsAfterTenRedirects) {
  server.Answer("/loop", LoopbackServer::Response("again", "Location: /loop\r\n", "302 Found"));
  const auto start = std::chrono::steady_clock::now();
  const FetchResult out = Exchange(Get(server.Url("/loop")));
  // A generous bound that merely tells a loop that ends from one that goes on.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The first request plus one for each redirect followed, so ten redirects make 11 requests. The
  // answer to the last of them is again a 302, and its status and headers are what the result
  // carries.
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(1 + kMaxRedirects));
  EXPECT_EQ(out.failure, FetchFailure::TooManyRedirects);
  EXPECT_EQ(out.httpStatus, 302);
  EXPECT_EQ(out.headers.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << out.headers;
  EXPECT_NE(out.detail, "");
}

TEST_F(HttpExchangeTest, BodyIsCutAtTheLimit) {
  // One MiB more than is kept. Exactly kMaxBodyBytes come back, and in contrast to a caller's own
  // bodyLimit this cut is reported as Incomplete, with the limit named in the detail.
  const std::size_t size = kMaxBodyBytes + 1024 * 1024;
  server.Answer("/huge", LoopbackServer::Response(std::string(size, 'z')));
  const FetchResult out = Exchange(Get(server.Url("/huge")));
  EXPECT_EQ(out.failure, FetchFailure::Incomplete);
  EXPECT_EQ(out.httpStatus, 200);
  EXPECT_EQ(out.body.size(), kMaxBodyBytes);
  // Checks that the kept part holds nothing but the bytes sent, which the size alone would not
  // show.
  EXPECT_EQ(out.body.find_first_not_of('z'), std::string::npos);
  EXPECT_NE(out.detail.find(std::to_string(kMaxBodyBytes)), std::string::npos) << out.detail;
}

// A caller that wants only the start of a page gets it as a whole answer, marked cut when the
// page went on; a body that breaks off within the limit is as incomplete as ever.
TEST_F(HttpExchangeTest, ACallersOwnLimitCutsTheBodyAsAWholeAnswer) {
  constexpr std::size_t kLimit = 64 * 1024;
  // The sizes sit around the edge. A page of exactly 65536 bytes is whole and not marked cut; with
  // 65537 the body is still 65536 bytes long, but cut is set, because one more byte was on its
  // way.
  const struct {
    std::size_t size;
    bool cut;
  } cases[] = {
      {0, false}, {kLimit - 1, false}, {kLimit, false}, {kLimit + 1, true}, {3 * kLimit, true}};
  for (const auto& c : cases) {
    const std::string target = "/page" + std::to_string(c.size);
    server.Answer(target, LoopbackServer::Response(std::string(c.size, 'p')));
    HttpRequest request = Get(server.Url(target));
    request.bodyLimit = kLimit;
    const FetchResult out = Exchange(request);
    EXPECT_EQ(out.failure, FetchFailure::None) << c.size << " " << out.detail;
    EXPECT_EQ(out.httpStatus, 200) << c.size;
    EXPECT_EQ(out.body, std::string(std::min(c.size, kLimit), 'p')) << c.size;
    EXPECT_EQ(out.cut, c.cut) << c.size;
  }
  // Announces 200 bytes and sends 100, both far below the limit. The limit plays no part, so this
  // is a broken transfer: Incomplete, and not marked cut.
  server.Answer("/short", "HTTP/1.1 200 OK\r\nContent-Length: 200\r\nConnection: close\r\n\r\n" +
                              std::string(100, 's'));
  HttpRequest request = Get(server.Url("/short"));
  request.bodyLimit = kLimit;
  const FetchResult out = Exchange(request);
  EXPECT_EQ(out.failure, FetchFailure::Incomplete);
  EXPECT_FALSE(out.cut);
}

// Connections the server leaves open are used again by the next request there, also after
// a request that failed or a cookie mode that changed; one whose transfer was abandoned is not.
TEST_F(HttpExchangeTest, AnOpenConnectionIsUsedAgain) {
  server.Answer("/a", LoopbackServer::KeepAliveResponse("a"));
  server.Answer("/missing", LoopbackServer::KeepAliveResponse("no", {}, "404 Not Found"));
  server.Stall("/silent");
  HttpRequest own = Get(server.Url("/a"));
  // Cookie text of the request's own is the changed cookie mode: the requests before and after
  // this one bring none, and the connection has to survive both changes.
  own.cookies = "mine=1";
  EXPECT_EQ(Exchange(Get(server.Url("/a"))).body, "a");
  EXPECT_EQ(Exchange(own).body, "a");
  EXPECT_EQ(Exchange(Get(server.Url("/missing"))).httpStatus, 404);
  EXPECT_EQ(Exchange(Get(server.Url("/a"))).body, "a");
  // Four requests so far, among them one with its own cookies and one answered with 404, all over
  // the same connection.
  EXPECT_EQ(server.Connections(), 1);

  std::stop_source stop;
  std::thread stopper([&] {
    // Request number 5 is the silent one, after the four above. Waiting for it makes sure that the
    // stop meets a transfer under way and not one that has yet to reach the server.
    server.WaitForRequests(5, 5s);
    stop.request_stop();
  });
  EXPECT_EQ(Exchange(Get(server.Url("/silent")), stop.get_token()).failure, FetchFailure::Stopped);
  // The thread uses locals of this test and has to be finished before they go away.
  stopper.join();
  EXPECT_EQ(Exchange(Get(server.Url("/a"))).body, "a");
  EXPECT_EQ(server.Requests().size(), 6u);
  // The silent request took over the first connection, which was given up with it. The request
  // after it, the sixth, had to open the second.
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(HttpExchangeTest, PostSendsItsBodyWithContentLines) {
  server.Answer("/post", LoopbackServer::Response("posted"));
  // The length is given because the text holds a zero byte. It covers the 14 bytes written out and
  // the zero that closes the literal, 15 in all, and Content-Length has to announce that number.
  const Bytes body("name=\xD6\xD0&z=\0end", 15);
  Text url = server.Url("/post");
  RequestOptions options;
  options.method = HttpMethod::Post;
  options.postData = body;
  EXPECT_EQ(Page(url, options), "posted");
  const std::string expected =
      "POST /post HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
      "\r\nUser-Agent: " + kDefaultUserAgent + "\r\n" + kAccept + "Referer: " + url + "\r\n" +
      kLanguage + kFormContentTypeLine + "Content-Length: 15\r\n\r\n" + body;
  // The request is compared byte for byte, so an added line, a changed order or a body cut at its
  // zero byte fails the test.
  EXPECT_EQ(server.LastRequest(), expected);
}

TEST_F(HttpExchangeTest, LargePostGoesOutAtOnceWithoutExpect) {
  server.Answer("/upload", LoopbackServer::Response("stored"));
  // Large enough that libcurl would by itself send "Expect: 100-continue" and wait for the
  // server's go-ahead before the body. The size is 3 * 1024 * 1024 = 3145728, the number looked
  // for in the head.
  const Bytes body(3 * 1024 * 1024, 'u');
  Text url = server.Url("/upload");
  RequestOptions options;
  options.method = HttpMethod::Post;
  options.postData = body;
  EXPECT_EQ(Page(url, options), "stored");
  const std::string request = server.LastRequest();
  const std::string head = Head(request);
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Length: 3145728\r\n"), std::string::npos) << head;
  EXPECT_EQ(request.substr(head.size()), body);
}

TEST_F(HttpExchangeTest, MethodOptionPicksThePost) {
  server.Answer("/m", LoopbackServer::Response("ok"));
  const struct {
    // An empty value leaves the field of RequestOptions untouched, so that row checks the default
    // method.
    std::optional<HttpMethod> method;
    const char* line;
  } cases[] = {
      {std::nullopt, "GET /m HTTP/1.1\r\n"},
      {HttpMethod::Get, "GET /m HTTP/1.1\r\n"},
      {HttpMethod::Post, "POST /m HTTP/1.1\r\n"},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    if (c.method) options.method = *c.method;
    EXPECT_EQ(Page(server.Url("/m"), options), "ok");
    EXPECT_EQ(server.LastRequest().rfind(c.line, 0), 0u) << server.LastRequest();
  }
}

TEST_F(HttpExchangeTest, EmptyPostHasNoContentLines) {
  server.Answer("/post", LoopbackServer::Response("ok"));
  Text url = server.Url("/post");
  RequestOptions options;
  options.method = HttpMethod::Post;
  options.cookies = "sid=7";
  EXPECT_EQ(Page(url, options), "ok");
  // On the wire the Cookie line follows directly after User-Agent, although PrepareHeaders puts it
  // at the end of its text. No Content-Length or Content-Type is sent for an empty body, and one
  // empty line closes the head.
  const std::string expected =
      "POST /post HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
      "\r\nUser-Agent: " + kDefaultUserAgent + "\r\nCookie: sid=7\r\n" + kAccept +
      "Referer: " + url + "\r\n" + kLanguage + "\r\n";
  EXPECT_EQ(server.LastRequest(), expected);
}

TEST_F(HttpExchangeTest, CallerHeaderLinesOnTheWire) {
  server.Answer("/h", LoopbackServer::Response("ok"));
  // In the last row "Accept: " is written with its colon and blank, so that it does not match the
  // Accept-Language line that the caller did send.
  const struct {
    Text headers;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"RefererNo\r\n", {"Accept: image/gif", "Accept-Language: zh-cn\r\n"}, {"Referer"}},
      {"User-Agent: Forum/2.0\r\n", {"\r\nUser-Agent: Forum/2.0\r\n"}, {kDefaultUserAgent}},
      {"Accept-Language: en\r\nX-Mark: 1\r\n",
       {"\r\nAccept-Language: en\r\nX-Mark: 1\r\n"},
       {"Accept: ", "zh-cn"}},
  };
  for (const auto& c : cases) {
    Text url = server.Url("/h");
    RequestOptions options;
    options.headers = c.headers;
    EXPECT_EQ(Page(url, options), "ok");
    const std::string head = Head(server.LastRequest());
    for (const auto& p : c.present) EXPECT_NE(head.find(p), std::string::npos) << p << head;
    for (const auto& a : c.absent) EXPECT_EQ(head.find(a), std::string::npos) << a << head;
    // The caller's user agent has to replace the default line and not stand beside it.
    EXPECT_EQ(CountOf(head, "User-Agent:"), 1) << head;
  }
}

TEST_F(HttpExchangeTest, StoredCookiesGoBackToTheirHostOnly) {
  server.Answer("/set", LoopbackServer::Response("set", "Set-Cookie: sid=abc; path=/\r\n"));
  server.Answer("/next", LoopbackServer::Response("next"));
  const FetchResult set = Fetch(server.Url("/set"));
  EXPECT_EQ(set.body, "set");
  EXPECT_EQ(set.cookiesSet, "sid=abc;");

  Text again = server.Url("/next");
  ASSERT_TRUE(Fetch(again).Ok());
  EXPECT_NE(Head(server.LastRequest()).find("\r\nCookie: sid=abc\r\n"), std::string::npos)
      << server.LastRequest();

  Text other = server.Url("/next", "localhost");
  EXPECT_EQ(Page(other), "next");
  EXPECT_EQ(Head(server.LastRequest()).find("Cookie"), std::string::npos) << server.LastRequest();
}

// Each project's cookies are kept in its own jar and go back only with that project's
// requests, even to the same host; a request without a jar keeps none for later, and
// another fetcher has jars of its own.
TEST_F(HttpExchangeTest, EachJarKeepsItsOwnCookies) {
  server.Answer("/set", LoopbackServer::Response("set", "Set-Cookie: sid=abc; path=/\r\n"));
  server.Answer("/next", LoopbackServer::Response("next"));
  RequestOptions inA;
  inA.jar = "a";
  ASSERT_EQ(Fetch(server.Url("/set"), inA).cookiesSet, "sid=abc;");
  Fetcher other;
  // The jar that holds the cookie comes last. It shows that the cookie was there all along and
  // that the rows before it did without it because of their jar, not because it had been lost.
  const struct {
    const char* what;
    Fetcher& fetcher;
    Text jar;
    bool sent;
  } cases[] = {
      {"another project's jar", *fetcher, "b", false},
      {"no jar", *fetcher, "", false},
      {"the same name in another fetcher", other, "a", false},
      {"the project's own jar", *fetcher, "a", true},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    options.jar = c.jar;
    // Calls the fetcher directly, because the fixture's Fetch would turn the empty jar into
    // "project".
    ASSERT_TRUE(c.fetcher.Fetch(server.Url("/next"), options).Ok()) << c.what;
    const std::string head = Head(server.LastRequest());
    EXPECT_EQ(head.find("\r\nCookie: sid=abc\r\n") != std::string::npos, c.sent) << c.what << head;
  }
  // The first request without a jar is given a cookie, and the second, to the same host, must not
  // send it.
  RequestOptions none;
  ASSERT_TRUE(fetcher->Fetch(server.Url("/set"), none).Ok());
  ASSERT_TRUE(fetcher->Fetch(server.Url("/next"), none).Ok());
  EXPECT_EQ(Head(server.LastRequest()).find("Cookie"), std::string::npos) << server.LastRequest();
}

TEST_F(HttpExchangeTest, OwnCookieTextReplacesTheJar) {
  server.Answer("/set", LoopbackServer::Response("set", "Set-Cookie: stored=1; path=/\r\n"));
  server.Answer("/own", LoopbackServer::Response("own", "Set-Cookie: fresh=2; path=/\r\n"));
  server.Answer("/plain", LoopbackServer::Response("plain"));
  Text url = server.Url("/set");
  ASSERT_TRUE(Fetch(url).Ok());

  url = server.Url("/own");
  RequestOptions own;
  own.cookies = "mine=3";
  const FetchResult answer = Fetch(url, own);
  EXPECT_EQ(answer.body, "own");
  const std::string head = Head(server.LastRequest());
  // One line exactly: the stored cookie must neither add a second Cookie line nor, by the exact
  // match below, be appended to the caller's text.
  EXPECT_EQ(CountOf(head, "Cookie"), 1) << head;
  EXPECT_NE(head.find("\r\nCookie: mine=3\r\n"), std::string::npos) << head;
  EXPECT_EQ(answer.cookiesSet, "fresh=2;");

  // Not sent from the jar, but what the response set is kept in it.
  url = server.Url("/plain");
  ASSERT_TRUE(Fetch(url).Ok());
  const std::string later = Head(server.LastRequest());
  EXPECT_NE(later.find("\r\nCookie: stored=1; fresh=2\r\n"), std::string::npos) << later;

  // A request that wants none of the stored cookies sends none, and the jar still keeps
  // what its answer sets.
  server.Answer("/fresh", LoopbackServer::Response("fresh", "Set-Cookie: session=4; path=/\r\n"));
  RequestOptions none;
  // Without cookie text of its own and with this switched off, the request has no Cookie line at
  // all, though the jar holds two cookies by now.
  none.storedCookies = false;
  url = server.Url("/fresh");
  const FetchResult fresh = Fetch(url, none);
  EXPECT_EQ(fresh.cookiesSet, "session=4;");
  EXPECT_EQ(Head(server.LastRequest()).find("Cookie"), std::string::npos) << server.LastRequest();
  url = server.Url("/plain");
  ASSERT_TRUE(Fetch(url).Ok());
  EXPECT_NE(Head(server.LastRequest()).find("session=4"), std::string::npos)
      << server.LastRequest();
}

// The jar keeps a cookie whatever the case of the header's name and with or without a
// blank after its colon, for requests with and without cookie text of their own; the cookie
// goes back to its own host only.
TEST_F(HttpExchangeTest, EverySetCookieSpellingIsStored) {
  // These cover the name in four mixtures of case, with no blank, one and two after the colon.
  const char* spellings[] = {"Set-Cookie: ", "set-cookie:", "SET-COOKIE:", "sEt-CoOkIe:  "};
  server.Answer("/plain", LoopbackServer::Response("plain"));
  for (const char* spelling : spellings) {
    for (const bool ownCookies : {false, true}) {
      SCOPED_TRACE(std::string(spelling) + (ownCookies ? " own cookie text" : " none"));
      // Without a fresh jar the cookies stored for the previous spelling would be sent and hide
      // one that was not recognised.
      Renew();
      server.Answer("/set",
                    LoopbackServer::Response("set", std::string(spelling) + "k=v; path=/\r\n" +
                                                        spelling + "h=1; Path=/; HttpOnly\r\n"));
      Text url = server.Url("/set");
      RequestOptions options;
      if (ownCookies) options.cookies = "mine=3";
      const FetchResult set = Fetch(url, options);
      EXPECT_EQ(set.body, "set");
      EXPECT_EQ(set.cookiesSet, "k=v;h=1;");

      url = server.Url("/plain");
      EXPECT_EQ(Page(url), "plain");
      // The jar's order of the two is its own.
      const std::string head = Head(server.LastRequest());
      EXPECT_TRUE(head.find("\r\nCookie: k=v; h=1\r\n") != std::string::npos ||
                  head.find("\r\nCookie: h=1; k=v\r\n") != std::string::npos)
          << head;
      url = server.Url("/plain", "localhost");
      EXPECT_EQ(Page(url), "plain");
      EXPECT_EQ(Head(server.LastRequest()).find("Cookie"), std::string::npos)
          << server.LastRequest();
    }
  }
}

// What a request with cookie text of its own stores follows the cookie's attributes: its
// path, a Max-Age that removes it, and a domain that is not the host's.
TEST_F(HttpExchangeTest, OwnCookieTextStoresByTheCookiesAttributes) {
  // Two cookies to start from: one that the next answer removes, and one that belongs to a path of
  // its own.
  server.Answer("/set", LoopbackServer::Response("set",
                                                 "Set-Cookie: gone=1; path=/\r\n"
                                                 "Set-Cookie: deep=2; path=/sub\r\n"));
  // The removal carries no path, but the default path for "/own" is "/", which is that of the
  // stored cookie, so the two are the same cookie and Max-Age=0 deletes it. The second names a
  // domain the host is not part of and is dropped. The third lies far from its expiry and is kept.
  server.Answer("/own", LoopbackServer::Response(
                            "own",
                            "Set-Cookie: gone=x; Max-Age=0\r\n"
                            "Set-Cookie: alien=3; domain=example.com\r\n"
                            "Set-Cookie: later=4; expires=Fri, 01 Jan 2100 00:00:00 GMT\r\n"));
  server.Answer("/plain", LoopbackServer::Response("plain"));
  server.Answer("/sub/page", LoopbackServer::Response("sub"));
  Text url = server.Url("/set");
  ASSERT_TRUE(Fetch(url).Ok());
  url = server.Url("/own");
  RequestOptions own;
  own.cookies = "mine=3";
  EXPECT_EQ(Page(url, own), "own");

  url = server.Url("/plain");
  ASSERT_TRUE(Fetch(url).Ok());
  // The exact line shows that of all the cookies one is left for this path: "deep" stays behind,
  // because /plain is not below /sub.
  EXPECT_NE(Head(server.LastRequest()).find("\r\nCookie: later=4\r\n"), std::string::npos)
      << server.LastRequest();
  url = server.Url("/sub/page");
  ASSERT_TRUE(Fetch(url).Ok());
  const std::string head = Head(server.LastRequest());
  EXPECT_NE(head.find("deep=2"), std::string::npos) << head;
  EXPECT_NE(head.find("later=4"), std::string::npos) << head;
  EXPECT_EQ(head.find("gone"), std::string::npos) << head;
  EXPECT_EQ(head.find("alien"), std::string::npos) << head;
}

// A domain named by the cookie takes in the hosts below it, but never a whole top-level
// domain.
TEST_F(HttpExchangeTest, OwnCookieTextStoresForTheNamedDomain) {
  // The answer comes from a.localhost. The first cookie claims the whole top-level domain and is
  // refused, the second is for a.localhost and the hosts below it, and the third names no domain
  // and stays with the one host that set it.
  server.Answer("/own", LoopbackServer::Response("own",
                                                 "Set-Cookie: wide=1; domain=localhost\r\n"
                                                 "Set-Cookie: site=2; domain=.a.localhost\r\n"
                                                 "Set-Cookie: here=3\r\n"));
  server.Answer("/plain", LoopbackServer::Response("plain"));
  Text url = server.Url("/own", "a.localhost");
  RequestOptions own;
  own.cookies = "mine=3";
  ASSERT_EQ(Page(url, own), "own");

  // Below the named domain, b.a.localhost gets "site" but not "here". For localhost itself no
  // Cookie line may be sent, which also proves that "wide" was not stored.
  const struct {
    const char* host;
    std::vector<std::string> sent, notSent;
  } cases[] = {{"a.localhost", {"site=2", "here=3"}, {"wide"}},
               {"b.a.localhost", {"site=2"}, {"here", "wide"}},
               {"localhost", {}, {"Cookie"}}};
  for (const auto& c : cases) {
    url = server.Url("/plain", c.host);
    EXPECT_EQ(Page(url), "plain") << c.host;
    const std::string head = Head(server.LastRequest());
    for (const auto& p : c.sent) EXPECT_NE(head.find(p), std::string::npos) << c.host << head;
    for (const auto& p : c.notSent) EXPECT_EQ(head.find(p), std::string::npos) << c.host << head;
  }
}

// A login answers with a redirect that sets its cookie: the result names the cookies of every
// response on the way that are for the address's host, and the jar keeps each for the host
// that set it, whether the request brought cookie text of its own or not.
TEST_F(HttpExchangeTest, CookiesSetOnTheWayToTheLastResponse) {
  server.Answer("/login", LoopbackServer::Response("moved",
                                                   "Location: " + server.Url("/home", "localhost") +
                                                       "\r\nSet-Cookie: auth=1; path=/\r\n",
                                                   "302 Found"));
  server.Answer("/home", LoopbackServer::Response("home", "Set-Cookie: last=2; path=/\r\n"));
  server.Answer("/plain", LoopbackServer::Response("plain"));
  for (const bool ownCookies : {false, true}) {
    SCOPED_TRACE(ownCookies ? "own cookie text" : "none");
    Renew();
    RequestOptions options;
    options.method = HttpMethod::Post;
    options.postData = "user=a&pass=b";
    if (ownCookies) options.cookies = "mine=3";
    // A capitalised scheme: the host is read as libcurl reads it.
    const std::string address = "HTTP" + server.Url("/login").substr(4);
    const FetchResult login = Fetch(address, options);
    EXPECT_EQ(login.failure, FetchFailure::None);
    EXPECT_EQ(login.body, "home");
    EXPECT_EQ(login.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << login.headers;
    EXPECT_EQ(login.cookiesSet, "auth=1;");  // last=2 is localhost's, not 127.0.0.1's
    // The redirect is followed with a GET that announces no body.
    const std::string landed = Head(server.LastRequest());
    EXPECT_EQ(landed.rfind("GET /home HTTP/1.1\r\n", 0), 0u) << landed;
    EXPECT_EQ(landed.find("Content-Length"), std::string::npos) << landed;

    // The jar holds more than cookiesSet named: a request to each host brings out the cookie which
    // that host had set, including the one the result left out.
    EXPECT_EQ(Page(server.Url("/plain")), "plain");
    const std::string first = Head(server.LastRequest());
    EXPECT_NE(first.find("\r\nCookie: auth=1\r\n"), std::string::npos) << first;
    EXPECT_EQ(Page(server.Url("/plain", "localhost")), "plain");
    const std::string second = Head(server.LastRequest());
    EXPECT_NE(second.find("\r\nCookie: last=2\r\n"), std::string::npos) << second;
  }
}

// What the result gathers is what a browser would send back to the address asked: a cookie
// of the host, or of a domain that takes in both the host and the one that set it. Discuz sets
// its cookies for ".example.com" from bbs.example.com.
TEST_F(HttpExchangeTest, CookiesSetAreThoseForTheHostAsked) {
  // Listens on another loopback address, so that the redirect at the end of the test really
  // changes the host.
  LoopbackServer other(LoopbackServer::Mode::Plain, "127.0.0.2");
  other.Answer("/away", LoopbackServer::Response("away", "Set-Cookie: away=8; path=/\r\n"));
  // The host asked is b.a.localhost. Kept are cookies with no domain or an empty one, the host
  // itself, and its parent a.localhost in either case. Refused are a foreign domain, a bare
  // top-level domain, a sibling, a host below the one asked, and an address.
  const struct {
    const char* setCookie;
    bool kept;
  } cases[] = {
      {"plain=1; path=/", true},
      {"wide=2; Domain=.a.localhost; path=/", true},
      {"upper=3; domain=A.LOCALHOST", true},
      {"exact=4; domain=b.a.localhost", true},
      {"blank=5; domain=", true},
      {"alien=6; domain=example.com", false},
      {"tld=7; domain=.localhost", false},
      {"sibling=8; domain=c.a.localhost", false},
      {"deeper=9; domain=x.b.a.localhost", false},
      {"ip=10; domain=127.0.0.2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setCookie);
    Renew();
    server.Answer("/set", LoopbackServer::Response(
                              "set", "Set-Cookie: " + std::string(c.setCookie) + "\r\n"));
    // The name=value pair up to the first ";", as in "plain=1" from "plain=1; path=/". With a ";"
    // added it is the form in which cookiesSet lists it.
    const std::string name = std::string(c.setCookie).substr(0, std::string(c.setCookie).find(';'));
    for (const bool ownCookies : {false, true}) {
      RequestOptions options;
      if (ownCookies) options.cookies = "mine=3";
      const FetchResult set = Fetch(server.Url("/set", "b.a.localhost"), options);
      ASSERT_EQ(set.body, "set");
      EXPECT_EQ(set.cookiesSet, c.kept ? name + ";" : "") << ownCookies;
    }
  }

  // Set on the way by another host: not the asked host's, and the cookie text of the request
  // does not follow it there.
  server.Answer("/move",
                LoopbackServer::Response(
                    "", "Location: " + other.Url("/away") + "\r\nSet-Cookie: here=1; path=/\r\n",
                    "302 Found"));
  RequestOptions own;
  own.cookies = "sid=secret";
  const FetchResult moved = Fetch(server.Url("/move"), own);
  EXPECT_EQ(moved.body, "away");
  EXPECT_EQ(moved.cookiesSet, "here=1;");
  ASSERT_EQ(other.Requests().size(), 1u);
  // Cookie text brought by the caller was meant for the address it asked for, so it must be gone
  // from the request that follows the redirect to the other host.
  EXPECT_EQ(other.LastRequest().find("secret"), std::string::npos) << other.LastRequest();
}

// Sets an environment variable for the length of a test.
class ScopedEnvironment {
 public:
  // The name is kept as a pointer and used again in the destructor, so it has to outlive the
  // object; a string literal does.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before Set runs, since changing the variable can invalidate the
    // pointer that getenv returned. If the variable did not exist, old_ stays empty.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value.c_str());
  }
  // A variable that did not exist before is removed again and not left behind as an empty one.
  ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  void Set(const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so null and "" come to the same here.
    _putenv_s(name_, value ? value : "");
#else
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// What the environment names as a proxy is never used: requests go straight to the server.
TEST_F(HttpExchangeTest, EnvironmentProxiesAreNotUsed) {
  LoopbackServer trap;
  // The trap works as a real proxy would, so the page would arrive even if it were used. That is
  // why the test counts its connections and does not rely on the body.
  trap.ForwardAsProxy(true);
  const std::string trapUrl = "http://127.0.0.1:" + std::to_string(trap.Port());
  // Lower case on purpose: libcurl reads http_proxy in that spelling alone, while the other proxy
  // variables are read in both.
  ScopedEnvironment httpProxy("http_proxy", trapUrl);
  ScopedEnvironment httpsProxy("HTTPS_PROXY", trapUrl);
  ScopedEnvironment allProxy("ALL_PROXY", trapUrl);
  ScopedEnvironment noProxy("no_proxy", "");

  server.Answer("/via", LoopbackServer::Response("origin"));
  EXPECT_EQ(Page(server.Url("/via")), "origin");
  // A request sent straight to a server names the path alone; through a proxy the line would hold
  // the full address.
  EXPECT_EQ(server.LastRequest().rfind("GET /via HTTP/1.1\r\n", 0), 0u);
  // An https address fails directly, here against a port where nothing listens.
  const FetchResult secure = Fetch("https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/");
  EXPECT_EQ(secure.failure, FetchFailure::Refused);
  EXPECT_EQ(trap.Connections(), 0);
}

TEST_F(HttpExchangeTest, FailedConnectionGivesEmptyBodyAndHeaders) {
  // No response was read, so status, body, headers and cookies are all empty, and failure and
  // detail are what is left to tell the caller why.
  const FetchResult out = Fetch("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/");
  EXPECT_EQ(out.failure, FetchFailure::Refused);
  EXPECT_EQ(out.httpStatus, 0);
  EXPECT_EQ(out.body, "");
  EXPECT_EQ(out.headers, "");
  EXPECT_EQ(out.cookiesSet, "");
  EXPECT_NE(out.detail, "");
}

// Adds a TLS server beside the plain one it inherits. The fetcher starts with default options, so
// a test that wants a successful handshake has to call TrustTestAuthority first, which also gives
// it empty jars.
class HttpsExchangeTest : public HttpExchangeTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test gets to use
    // secure while it is still null.
    if (!test::HasTlsSupport()) GTEST_SKIP() << "tests built without OpenSSL";
    HttpExchangeTest::SetUp();
    secure = std::make_unique<LoopbackServer>(LoopbackServer::Mode::Tls);
  }
  // Certificates signed by the tests' own authority are trusted from here on.
  void TrustTestAuthority() { Renew({.certificateAuthorities = test::TestAuthorityFile()}); }
  std::unique_ptr<LoopbackServer> secure;
};

// The fetcher has not been told about the tests' authority here, so the handshake must fail before
// a request is sent.
TEST_F(HttpsExchangeTest, UntrustedCertificateFailsTheConnection) {
  secure->Answer("/", LoopbackServer::Response("secret"));
  const FetchResult out = Fetch(secure->Url("/"));
  EXPECT_EQ(out.failure, FetchFailure::Connection);
  EXPECT_EQ(out.body, "");
  EXPECT_NE(out.detail, "");
  // It reached the explicit port, then refused; the server counts that before it closes.
  EXPECT_TRUE(secure->WaitIdle(2s));
  EXPECT_GE(secure->FailedHandshakes(), 1);
  EXPECT_TRUE(secure->Requests().empty());
}

TEST_F(HttpsExchangeTest, CertificateMustNameTheHost) {
  // The authority is trusted, which leaves the host name as the one thing wrong with the
  // certificate.
  TrustTestAuthority();
  secure->Answer("/", LoopbackServer::Response("secret"));
  // The certificate names 127.0.0.1 only.
  EXPECT_EQ(Fetch(secure->Url("/", "localhost")).failure, FetchFailure::Connection);
  EXPECT_TRUE(secure->Requests().empty());
}

TEST_F(HttpsExchangeTest, TrustedServerOnItsOwnPort) {
  TrustTestAuthority();
  secure->Answer("/page?q=1", LoopbackServer::Response("secure page"));
  Text url = secure->Url("/page?q=1");
  EXPECT_EQ(Page(url), "secure page");
  // The Host line carries the explicit port, and the header lines and their order are those of a
  // request over plain HTTP.
  const std::string expected =
      "GET /page?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(secure->Port()) +
      "\r\nUser-Agent: " + kDefaultUserAgent + "\r\n" + kAccept + "Referer: " + url + "\r\n" +
      kLanguage + "\r\n";
  EXPECT_EQ(secure->LastRequest(), expected);
}

TEST_F(HttpsExchangeTest, RedirectAndCookieRulesHoldForHttps) {
  TrustTestAuthority();
  // The Location is a bare path, so it is resolved against the address asked and the redirect
  // stays on the TLS server.
  secure->Answer("/old", LoopbackServer::Response("moved", "Location: /new\r\n", "302 Found"));
  secure->Answer("/new", LoopbackServer::Response("final"));
  secure->Answer("/set", LoopbackServer::Response("set", "Set-Cookie: s=1; path=/\r\n"));

  Text url = secure->Url("/old");
  RequestOptions noFollow;
  noFollow.followRedirects = false;
  EXPECT_EQ(Page(url, noFollow), "moved");
  url = secure->Url("/old");
  EXPECT_EQ(Page(url), "final");

  url = secure->Url("/set");
  ASSERT_TRUE(Fetch(url).Ok());
  url = secure->Url("/new");
  RequestOptions own;
  own.cookies = "mine=1";
  EXPECT_EQ(Page(url, own), "final");
  const std::string head = Head(secure->LastRequest());
  EXPECT_NE(head.find("\r\nCookie: mine=1\r\n"), std::string::npos) << head;
  // The caller's own cookie text takes the place of the jar's over HTTPS too.
  EXPECT_EQ(head.find("s=1"), std::string::npos) << head;
  url = secure->Url("/new");
  ASSERT_TRUE(Fetch(url).Ok());
  // The stored cookie was left out of the request before and not deleted: without cookie text of
  // its own, the next request sends it again.
  EXPECT_NE(Head(secure->LastRequest()).find("\r\nCookie: s=1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qw
