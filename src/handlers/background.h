// Work that must not freeze the window: it runs on a worker while the window's thread keeps
// handling its events.
#pragma once

#include <functional>
#include <stop_token>

#include "window/window_ops.h"

namespace qw {

// Runs work on a worker and returns when it has ended, the calling (window's) thread
// handling its events meanwhile. When the program quits during the wait, work's stop token
// is stopped (on the window's thread, so that no later RunUnlessStopped of work gets in) and
// work is still waited for. A stop requested of cancel (取消, on the window's thread) stops
// work's token at once in the same way.
void RunInBackground(WindowOps& window, const std::function<void(std::stop_token)>& work,
                     std::stop_token cancel = {});

}  // namespace qw
