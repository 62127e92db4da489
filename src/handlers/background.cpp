#include "handlers/background.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qw {

void RunInBackground(WindowOps& window, const std::function<void(std::stop_token)>& work,
                     std::stop_token cancel) {
  std::atomic<bool> done{false};
  std::jthread worker([&](std::stop_token stop) {
    work(stop);
    done.store(true);
  });
  // Runs in the thread that asks to cancel, the window's, or at once when it already has.
  std::stop_callback cancelled(cancel, [&] { worker.request_stop(); });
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
