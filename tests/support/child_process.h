// Runs a piece of a test in a child process: as a user without root rights (CI runs the
// tests as root, who may write anything), or under a time limit for calls that could hang.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qw::test {

// The unprivileged user and group a root test process becomes ("nobody" and "nogroup").
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs body in a forked child and gives back what it returned: empty when all went well,
// otherwise what went wrong. When asUnprivilegedUser is set and the tests run as root, the
// child first becomes kUnprivilegedId. A child still running after `limit` is killed and
// reported as hanging.
std::string RunInChild(const std::function<std::string()>& body, bool asUnprivilegedUser,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));

// When the tests run as root, hands `path` and everything under it to kUnprivilegedId, so
// that a child run as that user owns the files as the tests' own user would.
void GiveToUnprivilegedUser(const std::filesystem::path& path);

}  // namespace qw::test
