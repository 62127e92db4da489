#include "store/project.h"

#include <cstdio>
#include <random>

namespace qw {

Text NewProjectId() {
  // Drawn afresh each time: ids are made rarely, and a seeded engine would repeat them in a
  // second copy of the program started in the same instant.
  std::random_device device;
  const std::uint64_t value = (std::uint64_t{device()} << 32) | device();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace qw
