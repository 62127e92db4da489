#include "monitor/expression_test.h"

#include <atomic>
#include <thread>

#include "monitor/extract_posts.h"

namespace qw {

void RunExpressionTest(WindowOps& window, MonitorState& state, bool& running) {
  if (running) return;
  running = true;
  std::atomic<bool> done{false};
  std::stop_source stop;
  std::jthread worker([&] {
    ExtractPosts(kTestMode, 1, window, state, stop.get_token());
    done.store(true);
  });
  constexpr int kPollMs = 10;
  while (!done.load()) {
    // A wait cut short without a stop request means the program is quitting.
    if (!window.Wait(kPollMs) && !done.load()) {
      window.RunOnWindowThread([&] { stop.request_stop(); });
      while (!done.load()) {
        window.HandlePendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  running = false;
}

}  // namespace qw
