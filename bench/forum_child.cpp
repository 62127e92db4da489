#include "forum_child.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/loopback_server.h"

namespace qw::bench {
namespace {

std::string Fixture() {
  std::ifstream in(std::string(QW_BENCH_FIXTURE_DIR) + "/forumdisplay_inajax_gbk.html",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

pid_t StartForumChild(int projects, int* port) {
  int portPipe[2], hold[2];
  if (pipe(portPipe) != 0 || pipe(hold) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(portPipe[0]);
    close(hold[1]);
    test::LoopbackServer server;
    const std::string page = test::LoopbackServer::Response(Fixture());
    for (int i = 0; i < projects; ++i)
      server.Answer("/forum-" + std::to_string(i) + ".html?inajax=1", page);
    const int p = server.Port();
    if (write(portPipe[1], &p, sizeof p) != sizeof p) _exit(1);
    char byte;
    while (read(hold[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(portPipe[1]);
  close(hold[0]);
  if (read(portPipe[0], port, sizeof *port) != sizeof *port) std::exit(1);
  return child;  // hold[1] stays open until this process ends
}

std::string ForumListUrl(int port, int project) {
  return "http://127.0.0.1:" + std::to_string(port) + "/forum-" + std::to_string(project) + ".html";
}

}  // namespace qw::bench
