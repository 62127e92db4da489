// The process-wide variables of monitoring: one instance, zero or empty at start and never
// reset while the program runs.
//
// They belong to the window's thread: a worker reads and writes them only inside
// WindowOps::RunOnWindowThread, so the window's handlers and a round never race on them.
// The digest alone is searched from the worker directly; it guards itself.
#pragma once

#include <cstdint>

#include "monitor/seen_digest.h"
#include "text/text.h"

namespace qw {

struct MonitorState {
  std::int32_t projectCount = 0;  // ProjectList's row count at the last load or submit
  std::int32_t intervalMs = 0;    // time between two round starts
  std::int32_t roundCursor = 0;   // 0-based ProjectList row of the next project to fetch
  std::int32_t postRowCount = 0;  // PostList's row count after the fetches of a round
  Text lastTimeStamp;
  SeenDigest seenDigest;
};

}  // namespace qw
