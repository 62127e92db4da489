// TestButton: the editor's expression tried on its live page.
#pragma once

#include "monitor/monitor_state.h"
#include "window/window_ops.h"

namespace qw {

// ExtractPosts in test mode on a worker, while the window's thread waits with its events
// handled: a slow page or a runaway expression never freezes the window. Call on the
// window's thread; running is the caller's flag, so that a click while a test runs starts
// nothing. When the program quits meanwhile, the test is stopped and nothing of it shows.
void RunExpressionTest(WindowOps& window, MonitorState& state, bool& running);

}  // namespace qw
