#include "web/fetcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "text/codepage.h"
#include "web/http_exchange.h"
#include "web/url.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;

// What the caller and the exchange thread share. Both hold it, so an exchange that outlives
// its caller's interest still writes only into memory that is alive.
struct Exchange {
  std::mutex mutex;
  std::condition_variable_any finished;
  bool done = false;
  FetchResult result;
};

enum class ExchangeEnd { Finished, TimedOut, Stopped };

// The threads that carry out exchanges, kept for the next request: starting a thread costs
// about as much as a whole fetch from a nearby server, and each thread keeps the connections
// its last transfer left open. The thread that went idle last takes the next job, so that
// requests in a row go out on one thread and its open connection, while threads left over
// from a busy moment stay idle and end after a minute. Never destroyed, so that a thread
// finishing at exit still finds it.
class ExchangeThreads {
 public:
  static ExchangeThreads& Instance() {
    static auto* threads = new ExchangeThreads;
    return *threads;
  }

  // Runs work on an idle thread, or on a new one, and then finish once the thread counts as
  // idle again, so that a caller that waits for finish finds the thread ready for its next
  // request. False when no thread could be started.
  bool Run(std::function<void()> work, std::function<void()> finish) {
    Job job{std::move(work), std::move(finish)};
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      Worker* worker = idle_.back();
      idle_.pop_back();
      worker->job = std::move(job);
      worker->wake.notify_one();
      return true;
    }
    try {
      std::thread([this, first = std::move(job)]() mutable { Serve(std::move(first)); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  static constexpr auto kIdleLifetime = std::chrono::minutes(1);

  struct Job {
    std::function<void()> work;
    std::function<void()> finish;
  };

  struct Worker {
    std::condition_variable wake;
    std::optional<Job> job;  // handed over by Run while the worker is idle
  };

  void Serve(Job job) {
    Worker self;
    for (;;) {
      job.work();
      {
        std::lock_guard lock(mutex_);
        idle_.push_back(&self);
      }
      job.finish();
      job = {};
      std::unique_lock lock(mutex_);
      if (!self.wake.wait_for(lock, kIdleLifetime, [&] { return self.job.has_value(); })) {
        std::erase(idle_, &self);
        return;
      }
      job = std::move(*self.job);
      self.job.reset();
    }
  }

  std::mutex mutex_;
  std::vector<Worker*> idle_;  // the last one went idle last
};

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

Fetcher::Fetcher(FetcherOptions options) : options_(std::move(options)) {}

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
  request.nameLookup = options_.nameLookup;
  request.authorities = options_.certificateAuthorities;
  request.userAgent = options_.userAgent;

  auto exchange = std::make_shared<Exchange>();
  std::stop_source cancel;
  // Without an exchange thread nothing will finish, so the wait below ends as a time-out.
  const bool started = ExchangeThreads::Instance().Run(
      [exchange, token = cancel.get_token(), request = std::move(request)] {
        FetchResult result;
        try {
          result = HttpExchange(request, token);
        } catch (...) {  // out of memory: a failed fetch, not the end of the program
          result = Failed(FetchFailure::Connection, "out of memory");
        }
        if (token.stop_requested()) return;  // nobody reads the result any more
        std::lock_guard lock(exchange->mutex);
        exchange->result = std::move(result);
      },
      [exchange] {
        {
          std::lock_guard lock(exchange->mutex);
          exchange->done = true;
        }
        exchange->finished.notify_all();  // the job still holds exchange
      });

  const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  ExchangeEnd end = ExchangeEnd::TimedOut;
  {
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
  }

  // An abandoned exchange is woken and as a rule ends within moments; waiting that long
  // keeps threads and connections from piling up behind repeated time-outs. One that is
  // stuck (a name lookup that does not answer) keeps what it shares with this call alive
  // and ends by itself later.
  cancel.request_stop();
  if (started && end != ExchangeEnd::Finished) {
    std::unique_lock lock(exchange->mutex);
    exchange->finished.wait_for(lock, kAbandonWait, [&] { return exchange->done; });
  }

  if (end == ExchangeEnd::TimedOut) {
    return Failed(FetchFailure::TimedOut,
                  "no whole answer within " + std::to_string(options.timeoutSeconds) + " s");
  }
  if (end == ExchangeEnd::Stopped) return Failed(FetchFailure::Stopped, "stopped");
  // Finished: the exchange thread is done with what it shares.
  std::lock_guard lock(exchange->mutex);
  return std::move(exchange->result);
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
