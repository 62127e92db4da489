// The thread the stores belong to: the window's, in the desktop program. The stores are
// read and changed there alone; work on another thread that needs them is carried out there.
#pragma once

#include <functional>
#include <stop_token>

namespace qw {

class StoreThread {
 public:
  // Runs work on the stores' thread and returns when it has run, unless stop was requested
  // before it could start there: a stop requested on that thread therefore lets no later work
  // of the stopped job in. Tells whether work ran.
  virtual bool RunUnlessStopped(const std::stop_token& stop, const std::function<void()>& work) = 0;

 protected:
  ~StoreThread() = default;
};

// Sleeps until more than the given milliseconds have passed (at once for 0 or less) or stop
// is requested; tells whether the full time passed.
bool SleepUnlessStopped(int milliseconds, const std::stop_token& stop);

}  // namespace qw
