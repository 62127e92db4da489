#include "monitor/regex_presets.h"

namespace qw {
namespace {

constexpr const char* kRegexPresets[] = {
    R"re(<a href=\"(.*?)\".*?onclick=\"atarget\(this\)\" class=.*?xst\">(.*?)</a>)re",
    R"re(<a href="(.*?)" onclick=\"atarget\(this\)\" class=\"xst\" >(.*?)</a>)re",
    R"re(common\">.*?href=\"(.*?)\" target=\"_blank\" class=\"xst\" >(.*?)</a>)re",
};

}  // namespace

std::span<const char* const> RegexPresets() { return kRegexPresets; }

}  // namespace qw
