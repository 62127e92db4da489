#!/usr/bin/env bash
# Installs what is missing; runs the suites that cross threads under ThreadSanitizer; then
# builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite
# through CTest; then builds everything in Release, so an optimiser's warning cannot slip in;
# last gives each fuzz target a short run (with clang), after replaying the kept findings.
# Warnings are errors in every build made here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The sources stay in the committed format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
export QT_QPA_PLATFORM=offscreen

# Threads: window calls from workers, cancelled and timed-out fetches.
tsan=${QW_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_TSAN=ON -DQW_BUILD_BENCH=OFF -DQW_WERROR=ON
cmake --build "$tsan" -j "$(nproc)" --target window_tests app_tests fetch_tests monitor_tests handlers_tests \
  feed_tests
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp"
for suite in window/window_tests app/app_tests web/fetch_tests monitor/monitor_tests \
  handlers/handlers_tests feed/feed_tests; do
  echo "ThreadSanitizer: $suite"
  "$tsan/tests/$suite" --gtest_brief=1
done

build=${QW_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_SANITIZE=ON -DQW_WERROR=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

release=${QW_RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQW_WERROR=ON
cmake --build "$release" -j "$(nproc)"

# A short run of each fuzz target; scripts/fuzz.sh with more seconds for a real search.
QW_FUZZ_JOBS="$(nproc)" bash scripts/fuzz.sh "${QW_FUZZ_SECONDS:-30}"
