// What the safe HTML of a post must be, checked from outside SafeHtml: shared by its tests and
// its fuzz target.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace qw::test {

// Why html is not what SafeHtml may give; "" when it is: only the kept elements (p, br, b,
// strong, i, em, u, a, blockquote, ul, ol, li, pre, code), none with an attribute but an a's
// href, which is an http or https address; no link in a link; every element but br closed, in
// order; "<" and ">" only around tags; "&" only in &amp; &lt; &gt; &quot; &#39;; no quote
// outside an href; valid UTF-8 without control characters but tab and line feed and
// without marks that reorder text.
inline std::string WhyNotSafeHtml(std::string_view html) {
  static constexpr std::string_view kKept[] = {
      "p", "br", "b", "strong", "i", "em", "u", "a", "ul", "ol", "li", "pre", "code", "blockquote"};
  static constexpr std::string_view kReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  auto kept = [](std::string_view name) {
    return std::find(std::begin(kKept), std::end(kKept), name) != std::end(kKept);
  };
  auto reference = [](std::string_view at) {
    return std::any_of(std::begin(kReferences), std::end(kReferences),
                       [&](std::string_view r) { return at.starts_with(r); });
  };
  if (ShownUtf8(html) != html) return "invalid UTF-8, a control character or a reordering mark";
  if (html.find('\r') != std::string_view::npos) return "a carriage return";
  std::vector<std::string_view> open;
  for (size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '>') return "a bare > at " + std::to_string(i);
    if (c == '"' || c == '\'') return "a bare quote at " + std::to_string(i);
    if (c == '&' && !reference(html.substr(i))) return "a bare & at " + std::to_string(i);
    if (c != '<') continue;
    const size_t end = html.find('>', i);
    if (end == std::string_view::npos) return "a tag without its end at " + std::to_string(i);
    std::string_view tag = html.substr(i + 1, end - i - 1);
    i = end;
    if (tag.starts_with('/')) {
      if (open.empty() || open.back() != tag.substr(1))
        return "</" + std::string(tag.substr(1)) + "> closes no open element";
      open.pop_back();
      continue;
    }
    const std::string_view name = tag.substr(0, tag.find(' '));
    if (!kept(name)) return "a <" + std::string(name) + ">";
    const std::string_view rest = tag.substr(name.size());
    if (name == "a") {
      if (std::find(open.begin(), open.end(), "a") != open.end()) return "a link in a link";
      constexpr std::string_view kHref = " href=\"";
      if (!rest.starts_with(kHref) || !rest.ends_with('"')) return "a link without an address";
      const std::string_view href = rest.substr(kHref.size(), rest.size() - kHref.size() - 1);
      std::string scheme(href.substr(0, 8));
      for (char& ch : scheme) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      if (!scheme.starts_with("http://") && !scheme.starts_with("https://"))
        return "a link to " + std::string(href);
      for (size_t k = 0; k < href.size(); ++k) {
        if (href[k] == '"' || href[k] == '<' || href[k] == '>' || href[k] == '\'')
          return "a markup character in an address";
        if (href[k] == '&' && !reference(href.substr(k))) return "a bare & in an address";
      }
    } else if (!rest.empty()) {
      return "an attribute on <" + std::string(name) + ">";
    }
    if (name != "br") open.push_back(name);
  }
  if (!open.empty()) return "<" + std::string(open.back()) + "> left open";
  return {};
}

}  // namespace qw::test
