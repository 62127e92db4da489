// FindText on a 50 MB page against a 1,001-byte needle, the worst case of a naive search.
#include <benchmark/benchmark.h>

#include "text/text.h"

namespace {

void BM_FindTextRepetitive(benchmark::State& state) {
  const qw::Text text(50u << 20, 'a');
  const qw::Text sought = qw::Text(1000, 'a') + "b";
  const bool ignoreCase = state.range(0) != 0;
  int found = 0;
  for (auto _ : state) {
    found = qw::FindText(text, sought, 1, ignoreCase);
    benchmark::DoNotOptimize(found);
  }
  if (found != -1) state.SkipWithError("found a needle that is not there");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FindTextRepetitive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
