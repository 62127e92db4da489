// The first post of a Discuz thread page.
#include <algorithm>

#include "discuz/discuz_engine.h"
#include "web/safe_html.h"
#include "web/url.h"

namespace qw {
namespace {

// What Discuz writes into the tag of every post's message (viewthread_node_body.htm).
constexpr std::string_view kMessageId = "id=\"postmessage_";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return AsciiLower(a) == b; });
}

bool EndsTagName(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>';
}

// Where the element named name (lower case) whose start tag ends before from ends: the "<"
// of its end tag, the elements of that name inside it counted; npos when the page ends first.
size_t ElementEnd(std::string_view page, std::string_view name, size_t from) {
  int depth = 1;
  for (size_t at = page.find('<', from); at != std::string_view::npos;
       at = page.find('<', at + 1)) {
    const bool closing = at + 1 < page.size() && page[at + 1] == '/';
    const size_t nameAt = at + (closing ? 2 : 1);
    const size_t after = nameAt + name.size();
    if (after >= page.size() || !SameIgnoringCase(page.substr(nameAt, name.size()), name) ||
        !EndsTagName(page[after]))
      continue;
    if (!closing)
      ++depth;
    else if (--depth == 0)
      return at;
  }
  return std::string_view::npos;
}

// Whether an element of a post's message is what the forum added to it rather than the
// poster's own text.
bool IsForumAddition(const HtmlTag& tag) {
  // An attachment shown in the post, with its menu and download box.
  if (tag.name == "ignore_js_op") return true;
  if (tag.name == "img" && !tag.Attribute("smilieid").empty()) return true;
  // A code block's "复制代码".
  if (tag.name == "em" && tag.Attribute("onclick").find("copycode") != std::string_view::npos)
    return true;
  // The random text Discuz hides among the lines against copying.
  std::string style;
  for (char c : tag.Attribute("style"))
    if (c != ' ' && c != '\t') style += AsciiLower(c);
  if (style.find("display:none") != std::string::npos) return true;
  for (std::string_view word :
       {"pstatus", "jammer", "attach_tips", "attach_nopermission", "locked"})
    if (tag.HasClass(word)) return true;
  return false;
}

// What the page's links are relative to: the <base href="..."> Discuz writes in its head (the
// site's address), read against address, or else address.
std::string BaseAddress(std::string_view head, std::string_view address) {
  constexpr std::string_view kBase = "<base href=\"";
  const size_t at = head.find(kBase);
  const size_t end = at == std::string_view::npos ? at : head.find('"', at + kBase.size());
  if (end == std::string_view::npos) return std::string(address);
  const std::string base(head.substr(at + kBase.size(), end - at - kBase.size()));
  return AbsolutePostAddress(ReplaceSubtext(base, "&amp;", "&"), std::string(address));
}

}  // namespace

std::string DiscuzFirstPost(std::string_view page, std::string_view address) {
  const size_t id = page.find(kMessageId);
  if (id == std::string_view::npos) return {};
  const size_t tagStart = page.rfind('<', id);
  const size_t tagEnd = page.find('>', id);
  if (tagStart == std::string_view::npos || tagEnd == std::string_view::npos ||
      page.find('>', tagStart) < id)
    return {};
  size_t nameEnd = tagStart + 1;
  while (nameEnd < id && !EndsTagName(page[nameEnd])) ++nameEnd;
  std::string name(page.substr(tagStart + 1, nameEnd - tagStart - 1));
  std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
  if (name.empty()) return {};
  const size_t end = ElementEnd(page, name, tagEnd + 1);
  const std::string_view message =
      page.substr(tagEnd + 1, end == std::string_view::npos ? end : end - tagEnd - 1);
  return SafeHtml(message, {.base = BaseAddress(page.substr(0, tagStart), address),
                            .leftOut = IsForumAddition});
}

}  // namespace qw
