#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qw::test {

std::string RunInChild(const std::function<std::string()>& body, bool asUnprivilegedUser,
                       std::chrono::milliseconds limit) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(channel[0]);
    std::string result;
    if (asUnprivilegedUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
         ::setuid(kUnprivilegedId) != 0 || ::geteuid() == 0))
      result = "could not become an unprivileged user";
    else
      result = body();
    for (size_t done = 0; done < result.size();) {
      ssize_t n = ::write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);  // no exit handlers: they belong to the parent
  }
  ::close(channel[1]);
  ::fcntl(channel[0], F_SETFL, O_NONBLOCK);
  std::string report;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
      report.append(buffer, static_cast<size_t>(n));
  };
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0) {
    drain();
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(channel[0]);
      return "hangs: still running after " + std::to_string(limit.count()) + " ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  drain();
  ::close(channel[0]);
  if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child did not end normally; it reported: " + report;
  return report;
}

void GiveToUnprivilegedUser(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  std::error_code ec;
  if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
    if (::lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return;
}

}  // namespace qw::test
