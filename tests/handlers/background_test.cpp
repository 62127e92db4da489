#include "handlers/background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "window/memory_window.h"

namespace qw {
namespace {

using namespace std::chrono_literals;

// The window of a program that is quitting: every wait is cut short.
class QuittingWindow : public MemoryWindow {
 protected:
  bool WaitFor(int, std::stop_token) override { return false; }
};

// Runs until stopped, for at most five seconds; tells whether the stop came.
bool WorkUntilStopped(const std::stop_token& stop) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!stop.stop_requested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(1ms);
  }
  return stop.stop_requested();
}

TEST(RunInBackground, WorkRunsToItsEndOnAnotherThreadWithoutAStop) {
  MemoryWindow window;
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id worker;
  bool stopped = true;
  RunInBackground(window, [&](std::stop_token stop) {
    std::this_thread::sleep_for(30ms);  // outlasts a few of the caller's waits
    worker = std::this_thread::get_id();
    stopped = stop.stop_requested();
  });
  EXPECT_NE(worker, std::thread::id{});
  EXPECT_NE(worker, caller);
  EXPECT_FALSE(stopped);
}

TEST(RunInBackground, AProgramThatQuitsStopsTheWorkAndWaitsForItsEnd) {
  QuittingWindow window;
  bool stopped = false;
  bool ended = false;
  RunInBackground(window, [&](std::stop_token stop) {
    stopped = WorkUntilStopped(stop);
    std::this_thread::sleep_for(20ms);  // the caller still waits for what follows the stop
    ended = true;
  });
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace qw
