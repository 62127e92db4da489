// The one way the program fetches a web page: the HTTP exchange runs on the Fetcher's
// exchange thread while the caller waits, with a time-out after which the caller gives up on
// it. A Fetcher keeps the cookies that answers set, each project's in a jar of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "text/text.h"

namespace qw {

enum class HttpMethod { Get, Post };

inline constexpr int kDefaultTimeoutSeconds = 60;

struct RequestOptions {
  HttpMethod method = HttpMethod::Get;
  Text headers;    // extra request header lines, each ended by CRLF
  Bytes postData;  // the body a POST sends
  // Whose cookies the request sends and keeps: the Fetcher's jar of that name (a project's
  // id), so that no project gets another's. Blank: a jar of the request's own, gone after it.
  Text jar;
  Text cookies;  // "a=1; b=2"; when given, sent in place of the jar's cookies
  // False: the jar's cookies are not sent even without cookies of the caller's own (a login
  // that must start a fresh session). The jar still keeps what the answer sets.
  bool storedCookies = true;
  int timeoutSeconds = kDefaultTimeoutSeconds;  // 0 or less times out at once
  bool followRedirects = true;
  // The most body bytes wanted: the transfer ends once that many have come, and what came is
  // the answer, whole as far as the caller is concerned (FetchResult::cut). 0: the body in
  // full, up to the exchange's own bound, past which it is Incomplete.
  std::size_t bodyLimit = 0;
};

enum class FetchFailure {
  None,             // a response arrived whole (whatever its HTTP status)
  TimedOut,         // the time-out ran out first
  Stopped,          // the caller's stop token asked to stop
  NameNotResolved,  // the host name could not be looked up
  Refused,          // the server refused the connection
  Connection,       // any other failure to connect, send or receive
  Incomplete,  // the body did not arrive whole (reset with bytes still announced, broken chunking)
  BadAddress,  // blank, or a scheme other than http/https
  TooManyRedirects,  // redirects went on past the limit: a loop, never a page
};

struct FetchResult {
  FetchFailure failure = FetchFailure::None;
  long httpStatus = 0;  // the final response's status; 0 when none arrived
  Bytes body;           // the body as it arrived (may be partial when failure is Incomplete)
  Text headers;         // raw response headers
  Text cookiesSet;      // "a=1;b=2;" set by the response(s) for the host of the address asked
  Text finalUrl;        // the address the final response came from, redirects followed
  std::string detail;   // libcurl's own words for a failure, for logs/status texts
  bool cut = false;     // the body went on past the request's bodyLimit and was cut there
  bool Ok() const { return failure == FetchFailure::None; }
};

// A failed fetch in a user's words; "" for none and for a stop the user asked for.
Text FetchFailureText(FetchFailure failure);

struct CookieJar;     // libcurl's cookie store, shared by the requests given it
class HttpExchanges;  // the thread and the libcurl handle that carry out requests

// What a Fetcher is given for its life.
struct FetcherOptions {
  // A PEM file of the authorities that HTTPS servers' certificates are checked against, in
  // place of the system's (private authorities, tests). Empty: the system's.
  std::string certificateAuthorities = {};
  // The User-Agent every request names itself by, unless its own header lines name one.
  // Empty: kDefaultUserAgent, a current desktop browser's.
  Text userAgent = {};
  // Stands for the name lookup: runs before each request goes out, on a thread of its own,
  // and the request goes out when it returns; false fails the request's lookup without asking
  // a name server (a connection left open by an earlier request needs none). The tests make
  // it block to stand for a lookup that does not answer. Empty: nothing runs.
  std::function<bool()> nameLookup = {};
  // Runs on the caller's thread each time its wait for an exchange ends, before the outcome
  // is read; the tests make it sleep to stand for a caller that wakes late. Empty: nothing runs.
  std::function<void()> callerWake = {};
};

// Safe to use from several threads at once. Every request goes out on the Fetcher's one
// exchange thread, through one libcurl multi handle: requests to different servers go on at
// the same time, and a connection a server leaves open serves the next request there.
class Fetcher {
 public:
  explicit Fetcher(FetcherOptions options = {});
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // Fetches url: a blank url fails at once as BadAddress, and so does one whose scheme is
  // neither http nor https; one without a scheme is fetched over http (WithDefaultScheme). A
  // stop request returns Stopped at once. An exchange that ends in the same moment as the
  // time-out counts as timed out; after a time-out or stop the result holds nothing but the
  // failure and its detail. headers are the final response's; cookiesSet gathers what every
  // response on the way to it set for url's own host, as a browser would send them back
  // there: none set by another host or for a domain the setter is not in.
  FetchResult Fetch(const Text& url, const RequestOptions& options = {}, std::stop_token stop = {});

 private:
  std::shared_ptr<CookieJar> Jar(const Text& name);

  const FetcherOptions options_;
  std::mutex jarsMutex_;
  std::map<Text, std::shared_ptr<CookieJar>> jars_;
  // Shared with a lookup's stand-in that outlives its caller (see nameLookup).
  std::shared_ptr<HttpExchanges> exchanges_;
};

}  // namespace qw
