#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz (or $QW_FUZZ_BUILD_DIR),
# replays the kept findings of fuzz/regressions/, then runs each target for the given number
# of seconds on a scratch corpus seeded from tests/fixtures and fuzz/seeds.
#   scripts/fuzz.sh SECONDS [TARGET...]     (all targets when none is named)
# QW_FUZZ_JOBS=N runs up to N targets at once (default 1). A target stops at the first input
# that breaks a property or trips a sanitizer; the input is kept under
# <build>/findings/<target>/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
all=(fuzz_text fuzz_ini fuzz_url fuzz_decode fuzz_extract fuzz_settings fuzz_feed fuzz_html)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

build=${QW_FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQW_FUZZ=ON -DQW_BUILD_APP=OFF -DQW_BUILD_BENCH=OFF -DBUILD_TESTING=OFF -DQW_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The longest input each target tries: a list page needs its full size, the line formats far
# less (longer inputs only make each run slower).
max_len() {
  case $1 in
    fuzz_extract | fuzz_html) echo 65536 ;;
    fuzz_ini | fuzz_settings) echo 16384 ;;
    fuzz_url) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Replays the kept findings, then fuzzes; says how it went on one line.
run_target() {
  local t=$1
  local binary="$build/fuzz/$t" corpus="$build/corpus/$t" findings="$build/findings/$t/"
  local log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  local options=(-timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" -artifact_prefix="$findings")
  [ -f "fuzz/dict/$t.dict" ] && options+=(-dict="fuzz/dict/$t.dict")

  # What was found before must stay fixed.
  if [ -d "fuzz/regressions/$t" ]; then
    if ! "$binary" "${options[@]}" fuzz/regressions/"$t"/* >"$build/logs/$t.replay.log" 2>&1; then
      echo "$t: a kept finding fails again, see $build/logs/$t.replay.log" >&2
      return 1
    fi
  fi

  local seed
  for seed in tests/fixtures/discuz/* fuzz/seeds/"$t"/*; do
    if [ -f "$seed" ] && [ ! -e "$corpus/$(basename "$seed")" ]; then cp "$seed" "$corpus"/; fi
  done
  if nice -n 10 "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    "$corpus" >"$log" 2>&1; then
    echo "$t: ${seconds}s, $(sed -n 's/^stat::number_of_executed_units: //p' "$log") runs," \
      "$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
  else
    echo "$t: FINDING, see $log and $findings" >&2
    grep -E 'property failed|ERROR|SUMMARY' "$log" | head -5 >&2
    return 1
  fi
}

jobs_at_once=${QW_FUZZ_JOBS:-1}
failed=0
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do sleep 1; done
  run_target "$t" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
