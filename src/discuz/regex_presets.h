// The expressions offered in RegexCombo's drop-down list, in their order.
#pragma once

#include <span>

namespace qw {

std::span<const char* const> RegexPresets();

}  // namespace qw
