// A full disk for the length of a scope: no file of the process may grow past a size, and
// a write past it fails (EFBIG) instead of ending the process. POSIX only.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace qw::test {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes = 64 * 1024) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, before_.rlim_max};
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, signal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit before_{};
  sighandler_t signal_ = SIG_DFL;
  bool ok_ = false;
};

}  // namespace qw::test
