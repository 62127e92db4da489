// Turning a big UTF-8 page into GBK: time, and the most memory held at once during the
// conversion, as a multiple of the page's size (the page itself included). Every
// allocation of the program and of ICU is counted.
#include <benchmark/benchmark.h>
#include <unicode/uclean.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "web/charset.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in front of it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Take(std::size_t n) {
  auto* block = static_cast<char*>(std::malloc(n + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &n, sizeof n);
  const std::size_t now = live += n;
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + kHeader;
}

// Not inlined into operator delete: GCC 12 then takes the header in front of a block for a
// read outside what operator new returned (-Warray-bounds, -Wmismatched-new-delete).
[[gnu::noinline]] void Give(void* p) {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  std::size_t n = 0;
  std::memcpy(&n, block, sizeof n);
  live -= n;
  std::free(block);
}

void* Regrow(void* p, std::size_t n) {
  void* fresh = Take(n);
  if (fresh != nullptr && p != nullptr) {
    std::size_t old = 0;
    std::memcpy(&old, static_cast<char*>(p) - kHeader, sizeof old);
    std::memcpy(fresh, p, old < n ? old : n);
  }
  Give(p);
  return fresh;
}

const void* IcuContext() { return nullptr; }
void* IcuAlloc(const void*, std::size_t n) { return Take(n); }
void* IcuRealloc(const void*, void* p, std::size_t n) { return Regrow(p, n); }
void IcuFree(const void*, void* p) { Give(p); }

// ICU's memory is counted too; this must run before ICU's first allocation.
const bool icuCounted = [] {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(IcuContext(), IcuAlloc, IcuRealloc, IcuFree, &status);
  return U_SUCCESS(status);
}();

// A thread-list page: mostly Chinese titles in markup.
std::string Utf8Page(std::size_t bytes) {
  const std::string row =
      "<tr><th><a href=\"forum.php?mod=viewthread&tid=12345\">最新更新：版规与公告，请先阅读"
      "</a></th><td>管理员 2024-05-01</td></tr>\n";
  std::string page;
  page.reserve(bytes);
  while (page.size() + row.size() <= bytes) page += row;
  page.append(bytes - page.size(), ' ');
  return page;
}

void Convert(benchmark::State& state, qw::Text (*conversion)(const std::string&)) {
  if (!icuCounted) state.SkipWithError("ICU's allocations cannot be counted");
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string page = Utf8Page(bytes);
  double worst = 0;
  for (auto _ : state) {
    const std::size_t before = live.load();
    peak.store(before);
    const qw::Text text = conversion(page);
    benchmark::DoNotOptimize(text.data());
    const double held = static_cast<double>(peak.load() - before + page.size());
    if (held / static_cast<double>(page.size()) > worst) {
      worst = held / static_cast<double>(page.size());
    }
  }
  state.counters["peak_x_page"] = worst;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

qw::Text PageBytes(const std::string& page) { return qw::Utf8BytesToGbkText(page); }

BENCHMARK_CAPTURE(Convert, Utf8BytesToGbkText, &PageBytes)
    ->Arg(32)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = Take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
