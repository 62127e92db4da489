// The forum of the benchmarks that measure the whole process: a loopback server in a child
// process, so that only the measured process's own work is counted.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qw::bench {

// Starts a child that serves the captured GBK list page at "/forum-<i>.html?inajax=1" for
// i below projects, until this process ends (or SIGTERM). Returns its pid; *port is its port.
pid_t StartForumChild(int projects, int* port);

// "http://127.0.0.1:<port>/forum-<project>.html": the list address of a project it serves.
std::string ForumListUrl(int port, int project);

// Forums on the loopback hosts 127.0.0.1 to 127.0.0.<hosts>, served by a child process,
// projectsPerHost list pages each (project p on host p / projectsPerHost), every one the
// captured GBK list page. The child notes when each request arrived, on the steady clock,
// which is the system's monotonic clock and so the same in both processes.
class ForumHosts {
 public:
  ForumHosts(int hosts, int projectsPerHost);
  ~ForumHosts();
  ForumHosts(const ForumHosts&) = delete;
  ForumHosts& operator=(const ForumHosts&) = delete;

  int Projects() const { return static_cast<int>(ports_.size()) * perHost_; }
  // "http://127.0.0.<host>:<port>/forum-<project>.html".
  std::string ListUrl(int project) const;

  struct Request {
    int project = 0;         // whose first list page was asked for; -1 for any other page
    long long steadyNs = 0;  // when it arrived
  };
  // Every request so far, in arrival order per host.
  std::vector<Request> Requests();
  // Connections open on every host now.
  int OpenConnections();
  // From now on the answers go out `delay` after each request: transfers that last.
  void Slow(std::chrono::milliseconds delay);
  // Waits (up to limit) until no host has a connection open; the steady time in ns when the
  // last one closed, or -1 when some stayed open.
  long long WaitAllClosed(std::chrono::milliseconds limit);

 private:
  void Send(char command, long long argument);
  long long ReadNumber();

  int perHost_;
  std::vector<int> ports_;
  pid_t child_ = -1;
  int commands_ = -1, replies_ = -1;
};

}  // namespace qw::bench
