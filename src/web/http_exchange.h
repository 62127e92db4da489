// One HTTP request performed with libcurl on the calling thread.
//
// The request goes out with the default header lines completed below, over HTTP/1.1, never
// answered from a cache. Each thread keeps its libcurl handles for its next request, so that
// a connection the server leaves open is used again. Cookies that responses set are kept in
// the request's jar and sent on later requests given that jar. A request that brings cookie
// text of its own sends none from the jar, but the jar still keeps what its responses set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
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
  bool storedCookies = true;         // false: none from the jar even when cookies is blank
  std::size_t bodyLimit = 0;         // see RequestOptions
  std::shared_ptr<CookieJar> jar;    // null: no cookies sent but the caller's, none kept
  std::function<bool()> nameLookup;  // see FetcherOptions
  std::string authorities;           // see FetcherOptions
  Text userAgent;                    // see FetcherOptions; empty: kDefaultUserAgent
};

// An empty jar.
std::shared_ptr<CookieJar> NewCookieJar();

// Performs the request and tells how it went. A stop request aborts the transfer at once, as
// Stopped, with whatever had arrived. A body longer than kMaxBodyBytes comes back cut there,
// as Incomplete; one longer than the request's own bodyLimit comes back cut there, as a whole
// answer marked cut.
FetchResult HttpExchange(const HttpRequest& request, std::stop_token stop = {});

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
