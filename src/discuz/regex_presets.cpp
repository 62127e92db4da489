#include "discuz/regex_presets.h"

namespace qw {
namespace {

constexpr const char* kRegexPresets[] = {
    R"re(<a href=\"(.*?)\".*?onclick=\"atarget\(this\)\" class=.*?xst\">(.*?)</a>)re",
    R"re(<a href="(.*?)" onclick=\"atarget\(this\)\" class=\"xst\" >(.*?)</a>)re",
    R"re(common\">.*?href=\"(.*?)\" target=\"_blank\" class=\"xst\" >(.*?)</a>)re",
    // Today's Discuz: address and title from the one anchor that carries the onclick,
    // whatever attributes (a highlighted thread's style) stand between.
    R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re",
};

}  // namespace

std::span<const char* const> RegexPresets() { return kRegexPresets; }

}  // namespace qw
