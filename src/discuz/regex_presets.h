// The expressions offered in RegexCombo's drop-down list, in their order.
#pragma once

#include <span>

namespace qw {

std::span<const char* const> RegexPresets();
// What each of them is for, in the same order (UTF-8): what the drop-down list shows. Choosing
// one puts its expression in the edit field; only the expression is ever stored.
std::span<const char* const> RegexPresetLabelsUtf8();

}  // namespace qw
