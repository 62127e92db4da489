#include "discuz/regex_presets.h"

#include <iterator>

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

// What each expression above is for, in the same order, as the drop-down list names it. Read on
// the thread lists captured from Discuz X3.5 (tests/fixtures/discuz): the first pairs each title
// with the link before its own (a "New" link, the author's space), the second finds nothing
// there (it wants class="xst" with a blank before ">", an older template's title link), the third
// finds the rows of the 导读 page (mod=guide, titles opening in a new window) that are not
// marked new, and the last one every thread with its own address (X3.4's title link is X3.5's).
constexpr const char* kRegexPresetLabels[] = {
    "Discuz X 旧写法（标题对，地址常取错）",
    "Discuz 旧模板（X3.4/X3.5 上找不到帖子）",
    "Discuz 导读页（mod=guide）",
    "Discuz X3.4 / X3.5（推荐）",
};
static_assert(std::size(kRegexPresetLabels) == std::size(kRegexPresets));

}  // namespace

std::span<const char* const> RegexPresets() { return kRegexPresets; }

std::span<const char* const> RegexPresetLabelsUtf8() { return kRegexPresetLabels; }

}  // namespace qw
