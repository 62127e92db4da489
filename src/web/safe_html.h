// A forum's markup reduced to a small set of HTML that a feed reader may show as it is: text
// with paragraphs, line breaks, emphasis, quotes, lists, code and links, and nothing that
// runs, loads, styles or hides anything.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qw {

// A start tag as SafeHtml reads it: names in lower case, values with their character
// references read.
struct HtmlTag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in the tag's order

  // The value of the tag's first attribute of that name (lower case); "" when it has none.
  std::string_view Attribute(std::string_view attribute) const;
  // Whether the class attribute lists this class (the exact word) among its words.
  bool HasClass(std::string_view word) const;
};

struct SafeHtmlOptions {
  std::string
      base;  // the page's address (UTF-8), which links and pictures are made absolute against
  // Whether an element is to be left out with everything it holds (a forum's own additions to
  // a post); nothing is when empty.
  std::function<bool(const HtmlTag&)> leftOut = {};
};

// The fragment html (UTF-8, or what passes for it) as safe HTML in valid UTF-8:
// - Elements kept: p, br, b, strong, i, em, u, a, blockquote, ul, ol, li, pre and code,
//   written anew without attributes but an a's href. A link's address is read (character
//   references, tabs and line breaks taken out, blanks around it trimmed) and made absolute
//   against the base; only an http or https address is kept, and an a without one is left
//   out but what it holds stays.
// - A picture (img) becomes the link "[图片]" to its src, on the same terms; inside a link the
//   text alone; nothing without an address.
// - Left out with all they hold: script, style and the other elements whose content is no
//   text to show (iframe, object, svg, template, textarea, select, ...), comments, CDATA
//   sections, declarations and processing instructions, and what options.leftOut names.
//   Every other element is left out and its content kept; the end of a block (div, a table
//   row, a heading, hr, ...) becomes a line break where text came before it.
// - Text: bytes that are no UTF-8 become U+FFFD; control characters but tab and line feed,
//   and the marks that reorder text on screen, are dropped; a character reference that names
//   a character becomes that character; "&", "<", ">" and '"' are written as references.
// - Balanced: an end tag closes what opened after its element; one without an open element
//   is dropped; a p ends where a block begins, an li where the next one of its list begins, a
//   link where another begins; past a nesting depth of 64 no more elements open; what is
//   still open at the end is closed. A tag cut off by the end of html is dropped.
// Blanks and line breaks at either end are trimmed.
std::string SafeHtml(std::string_view html, const SafeHtmlOptions& options);

}  // namespace qw
