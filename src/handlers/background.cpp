#include "handlers/background.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qw {

void RunInBackground(WindowOps& window, const std::function<void(std::stop_token)>& work) {
  std::atomic<bool> done{false};
  std::jthread worker([&](std::stop_token stop) {
    work(stop);
    done.store(true);
  });
  constexpr int kPollMs = 10;
  while (!done.load()) {
    // A wait cut short without a stop request means the program is quitting.
    if (!window.Wait(kPollMs) && !done.load()) {
      window.RunOnWindowThread([&] { worker.request_stop(); });
      while (!done.load()) {
        window.HandlePendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
}

}  // namespace qw
