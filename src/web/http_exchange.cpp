#include "web/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "web/url.h"

namespace qw {
namespace {

// libcurl's process-wide state, set up once and never torn down, so that a late request at
// exit still finds it.
void InitCurl() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

// One libcurl share of cookies, with the locks it asks for. Every handle that uses it lets go
// of it before the request that holds the jar ends, so nothing uses it once it is destroyed.
struct CookieJar {
  CURLSH* share = nullptr;  // null when libcurl could not make one: no cookies are kept
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  CookieJar() {
    InitCurl();
    share = curl_share_init();
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~CookieJar() { curl_share_cleanup(share); }
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* jar) {
    static_cast<CookieJar*>(jar)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* jar) {
    static_cast<CookieJar*>(jar)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

int FailTheLookup(void*, void*, void*) { return 1; }  // not 0: the lookup fails

// The value of a Set-Cookie header line, whatever the case of the name and with or without
// blanks after the colon (HTTP/2 sends names in lower case).
bool SetCookieValue(std::string_view line, Text& value) {
  constexpr std::string_view kName = "Set-Cookie:";
  if (line.size() < kName.size() || CompareTextIgnoreCase(line.substr(0, kName.size()), kName) != 0)
    return false;
  line.remove_prefix(kName.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  value = Text(line);
  return true;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Missing(const Text& headerText, const char* name) {
  return FindText(headerText, name, 1, true) == -1;
}

// The text in front of the first ";", empty when there is none.
Text BeforeSemicolon(const Text& value) {
  const std::size_t at = value.find(';');
  return at == Text::npos ? Text() : value.substr(0, at);
}

// Whether a cookie whose Domain attribute names `domain` (lower case, without its leading
// dot) is one for `host`: the domain itself, or a host below it that is no IP address. A whole
// top-level domain takes in no host but itself.
bool DomainTakesIn(std::string_view domain, std::string_view host) {
  if (host == domain) return true;
  return domain.find('.') != std::string_view::npos && host.size() > domain.size() &&
         host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
         host.find_first_not_of("0123456789.") != std::string_view::npos;
}

// The Domain attribute of a Set-Cookie value in lower case without its leading dot; "" when
// it has none, or an empty one, which counts as none.
std::string CookieDomain(std::string_view value) {
  std::string domain;
  for (std::size_t at = value.find(';'); at != std::string_view::npos;) {
    const std::size_t end = std::min(value.find(';', at + 1), value.size());
    const std::string_view attribute = value.substr(at + 1, end - at - 1);
    const std::size_t eq = attribute.find('=');
    if (eq != std::string_view::npos &&
        LowerAscii(TrimSpacesAndTabs(attribute.substr(0, eq))) == "domain") {
      std::string named = LowerAscii(TrimSpacesAndTabs(attribute.substr(eq + 1)));
      if (!named.empty() && named.front() == '.') named.erase(0, 1);
      if (!named.empty()) domain = std::move(named);
    }
    at = end < value.size() ? end : std::string_view::npos;
  }
  return domain;
}

// Whether a cookie that a response from `setter` sets goes back to `host`, as a browser
// decides: a cookie without a domain to the setter alone, one with a domain that takes the
// setter in to every host the domain takes in, one with another domain nowhere.
bool CookieGoesTo(const Text& setCookieValue, const std::string& setter, const std::string& host) {
  const std::string domain = CookieDomain(setCookieValue);
  if (domain.empty()) return !host.empty() && host == setter;
  return DomainTakesIn(domain, setter) && DomainTakesIn(domain, host);
}

// What one transfer brings back.
struct Answer {
  CURL* easy = nullptr;
  std::string requestHost;  // of the address asked for, before any redirect
  Bytes body;               // the last response's
  Text headers;             // the last response's raw header block
  bool headersComplete = false;
  Text cookiesSet;  // "name=value;" from every response, of the cookies for requestHost
  bool keepSetCookies = false;
  std::vector<std::pair<std::string, Text>> setCookies;  // host and Set-Cookie value
  std::size_t limit = kMaxBodyBytes;                     // the body bytes kept
  bool cut = false;                                      // the body ran past limit
};

std::size_t TakeBody(char* data, std::size_t, std::size_t n, void* answer) {
  auto& a = *static_cast<Answer*>(answer);
  Bytes& body = a.body;
  if (body.empty()) {
    // One allocation for an announced length (never past the limit) instead of regrowing.
    curl_off_t announced = -1;
    curl_easy_getinfo(a.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) {
      body.reserve(std::min(static_cast<std::size_t>(announced), a.limit));
    }
  }
  const std::size_t room = a.limit - body.size();
  if (n > room) {
    body.append(data, room);
    a.cut = true;
    return 0;  // ends the transfer
  }
  body.append(data, n);
  return n;
}

std::size_t TakeHeaderLine(char* data, std::size_t, std::size_t n, void* answer) {
  auto& a = *static_cast<Answer*>(answer);
  Text line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or an interim 1xx): only the last one counts.
    a.headers.clear();
    a.body.clear();
    a.headersComplete = false;
  } else if (a.headersComplete) {
    return n;  // trailers after a chunked body
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Text value;
  if (SetCookieValue(line, value)) {
    // The address of the request this response answers, redirects followed.
    char* url = nullptr;
    curl_easy_getinfo(a.easy, CURLINFO_EFFECTIVE_URL, &url);
    std::string setter = HostOf(Text(url != nullptr ? url : ""));
    // Cookies set on the way to the last response count too (a login answers with a
    // redirect that sets them), but only those the host asked would get back: a caller
    // keeps them as that site's cookie text.
    if (CookieGoesTo(value, setter, a.requestHost)) a.cookiesSet += BeforeSemicolon(value) + ";";
    if (a.keepSetCookies) a.setCookies.emplace_back(std::move(setter), value);
  }
  a.headers += BytesToText(line) + "\r\n";
  if (line.empty()) a.headersComplete = true;
  return n;
}

// The completed header text as libcurl's list: one entry per non-empty line (an empty line
// would end the head early), then blank entries that keep libcurl from adding lines of its
// own. A POST with a body leaves its length line to libcurl, which sends the true length and
// leaves it out when a redirect turns the request into a GET: sent there, it would make the
// server wait for a body that never comes.
HeaderList HeaderLines(const Text& headerText, bool post, bool emptyBody) {
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  for (std::string_view line : SplitLines(headerText)) {
    const bool lengthLine = CompareTextIgnoreCase(line.substr(0, 15), "Content-Length:") == 0;
    if (!line.empty() && !(post && !emptyBody && lengthLine)) add(std::string(line));
  }
  add("Accept:");
  add("Expect:");
  add("Proxy-Connection:");
  if (post) {
    add("Content-Type:");
    if (emptyBody) add("Content-Length:");
  }
  return HeaderList(list);
}

// Sets every option of one request on a handle fresh from curl_easy_reset.
void SetOptions(CURL* e, const HttpRequest& r, const PreparedHeaders& prepared,
                const HeaderList& headers, Answer& answer) {
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A resolver thread still busy when the transfer is abandoned is left to finish alone.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  if (r.lookupFails) curl_easy_setopt(e, CURLOPT_RESOLVER_START_FUNCTION, FailTheLookup);
  curl_easy_setopt(e, CURLOPT_USERAGENT, prepared.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The environment never picks a proxy.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (!r.authorities.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.authorities.c_str());

  // Cookie text of the caller's own, or a request that wants none of the jar's, replaces the
  // jar: nothing from it is sent, and what the responses set is kept afterwards, by
  // HttpExchange. The share outlives a reset, so it is set, or taken away, every time.
  if (TrimBlanks(r.cookies).empty() && r.storedCookies && r.jar && r.jar->share) {
    curl_easy_setopt(e, CURLOPT_SHARE, r.jar->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  } else {
    curl_easy_setopt(e, CURLOPT_SHARE, nullptr);
    answer.keepSetCookies = r.jar && r.jar->share;
    // The caller's cookies are the site's: the handle's own cookie engine sends them to the
    // address's host alone, over http and https alike and after a redirect there too (a
    // Cookie header line would be dropped by a move to https, and would not know the host).
    curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");  // what the handle's last request left
    const std::string host = HostOf(r.url);
    std::string_view rest = r.cookies;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find(';'), rest.size());
      const std::string_view pair = TrimSpacesAndTabs(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos || equals == 0 || host.empty() ||
          pair.find_first_of("\t\r\n") != std::string_view::npos)
        continue;
      // Domain, its subdomains too, path, secure, expiry (a session cookie), name, value.
      const std::string line = host + "\tFALSE\t/\tFALSE\t0\t" +
                               std::string(TrimSpacesAndTabs(pair.substr(0, equals))) + '\t' +
                               std::string(TrimSpacesAndTabs(pair.substr(equals + 1)));
      curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
    }
  }

  if (r.method == HttpMethod::Post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }

  answer.easy = e;
  answer.requestHost = HostOf(r.url);
  if (r.bodyLimit > 0) answer.limit = std::min(r.bodyLimit, kMaxBodyBytes);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, TakeBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, TakeHeaderLine);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &answer);
}

#ifdef _WIN32
constexpr long kConnectionRefused = 10061;  // WSAECONNREFUSED, without the socket headers
#else
constexpr long kConnectionRefused = ECONNREFUSED;
#endif

FetchFailure FailureOf(CURLcode code, CURL* e, const Answer& answer) {
  switch (code) {
    case CURLE_OK: return FetchFailure::None;
    case CURLE_TOO_MANY_REDIRECTS: return FetchFailure::TooManyRedirects;
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR: return FetchFailure::Incomplete;
    // Broken chunking, and a connection reset, once a head has come in.
    case CURLE_RECV_ERROR:
      return answer.headersComplete ? FetchFailure::Incomplete : FetchFailure::Connection;
    case CURLE_COULDNT_RESOLVE_HOST: return FetchFailure::NameNotResolved;
    case CURLE_COULDNT_CONNECT: {
      long error = 0;
      curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &error);
      return error == kConnectionRefused ? FetchFailure::Refused : FetchFailure::Connection;
    }
    case CURLE_OPERATION_TIMEDOUT: return FetchFailure::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK: return FetchFailure::Stopped;
    // Also a user name in the address, which is never sent.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_LOGIN_DENIED: return FetchFailure::BadAddress;
    default: return FetchFailure::Connection;
  }
}

// Keeps the cookie that one Set-Cookie value ("name=value; path=/; ...") sets, for the host
// alone unless it names a domain that the host lies in, and for path "/" unless it names one.
void StoreCookie(CookieJar& jar, const Text& host, const Text& setCookieValue) {
  std::string_view rest = setCookieValue;
  const std::size_t firstEnd = std::min(rest.find(';'), rest.size());
  const std::string_view pair = rest.substr(0, firstEnd);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;  // a jar keeps no cookie without a name
  const std::string name(TrimSpacesAndTabs(pair.substr(0, equals)));
  const std::string value(TrimSpacesAndTabs(pair.substr(equals + 1)));
  if (name.empty() || name.find_first_of("\t\r\n") != std::string::npos ||
      value.find_first_of("\t\r\n") != std::string::npos)
    return;

  std::string domain = LowerAscii(host);
  bool subdomains = false;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  curl_off_t expires = 0;  // a session cookie
  bool maxAgeSeen = false;
  rest.remove_prefix(firstEnd);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ";"
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view attribute = rest.substr(0, end);
    rest.remove_prefix(end);
    const std::size_t eq = attribute.find('=');
    const std::string key = LowerAscii(TrimSpacesAndTabs(attribute.substr(0, eq)));
    const std::string_view arg = eq == std::string_view::npos
                                     ? std::string_view()
                                     : TrimSpacesAndTabs(attribute.substr(eq + 1));
    if (key == "path" && !arg.empty() && arg.front() == '/') {
      path = std::string(arg);
    } else if (key == "domain" && !arg.empty()) {
      std::string named = LowerAscii(arg);
      if (named.front() == '.') named.erase(0, 1);
      // A cookie for another site, or for a whole top-level domain, is not kept.
      if (!DomainTakesIn(named, domain)) return;
      subdomains = domain.size() > named.size() ||
                   named.find_first_not_of("0123456789.") != std::string::npos;
      domain = std::move(named);
    } else if (key == "max-age" && !arg.empty()) {
      const long long seconds = std::strtoll(std::string(arg).c_str(), nullptr, 10);
      // Zero or less removes the cookie: a time long past.
      expires = seconds <= 0 ? 1 : static_cast<curl_off_t>(std::time(nullptr) + seconds);
      maxAgeSeen = true;
    } else if (key == "expires" && !maxAgeSeen) {
      const time_t when = curl_getdate(std::string(arg).c_str(), nullptr);
      if (when > 0) expires = static_cast<curl_off_t>(when);
      if (when == 0) expires = 1;
    } else if (key == "secure") {
      secure = true;
    } else if (key == "httponly") {
      httpOnly = true;
    }
  }

  // The store's own line format: domain, subdomains too, path, secure, expiry, name, value.
  const std::string line = (httpOnly ? "#HttpOnly_" : "") + domain + '\t' +
                           (subdomains ? "TRUE" : "FALSE") + '\t' + path + '\t' +
                           (secure ? "TRUE" : "FALSE") + '\t' + std::to_string(expires) + '\t' +
                           name + '\t' + value;
  Easy easy(curl_easy_init());
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, jar.share);
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
}

}  // namespace

std::shared_ptr<CookieJar> NewCookieJar() { return std::make_shared<CookieJar>(); }

PreparedHeaders PrepareHeaders(const Text& url, HttpMethod method, const Text& headerText,
                               const Bytes& body, const Text& cookieText,
                               const Text& defaultUserAgent) {
  PreparedHeaders out;
  Text text = headerText;
  if (Missing(text, "User-Agent:")) {
    out.userAgent = defaultUserAgent.empty() ? Text(kDefaultUserAgent) : defaultUserAgent;
  } else {
    Text start = "User-Agent:";
    Text end = "\r\n";
    out.userAgent = TrimBlanks(TextBetween(text, start, end));
  }

  if (Missing(text, "Accept")) text += kDefaultAcceptLine;
  if (FindText(text, "RefererNo", 1, true) != -1) {
    text = ReplaceSubtext(text, "RefererNo", "", 1, 1, true);
  } else if (Missing(text, "Referer")) {
    text += "Referer: " + url + "\r\n";
  }
  if (Missing(text, "Accept-Language")) text += kAcceptLanguageLine;

  if (method == HttpMethod::Post && !body.empty()) {
    if (Missing(text, "Content-Type")) text += kFormContentTypeLine;
    if (Missing(text, "Content-Length")) {
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
  }
  if (!cookieText.empty()) text += "Cookie: " + cookieText + "\r\n\r\n";
  out.headerText = std::move(text);
  return out;
}

namespace {

// One request under way on the exchanges' thread. The request outlives the handle, which may
// point at its jar, its body and its header lines.
struct Transfer {
  std::uint64_t ticket = 0;
  HttpRequest request;
  HttpExchanges::Done done;
  HeaderList headers;
  Answer answer;
  char error[CURL_ERROR_SIZE] = "";
  Easy easy;
};

// Sets the transfer's handle up for its request.
void Begin(Transfer& t) {
  CURL* e = t.easy.get();
  curl_easy_reset(e);
  const HttpRequest& r = t.request;
  const bool post = r.method == HttpMethod::Post;
  const PreparedHeaders prepared =
      PrepareHeaders(r.url, r.method, r.headers, r.body, Text(), r.userAgent);
  t.headers = HeaderLines(prepared.headerText, post, r.body.empty());
  SetOptions(e, r, prepared, t.headers, t.answer);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
}

// Leaves the handle fit for another request, of any site.
void Clear(CURL* e) {
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  // curl_easy_reset drops the list of cookie files without freeing it, so the list is emptied
  // here, once the handle no longer points at the jar that emptying it could touch.
  curl_easy_setopt(e, CURLOPT_SHARE, nullptr);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, nullptr);
  // Nor does the handle keep this request's own cookies for another site's request.
  curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
}

// What the ended transfer brought, its cookies kept in the request's jar.
FetchResult End(Transfer& t, CURLcode code) {
  CURL* e = t.easy.get();
  FetchResult result;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  char* finalUrl = nullptr;
  curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &finalUrl);
  if (finalUrl != nullptr) result.finalUrl = finalUrl;

  const Answer& answer = t.answer;
  result.failure = FailureOf(code, e, answer);
  if (code == CURLE_OK && !answer.headersComplete) {
    // libcurl takes a connection closed inside the head for the end of the response.
    result.failure = FetchFailure::Connection;
    result.detail = "the connection closed before the response's head was complete";
  } else if (answer.cut && t.request.bodyLimit > 0 && code == CURLE_WRITE_ERROR) {
    // As much as the caller wanted came whole.
    result.failure = FetchFailure::None;
    result.cut = true;
  } else if (answer.cut) {
    result.detail = "the body ran past " + std::to_string(kMaxBodyBytes) + " bytes";
  } else if (code != CURLE_OK) {
    result.detail = t.error[0] != '\0' ? t.error : curl_easy_strerror(code);
  }
  Clear(e);

  for (const auto& [host, value] : answer.setCookies) StoreCookie(*t.request.jar, host, value);
  result.body = std::move(t.answer.body);
  result.headers = std::move(t.answer.headers);
  result.cookiesSet = std::move(t.answer.cookiesSet);
  return result;
}

FetchResult NoExchanges() {
  FetchResult result;
  result.failure = FetchFailure::Connection;
  result.detail = "libcurl could not make its handles, or no thread could be started for it";
  return result;
}

}  // namespace

// The connections kept open for later requests, across every server.
constexpr long kKeptConnections = 32;
// The handles kept for later requests; more at once are made and let go.
constexpr std::size_t kKeptHandles = 8;

struct HttpExchanges::Shared {
  Multi multi;
  std::thread thread;  // not joinable when the exchanges could not be set up

  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> starting;  // handed over by Start
  std::vector<std::uint64_t> cancelled;             // handed over by Cancel
  // Tickets whose done may still run. A transfer's done runs with the mutex held, so that
  // Cancel, which takes its ticket out, never overlaps with it.
  std::unordered_set<std::uint64_t> waiting;
  std::uint64_t lastTicket = 0;
  bool quitting = false;

  // The thread's own.
  std::map<std::uint64_t, std::unique_ptr<Transfer>> running;
  std::vector<Easy> spareHandles;

  void Serve();
  void Launch(std::unique_ptr<Transfer> transfer);
  void Drop(std::uint64_t ticket);
  void Finish(CURL* easy, CURLcode code);
  void Recycle(Easy easy);
};

void HttpExchanges::Shared::Serve() {
  CURLM* m = multi.get();
  for (;;) {
    std::vector<std::unique_ptr<Transfer>> starts;
    std::vector<std::uint64_t> cancels;
    {
      std::lock_guard lock(mutex);
      if (quitting) break;
      starts.swap(starting);
      cancels.swap(cancelled);
    }
    for (auto& transfer : starts) Launch(std::move(transfer));
    for (std::uint64_t ticket : cancels) Drop(ticket);

    int active = 0;
    curl_multi_perform(m, &active);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
      if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
    }
    // libcurl shortens the wait to its own next deadline; Start and Cancel wake it.
    curl_multi_poll(m, nullptr, 0, 60'000, nullptr);
  }
  for (auto& [ticket, transfer] : running) curl_multi_remove_handle(m, transfer->easy.get());
  running.clear();
}

void HttpExchanges::Shared::Launch(std::unique_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(mutex);
    if (!waiting.contains(transfer->ticket)) return;  // cancelled before it started
  }
  if (!spareHandles.empty()) {
    transfer->easy = std::move(spareHandles.back());
    spareHandles.pop_back();
  } else {
    transfer->easy.reset(curl_easy_init());
  }
  CURLcode failed = CURLE_FAILED_INIT;
  if (transfer->easy) {
    Begin(*transfer);
    if (curl_multi_add_handle(multi.get(), transfer->easy.get()) == CURLM_OK) {
      running.emplace(transfer->ticket, std::move(transfer));
      return;
    }
    failed = CURLE_OUT_OF_MEMORY;
  }
  FetchResult result = transfer->easy ? End(*transfer, failed) : NoExchanges();
  std::lock_guard lock(mutex);
  if (waiting.erase(transfer->ticket) != 0) transfer->done(std::move(result));
}

// A transfer given up on: its connection is closed, for a server that may be stuck.
void HttpExchanges::Shared::Drop(std::uint64_t ticket) {
  const auto found = running.find(ticket);
  if (found == running.end()) return;
  CURL* e = found->second->easy.get();
  curl_multi_remove_handle(multi.get(), e);
  Clear(e);
  Recycle(std::move(found->second->easy));
  running.erase(found);
}

void HttpExchanges::Shared::Finish(CURL* easy, CURLcode code) {
  Transfer* t = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
  curl_multi_remove_handle(multi.get(), easy);
  const auto found = running.find(t->ticket);
  std::unique_ptr<Transfer> transfer = std::move(found->second);
  running.erase(found);
  FetchResult result = End(*transfer, code);
  Recycle(std::move(transfer->easy));
  std::lock_guard lock(mutex);
  if (waiting.erase(transfer->ticket) != 0) transfer->done(std::move(result));
}

void HttpExchanges::Shared::Recycle(Easy easy) {
  if (spareHandles.size() < kKeptHandles) spareHandles.push_back(std::move(easy));
}

HttpExchanges::HttpExchanges() : shared_(std::make_unique<Shared>()) {
  InitCurl();
  shared_->multi.reset(curl_multi_init());
  if (!shared_->multi) return;
  curl_multi_setopt(shared_->multi.get(), CURLMOPT_MAXCONNECTS, kKeptConnections);
  try {
    shared_->thread = std::thread([shared = shared_.get()] {
      platform::NameThisThread("qw-exchange");
      shared->Serve();
    });
  } catch (const std::system_error&) {
  }
}

HttpExchanges::~HttpExchanges() {
  if (!shared_->thread.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quitting = true;
  }
  curl_multi_wakeup(shared_->multi.get());
  shared_->thread.join();
}

std::uint64_t HttpExchanges::Start(HttpRequest request, Done done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(shared_->mutex);
    ticket = ++shared_->lastTicket;
    transfer->ticket = ticket;
    if (shared_->thread.joinable()) {
      shared_->waiting.insert(ticket);
      shared_->starting.push_back(std::move(transfer));
    }
  }
  if (transfer) {
    transfer->done(NoExchanges());
    return ticket;
  }
  curl_multi_wakeup(shared_->multi.get());
  return ticket;
}

void HttpExchanges::Cancel(std::uint64_t ticket) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->waiting.erase(ticket) == 0) return;
    shared_->cancelled.push_back(ticket);
  }
  curl_multi_wakeup(shared_->multi.get());
}

std::int64_t AnswerDate(const Text& headers) {
  constexpr std::string_view kName = "Date:";
  for (std::string_view line : SplitLines(headers)) {
    if (line.size() <= kName.size() ||
        CompareTextIgnoreCase(line.substr(0, kName.size()), kName) != 0)
      continue;
    const Text value(TrimSpacesAndTabs(line.substr(kName.size())));
    const time_t date = curl_getdate(value.c_str(), nullptr);
    return date > 0 ? static_cast<std::int64_t>(date) : 0;
  }
  return 0;
}

}  // namespace qw
