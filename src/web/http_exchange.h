// HTTP requests carried out with libcurl, every one on one thread through one multi handle.
//
// A request goes out with the default header lines completed below, over HTTP/1.1, never
// answered from a cache. Requests to different servers go on at the same time, and a
// connection a server leaves open is used again by the next request there, whoever makes it.
// Cookies that responses set are kept in the request's jar and sent on later requests given
// that jar. A request that brings cookie text of its own sends none from the jar, but the jar
// still keeps what its responses set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "text/text.h"
#include "web/fetcher.h"

namespace qw {

// Firefox ESR on 64-bit Windows: what forums see most, and what they let in.
inline constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0";
inline constexpr const char* kDefaultAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
inline constexpr const char* kAcceptLanguageLine = "Accept-Language: zh-cn\r\n";
inline constexpr const char* kFormContentTypeLine =
    "Content-Type: application/x-www-form-urlencoded\r\n";

// Bounds on what a hostile server can make the exchange do: redirects followed in a row,
// and the body bytes kept (the rest of a longer body is dropped and the transfer ended).
inline constexpr long kMaxRedirects = 10;
inline constexpr std::size_t kMaxBodyBytes = std::size_t{32} << 20;

struct HttpRequest {
  Text url;  // with its scheme
  HttpMethod method = HttpMethod::Get;
  Text headers;  // the caller's header lines, completed by PrepareHeaders
  Bytes body;    // sent by a POST
  Text cookies;  // when not blank, sent in place of the jar's, to the url's host alone
  bool followRedirects = true;
  bool storedCookies = true;       // false: none from the jar even when cookies is blank
  std::size_t bodyLimit = 0;       // see RequestOptions
  std::shared_ptr<CookieJar> jar;  // null: no cookies sent but the caller's, none kept
  // True: a name lookup the request needs fails without asking a name server (see
  // FetcherOptions::nameLookup); a connection left open by an earlier request needs none.
  bool lookupFails = false;
  std::string authorities;  // see FetcherOptions
  Text userAgent;           // see FetcherOptions; empty: kDefaultUserAgent
};

// An empty jar.
std::shared_ptr<CookieJar> NewCookieJar();

// Carries out requests on a thread of its own, all through one libcurl multi handle, which
// keeps the connections servers leave open for the requests that follow. Safe to use from
// several threads at once.
class HttpExchanges {
 public:
  // Runs on the exchanges' thread with the request's outcome; it must not call back in.
  using Done = std::function<void(FetchResult)>;

  HttpExchanges();
  // Ends every transfer still under way; their done is not called.
  ~HttpExchanges();
  HttpExchanges(const HttpExchanges&) = delete;
  HttpExchanges& operator=(const HttpExchanges&) = delete;

  // Starts the request and returns its ticket for Cancel; done gets the outcome once it
  // ends. A body longer than kMaxBodyBytes comes back cut there, as Incomplete; one longer
  // than the request's own bodyLimit comes back cut there, as a whole answer marked cut.
  std::uint64_t Start(HttpRequest request, Done done);

  // Ends the ticket's transfer, closing its connection; once Cancel returns, its done is not
  // running and will not run. A ticket that has ended already is let be.
  void Cancel(std::uint64_t ticket);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// The request headers as the exchange sends them, before the transport adds Host.
struct PreparedHeaders {
  Text userAgent;   // defaultUserAgent unless the header text names one
  Text headerText;  // the caller's header text completed with the default lines
};
// An empty defaultUserAgent stands for kDefaultUserAgent.
PreparedHeaders PrepareHeaders(const Text& url, HttpMethod method, const Text& headerText,
                               const Bytes& body, const Text& cookieText,
                               const Text& defaultUserAgent = {});

// When the server made its answer, by its own clock: the Date header among the response
// headers, in unix seconds; 0 when there is none that reads as a date.
std::int64_t AnswerDate(const Text& headers);

}  // namespace qw
