// The one way the program fetches a web page: the HTTP exchange runs on a thread of its
// own while the caller waits, with a time-out after which the caller gives up on it.
#pragma once

#include <chrono>
#include <functional>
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
  Text cookies;    // "a=1; b=2"; when given, sent in place of the stored cookies
  // False: the stored cookies are not sent even without cookies of the caller's own (a
  // login that must start a fresh session). The store still keeps what the answer sets.
  bool storedCookies = true;
  int timeoutSeconds = kDefaultTimeoutSeconds;  // 0 or less times out at once
  bool followRedirects = true;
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
  bool Ok() const { return failure == FetchFailure::None; }
};

// How long a caller waits, after giving up on an exchange, for it to end; one that takes
// longer (a name lookup that does not answer) is left to end by itself.
inline constexpr std::chrono::milliseconds kAbandonWait{100};

// Fetches url: a blank url fails at once as BadAddress, and so does one whose scheme is
// neither http nor https; one without a scheme is fetched over http (WithDefaultScheme). A
// stop request returns Stopped at once. An exchange that ends in the same moment as the
// time-out counts as timed out; after a time-out or stop the result holds nothing but the
// failure and its detail. headers are the final response's; cookiesSet gathers what every
// response on the way to it set for url's own host, as a browser would send them back there:
// none set by another host or for a domain the setter is not in.
FetchResult GuardedRequest(const Text& url, const RequestOptions& options = {},
                           std::stop_token stop = {});

// Runs on the caller's thread each time its wait for an exchange ends, before the outcome
// is read; the tests make it sleep to stand for a caller that wakes late. Empty: nothing runs.
void SetCallerWakeHook(std::function<void()> hook);

}  // namespace qw
