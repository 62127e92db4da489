#include "web/fetcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "text/codepage.h"
#include "web/http_exchange.h"
#include "web/url.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;

// What the caller and the exchanges' thread share. Both hold it, so a transfer that ends
// after its caller has given up on it still writes only into memory that is alive.
struct Exchange {
  std::mutex mutex;
  std::condition_variable_any finished;
  bool done = false;
  FetchResult result;
  bool abandoned = false;    // the caller has given up on it
  std::uint64_t ticket = 0;  // the transfer's, once it has started

  void Finish(FetchResult outcome) {
    {
      std::lock_guard lock(mutex);
      result = std::move(outcome);
      done = true;
    }
    finished.notify_all();
  }
};

enum class ExchangeEnd { Finished, TimedOut, Stopped };

FetchResult Failed(FetchFailure failure, std::string detail) {
  FetchResult result;
  result.failure = failure;
  result.detail = std::move(detail);
  return result;
}

bool IsHttpScheme(std::string_view address) {
  const std::string_view scheme = address.substr(0, address.find(':'));
  return CompareTextIgnoreCase(scheme, "http") == 0 || CompareTextIgnoreCase(scheme, "https") == 0;
}

}  // namespace

Fetcher::Fetcher(FetcherOptions options)
    : options_(std::move(options)), exchanges_(std::make_shared<HttpExchanges>()) {}

// A jar still in use by an exchange that outlives the Fetcher lives on until that ends.
Fetcher::~Fetcher() = default;

std::shared_ptr<CookieJar> Fetcher::Jar(const Text& name) {
  if (name.empty()) return NewCookieJar();
  std::lock_guard lock(jarsMutex_);
  std::shared_ptr<CookieJar>& jar = jars_[name];
  if (!jar) jar = NewCookieJar();
  return jar;
}

FetchResult Fetcher::Fetch(const Text& url, const RequestOptions& options, std::stop_token stop) {
  if (TrimBlanks(url).empty()) return Failed(FetchFailure::BadAddress, "no address");
  HttpRequest request;
  request.url = WithDefaultScheme(url);
  if (!IsHttpScheme(request.url)) {
    return Failed(FetchFailure::BadAddress, "neither an http nor an https address");
  }
  if (stop.stop_requested()) return Failed(FetchFailure::Stopped, "stopped before it started");
  request.method = options.method;
  request.headers = options.headers;
  request.body = options.postData;
  request.cookies = options.cookies;
  request.followRedirects = options.followRedirects;
  request.storedCookies = options.storedCookies;
  request.bodyLimit = options.bodyLimit;
  request.jar = Jar(options.jar);
  request.authorities = options_.certificateAuthorities;
  request.userAgent = options_.userAgent;

  auto exchange = std::make_shared<Exchange>();
  auto start = [exchange, exchanges = exchanges_](HttpRequest request) {
    const std::uint64_t ticket =
        exchanges->Start(std::move(request),
                         [exchange](FetchResult result) { exchange->Finish(std::move(result)); });
    std::unique_lock lock(exchange->mutex);
    exchange->ticket = ticket;
    if (exchange->abandoned) {
      lock.unlock();
      exchanges->Cancel(ticket);
    }
  };
  if (options_.nameLookup) {
    // The stand-in for a name lookup runs where a real one would, off the caller's thread.
    try {
      std::thread([exchange, start, lookup = options_.nameLookup,
                   request = std::move(request)]() mutable {
        request.lookupFails = !lookup();
        {
          std::lock_guard lock(exchange->mutex);
          if (exchange->abandoned) return;
        }
        start(std::move(request));
      }).detach();
    } catch (const std::system_error&) {
      return Failed(FetchFailure::Connection, "no thread could be started for the lookup");
    }
  } else {
    start(std::move(request));
  }

  const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  ExchangeEnd end = ExchangeEnd::TimedOut;
  std::unique_lock lock(exchange->mutex);
  exchange->finished.wait_until(lock, stop, deadline, [&] { return exchange->done; });
  lock.unlock();
  if (options_.callerWake) options_.callerWake();
  lock.lock();
  // A fetch that ends in the same moment in which the time runs out counts as timed out.
  if (Clock::now() >= deadline) {
    end = ExchangeEnd::TimedOut;
  } else if (stop.stop_requested()) {
    end = ExchangeEnd::Stopped;
  } else {
    end = ExchangeEnd::Finished;
  }
  if (end == ExchangeEnd::Finished) return std::move(exchange->result);

  // Given up on: the transfer is ended and its connection closed, or, while its lookup
  // still runs, it never starts.
  exchange->abandoned = true;
  const std::uint64_t ticket = exchange->ticket;
  lock.unlock();
  if (ticket != 0) exchanges_->Cancel(ticket);
  if (end == ExchangeEnd::TimedOut) {
    return Failed(FetchFailure::TimedOut,
                  "no whole answer within " + std::to_string(options.timeoutSeconds) + " s");
  }
  return Failed(FetchFailure::Stopped, "stopped");
}

Text FetchFailureText(FetchFailure failure) {
  switch (failure) {
    case FetchFailure::None:
    case FetchFailure::Stopped: return {};
    case FetchFailure::TimedOut: return Gbk("超时，网站没有及时回应");
    case FetchFailure::NameNotResolved: return Gbk("找不到这个网站（域名无法解析）");
    case FetchFailure::Refused: return Gbk("网站拒绝连接");
    case FetchFailure::Connection: return Gbk("网络连接出错");
    case FetchFailure::Incomplete: return Gbk("页面没有完整收到");
    case FetchFailure::BadAddress: return Gbk("采集地址有误");
    case FetchFailure::TooManyRedirects: return Gbk("重定向次数过多");
  }
  return {};
}

}  // namespace qw
