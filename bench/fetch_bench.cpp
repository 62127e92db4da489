// Fetching a 100 KB page from a loopback server that keeps its connections open:
// Fetcher::Fetch (hand-over to a kept exchange thread, its kept handles and the connection
// they left open, shared cookie store) against bare libcurl easy transfers of the same page,
// one with a new handle (and so a new connection) for every fetch and one that keeps its
// handle and connection.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "support/loopback_server.h"
#include "web/fetcher.h"

namespace {

constexpr std::size_t kPageBytes = 100 * 1024;

qw::test::LoopbackServer& Server() {
  static qw::test::LoopbackServer* server = [] {
    auto* s = new qw::test::LoopbackServer;
    s->Answer("/forum.php?mod=forumdisplay&fid=2&inajax=1",
              qw::test::LoopbackServer::KeepAliveResponse(std::string(kPageBytes, 'p')));
    return s;
  }();
  return *server;
}

std::string PageUrl() { return Server().Url("/forum.php?mod=forumdisplay&fid=2&inajax=1"); }

void GuardedFetch(benchmark::State& state) {
  const std::string address = PageUrl();
  qw::Fetcher fetcher;
  for (auto _ : state) {
    const qw::FetchResult result = fetcher.Fetch(address);
    if (!result.Ok() || result.body.size() != kPageBytes) state.SkipWithError("short page");
    benchmark::DoNotOptimize(result.body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}

std::size_t Append(char* data, std::size_t, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, n);
  return n;
}

void BareCurlFetch(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string address = PageUrl();
  for (auto _ : state) {
    std::string page;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (page.size() != kPageBytes) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}

void BareCurlReusedFetch(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string address = PageUrl();
  CURL* easy = curl_easy_init();
  for (auto _ : state) {
    std::string page;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    curl_easy_perform(easy);
    if (page.size() != kPageBytes) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page.data());
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}

// What starting and joining a thread costs by itself: the price the Fetcher's one kept
// exchange thread saves on every fetch.
void ThreadStartAndJoin(benchmark::State& state) {
  for (auto _ : state) {
    std::thread thread([] {});
    thread.join();
  }
}

// A pause in the middle of a fetch that gets no answer: the time from the stop request to
// the caller's return (the tests only ask that it comes long before the fetch's time-out).
void StopOfAStalledFetch(benchmark::State& state) {
  Server().Stall("/silent");
  const std::string address = Server().Url("/silent");
  std::size_t requests = Server().Requests().size();
  qw::Fetcher fetcher;
  for (auto _ : state) {
    std::stop_source stop;
    auto fetch = std::async(std::launch::async, [&] {
      const qw::FetchResult result = fetcher.Fetch(address, {}, stop.get_token());
      return std::make_pair(result.failure, std::chrono::steady_clock::now());
    });
    if (!Server().WaitForRequests(++requests, std::chrono::seconds(10))) {
      state.SkipWithError("no request");
      break;
    }
    const auto stopped = std::chrono::steady_clock::now();
    stop.request_stop();
    const auto [failure, returned] = fetch.get();
    if (failure != qw::FetchFailure::Stopped) state.SkipWithError("not stopped");
    state.SetIterationTime(std::chrono::duration<double>(returned - stopped).count());
  }
}

// Wall time: the guarded fetch does its work on another thread while the caller waits.
BENCHMARK(BareCurlFetch)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BareCurlReusedFetch)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GuardedFetch)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreadStartAndJoin)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StopOfAStalledFetch)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
