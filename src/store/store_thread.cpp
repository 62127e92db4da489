#include "store/store_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qw {

bool SleepUnlessStopped(int milliseconds, const std::stop_token& stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // "More than" the given time: a microsecond past it.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::max(milliseconds, 0)) +
                        std::chrono::microseconds(1);
  cv.wait_until(lock, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace qw
