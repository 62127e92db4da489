#include "forum_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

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

namespace {

long long SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ReadAll(int fd, void* data, std::size_t n) {
  auto* bytes = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t got = read(fd, bytes, n);
    if (got <= 0) return false;
    bytes += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void WriteAll(int fd, const void* data, std::size_t n) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = write(fd, bytes, n);
    if (put <= 0) _exit(1);
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
}

std::string ListTarget(int project) { return "/forum-" + std::to_string(project) + ".html"; }

// The child's side of ForumHosts: serves, notes the requests and answers the commands until
// its command pipe closes.
[[noreturn]] void ServeHosts(int hosts, int perHost, int commands, int replies) {
  std::vector<std::unique_ptr<test::LoopbackServer>> servers;
  const std::string page = test::LoopbackServer::Response(Fixture());
  for (int h = 0; h < hosts; ++h) {
    servers.push_back(std::make_unique<test::LoopbackServer>(test::LoopbackServer::Mode::Plain,
                                                             "127.0.0." + std::to_string(h + 1)));
    for (int j = 0; j < perHost; ++j)
      servers.back()->Answer(ListTarget(h * perHost + j) + "?inajax=1", page);
    const int port = servers.back()->Port();
    WriteAll(replies, &port, sizeof port);
  }
  std::mutex mutex;
  std::vector<ForumHosts::Request> requests;
  std::atomic<bool> ending = false;
  std::vector<std::thread> noters;
  for (auto& server : servers) {
    noters.emplace_back([&, s = server.get()] {
      std::size_t seen = 0;
      while (!ending) {
        if (!s->WaitForRequests(seen + 1, std::chrono::milliseconds(200))) continue;
        const long long now = SteadyNs();
        const std::vector<std::string> all = s->Requests();
        std::lock_guard lock(mutex);
        for (; seen < all.size(); ++seen) {
          // The first list page of a project only: "/forum-<project>.html?inajax=1 ".
          // Any other request (a next page) counts as -1.
          const std::string& request = all[seen];
          const auto at = request.find(" /forum-");
          char* end = nullptr;
          const long project =
              at == std::string::npos ? -1 : std::strtol(request.c_str() + at + 8, &end, 10);
          const bool first = end && std::string_view(end).starts_with(".html?inajax=1 ");
          requests.push_back({static_cast<int>(first ? project : -1), now});
        }
      }
    });
  }
  auto open = [&] {
    long long n = 0;
    for (auto& server : servers) n += server->OpenConnections();
    return n;
  };
  char command;
  long long argument;
  while (ReadAll(commands, &command, 1) && ReadAll(commands, &argument, sizeof argument)) {
    if (command == 'R') {
      std::lock_guard lock(mutex);
      const long long n = static_cast<long long>(requests.size());
      WriteAll(replies, &n, sizeof n);
      WriteAll(replies, requests.data(), requests.size() * sizeof(ForumHosts::Request));
    } else if (command == 'O') {
      const long long n = open();
      WriteAll(replies, &n, sizeof n);
    } else if (command == 'S') {
      for (int h = 0; h < hosts; ++h)
        for (int j = 0; j < perHost; ++j)
          servers[static_cast<std::size_t>(h)]->Delay(ListTarget(h * perHost + j) + "?inajax=1",
                                                      std::chrono::milliseconds(argument));
      WriteAll(replies, &argument, sizeof argument);
    } else if (command == 'W') {
      // Looked at every millisecond: the moment told is at most that late.
      const long long until = SteadyNs() + argument * 1000000;
      long long closed = -1;
      for (;;) {
        const long long now = SteadyNs();
        if (open() == 0) {
          closed = now;
          break;
        }
        if (now > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      WriteAll(replies, &closed, sizeof closed);
    }
  }
  ending = true;
  for (auto& t : noters) t.join();
  _exit(0);
}

}  // namespace

ForumHosts::ForumHosts(int hosts, int projectsPerHost) : perHost_(projectsPerHost) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) std::exit(1);
  child_ = fork();
  if (child_ == 0) {
    close(down[1]);
    close(up[0]);
    ServeHosts(hosts, projectsPerHost, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  commands_ = down[1];
  replies_ = up[0];
  for (int h = 0; h < hosts; ++h) {
    int port = 0;
    if (!ReadAll(replies_, &port, sizeof port)) std::exit(1);
    ports_.push_back(port);
  }
}

ForumHosts::~ForumHosts() {
  close(commands_);
  close(replies_);
  waitpid(child_, nullptr, 0);
}

std::string ForumHosts::ListUrl(int project) const {
  const int host = project / perHost_;
  return "http://127.0.0." + std::to_string(host + 1) + ":" +
         std::to_string(ports_[static_cast<std::size_t>(host)]) + ListTarget(project);
}

void ForumHosts::Send(char command, long long argument) {
  WriteAll(commands_, &command, 1);
  WriteAll(commands_, &argument, sizeof argument);
}

long long ForumHosts::ReadNumber() {
  long long n = 0;
  if (!ReadAll(replies_, &n, sizeof n)) std::exit(1);
  return n;
}

std::vector<ForumHosts::Request> ForumHosts::Requests() {
  Send('R', 0);
  std::vector<Request> all(static_cast<std::size_t>(ReadNumber()));
  if (!ReadAll(replies_, all.data(), all.size() * sizeof(Request))) std::exit(1);
  return all;
}

int ForumHosts::OpenConnections() {
  Send('O', 0);
  return static_cast<int>(ReadNumber());
}

void ForumHosts::Slow(std::chrono::milliseconds delay) {
  Send('S', delay.count());
  ReadNumber();
}

long long ForumHosts::WaitAllClosed(std::chrono::milliseconds limit) {
  Send('W', limit.count());
  return ReadNumber();
}

}  // namespace qw::bench
