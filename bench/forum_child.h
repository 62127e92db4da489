// The forum of the benchmarks that measure the whole process: a loopback server in a child
// process, so that only the measured process's own work is counted.
#pragma once

#include <sys/types.h>

#include <string>

namespace qw::bench {

// Starts a child that serves the captured GBK list page at "/forum-<i>.html?inajax=1" for
// i below projects, until this process ends (or SIGTERM). Returns its pid; *port is its port.
pid_t StartForumChild(int projects, int* port);

// "http://127.0.0.1:<port>/forum-<project>.html": the list address of a project it serves.
std::string ForumListUrl(int port, int project);

}  // namespace qw::bench
