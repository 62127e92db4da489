#include "web/safe_html.h"

#include <algorithm>
#include <span>

#include "text/page_text.h"
#include "text/utf8.h"
#include "web/url.h"

namespace qw {
namespace {

using Names = std::span<const std::string_view>;

// What is written, each name as it is written.
constexpr std::string_view kKept[] = {"p", "br", "b",  "strong", "i",   "em",   "u",
                                      "a", "ul", "ol", "li",     "pre", "code", "blockquote"};
// The kept elements that stand on lines of their own: a p that is open ends before them.
constexpr std::string_view kBlocks[] = {"p", "blockquote", "ul", "ol", "li", "pre"};
// Elements whose content is no markup but runs to their end tag, left out whole.
constexpr std::string_view kRawText[] = {"script", "style",   "textarea", "title",    "xmp",
                                         "iframe", "noembed", "noframes", "noscript", "plaintext"};
// Elements whose content is no text to show, left out whole.
constexpr std::string_view kHidden[] = {"template", "object", "applet",   "select", "svg",
                                        "math",     "head",   "frameset", "audio",  "video",
                                        "canvas",   "button", "datalist", "form",   "dialog"};
// Elements that have no end tag and hold nothing.
constexpr std::string_view kVoid[] = {"area",  "base",  "br",    "col",   "embed", "hr",
                                      "img",   "input", "link",  "meta",  "param", "source",
                                      "track", "wbr",   "frame", "keygen"};
// Elements left out whose end is the end of a line.
constexpr std::string_view kBreaking[] = {
    "div",     "tr",         "table",   "h1",       "h2",      "h3",      "h4",
    "h5",      "h6",         "dl",      "dt",       "dd",      "hr",      "center",
    "address", "section",    "article", "header",   "footer",  "aside",   "nav",
    "figure",  "figcaption", "caption", "fieldset", "details", "summary", "main"};

constexpr size_t kMaxDepth = 64;
constexpr size_t kMaxAddressBytes = 4096;
constexpr std::string_view kPictureText = "[图片]";

// The name as it stands in names; "" when it is not there.
std::string_view Find(Names names, std::string_view name) {
  auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? std::string_view() : *found;
}
bool In(Names names, std::string_view name) { return !Find(names, name).empty(); }

bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && LowerAscii(text.substr(0, start.size())) == start;
}

// An attribute's value with its character references read.
std::string ReadReferences(std::string_view raw) {
  std::string value;
  value.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const CharacterReference reference = ReadCharacterReference(raw.substr(i));
    if (reference.length == 0) {
      value += raw[i++];
      continue;
    }
    AppendUtf8(reference.codePoint, value);
    i += reference.length;
  }
  return value;
}

// An address from an attribute as a link may hold it: http or https, absolute; "" for any
// other. Browsers take tabs and line breaks out of an address and blanks off its ends, so
// they are taken out before the scheme is looked at.
std::string SafeAddress(std::string_view value, const std::string& base) {
  auto clean = [](std::string_view text) {
    std::string kept;
    for (char c : ShownUtf8(text))
      if (c != '\t' && c != '\n' && c != '\r') kept += c;
    return kept;
  };
  std::string address = clean(value);
  const size_t first = address.find_first_not_of(" \f");
  if (first == std::string::npos || address.size() > kMaxAddressBytes) return {};
  address = address.substr(first, address.find_last_not_of(" \f") + 1 - first);
  // The base's bytes are the page's too.
  if (!HasScheme(address)) address = clean(AbsolutePostAddress(address, base));
  if ((!StartsWithIgnoringCase(address, "http://") &&
       !StartsWithIgnoringCase(address, "https://")) ||
      HostOf(address).empty())
    return {};
  return address;
}

// The markup characters as references, every other one as it is.
void AppendEscaped(char32_t c, std::string& out) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: AppendUtf8(c, out);
  }
}

// An address as an attribute's value within double quotes.
void AppendAttribute(std::string_view address, std::string& out) {
  out += '"';
  for (char c : address) {
    if (static_cast<unsigned char>(c) < 0x80)
      AppendEscaped(static_cast<char32_t>(c), out);
    else
      out += c;  // UTF-8 as it is
  }
  out += '"';
}

// html without the blanks and line breaks (<br>) at either end.
std::string_view TrimmedLines(std::string_view html) {
  constexpr std::string_view kBreak = "<br>";
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    while (!html.empty() && (html.front() == ' ' || html.front() == '\t' || html.front() == '\n')) {
      html.remove_prefix(1);
      trimmed = true;
    }
    while (!html.empty() && (html.back() == ' ' || html.back() == '\t' || html.back() == '\n')) {
      html.remove_suffix(1);
      trimmed = true;
    }
    if (html.starts_with(kBreak)) {
      html.remove_prefix(kBreak.size());
      trimmed = true;
    }
    if (html.ends_with(kBreak)) {
      html.remove_suffix(kBreak.size());
      trimmed = true;
    }
  }
  return html;
}

class Sanitizer {
 public:
  Sanitizer(std::string_view html, const SafeHtmlOptions& options)
      : html_(html), options_(options) {}

  std::string Run() {
    while (i_ < html_.size()) {
      if (html_[i_] != '<') {
        const size_t next = std::min(html_.find('<', i_), html_.size());
        if (hidden_.empty()) AppendText(html_.substr(i_, next - i_));
        i_ = next;
      } else {
        Markup();
      }
    }
    while (!open_.empty()) CloseTop();
    return std::string(TrimmedLines(out_));
  }

 private:
  // At a "<".
  void Markup() {
    const std::string_view rest = html_.substr(i_);
    if (rest.starts_with("<!--")) {
      SkipPast("-->", 2);  // "<!-->" is a whole comment too
    } else if (rest.starts_with("<![CDATA[")) {
      SkipPast("]]>", 9);
    } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
      SkipPast(">", 2);
    } else if (rest.starts_with("</")) {
      if (rest.size() > 2 && IsAsciiLetter(rest[2])) {
        i_ += 2;
        HtmlTag tag;
        bool selfClosing = false;
        if (ReadTag(tag, selfClosing)) End(tag.name);
      } else {
        SkipPast(">", 2);  // "</>", "</ 3": no tag
      }
    } else if (rest.size() > 1 && IsAsciiLetter(rest[1])) {
      ++i_;
      HtmlTag tag;
      bool selfClosing = false;
      if (ReadTag(tag, selfClosing)) Start(tag, selfClosing);
    } else {
      if (hidden_.empty()) AppendCharacter('<');
      ++i_;
    }
  }

  void SkipPast(std::string_view end, size_t from) {
    const size_t found = html_.find(end, i_ + from);
    i_ = found == std::string_view::npos ? html_.size() : found + end.size();
  }

  void SkipBlanks() {
    while (i_ < html_.size() && IsHtmlBlank(html_[i_])) ++i_;
  }

  // Reads a tag from its name on, up to and with its ">". False when the end of html cuts it
  // off: it is dropped with the rest.
  bool ReadTag(HtmlTag& tag, bool& selfClosing) {
    if (ReadTagUpToEnd(tag, selfClosing)) return true;
    i_ = html_.size();
    return false;
  }

  bool ReadTagUpToEnd(HtmlTag& tag, bool& selfClosing) {
    const size_t n = html_.size();
    auto endsName = [&](char c) { return IsHtmlBlank(c) || c == '/' || c == '>'; };
    const size_t nameStart = i_;
    while (i_ < n && !endsName(html_[i_])) ++i_;
    tag.name = LowerAscii(html_.substr(nameStart, i_ - nameStart));
    for (;;) {
      SkipBlanks();
      if (i_ >= n) return false;
      if (html_[i_] == '>') {
        ++i_;
        return true;
      }
      if (html_[i_] == '/') {
        ++i_;
        if (i_ < n && html_[i_] == '>') {
          selfClosing = true;
          ++i_;
          return true;
        }
        continue;
      }
      const size_t attributeStart = i_++;  // a first "=" belongs to the name
      while (i_ < n && !endsName(html_[i_]) && html_[i_] != '=') ++i_;
      std::string name = LowerAscii(html_.substr(attributeStart, i_ - attributeStart));
      SkipBlanks();
      std::string_view raw;
      if (i_ < n && html_[i_] == '=') {
        ++i_;
        SkipBlanks();
        if (i_ >= n) return false;
        if (html_[i_] == '"' || html_[i_] == '\'') {
          const size_t close = html_.find(html_[i_], i_ + 1);
          if (close == std::string_view::npos) return false;
          raw = html_.substr(i_ + 1, close - i_ - 1);
          i_ = close + 1;
        } else {
          const size_t valueStart = i_;
          while (i_ < n && !IsHtmlBlank(html_[i_]) && html_[i_] != '>') ++i_;
          raw = html_.substr(valueStart, i_ - valueStart);
        }
      }
      tag.attributes.emplace_back(std::move(name), ReadReferences(raw));
    }
  }

  // Past the content of a raw text element, and its end tag.
  void SkipRawText(std::string_view name) {
    for (size_t at = html_.find("</", i_); at != std::string_view::npos;
         at = html_.find("</", at + 2)) {
      const size_t after = at + 2 + name.size();
      if (LowerAscii(html_.substr(at + 2, name.size())) != name ||
          (after < html_.size() && !IsHtmlBlank(html_[after]) && html_[after] != '/' &&
           html_[after] != '>'))
        continue;
      i_ = after;
      SkipPast(">", 0);
      return;
    }
    i_ = html_.size();
  }

  void Start(const HtmlTag& tag, bool selfClosing) {
    const std::string& name = tag.name;
    if (In(kRawText, name)) {
      if (name == "plaintext")
        i_ = html_.size();
      else
        SkipRawText(name);
      return;
    }
    const bool opens = !selfClosing && !In(kVoid, name);
    if (!hidden_.empty()) {
      if (name == hidden_ && opens) ++hiddenDepth_;
      return;
    }
    if (In(kHidden, name) || (options_.leftOut && options_.leftOut(tag))) {
      if (opens) {
        hidden_ = name;
        hiddenDepth_ = 1;
      }
      return;
    }
    if (name == "img") return Picture(tag);
    if (name == "hr") return LineBreak();
    const std::string_view kept = Find(kKept, name);
    if (!kept.empty()) Open(kept, tag);
  }

  void End(const std::string& name) {
    if (!hidden_.empty()) {
      if (name == hidden_ && --hiddenDepth_ == 0) hidden_.clear();
      return;
    }
    if (name == "br") {  // read as a <br>, as browsers do
      out_ += "<br>";
      atLineStart_ = true;
      return;
    }
    const std::string_view kept = Find(kKept, name);
    if (!kept.empty()) {
      if (std::find(open_.begin(), open_.end(), kept) == open_.end()) return;
      while (open_.back() != kept) CloseTop();
      CloseTop();
      return;
    }
    if (In(kBreaking, name))
      LineBreak();
    else if ((name == "td" || name == "th") && !atLineStart_)
      out_ += ' ';
  }

  void Open(std::string_view name, const HtmlTag& tag) {
    if (name == "br") {
      out_ += "<br>";
      atLineStart_ = true;
      return;
    }
    std::string href;
    if (name == "a") {
      href = SafeAddress(tag.Attribute("href"), options_.base);
      if (href.empty()) return;  // what it holds stays, as text
      CloseDownTo("a", {});
    } else if (name == "li") {
      CloseDownTo("li", std::initializer_list<std::string_view>{"ul", "ol"});
    }
    if (In(kBlocks, name)) CloseDownTo("p", {});
    if (open_.size() >= kMaxDepth) return;
    out_ += '<';
    out_ += name;
    if (name == "a") {
      out_ += " href=";
      AppendAttribute(href, out_);
    }
    out_ += '>';
    open_.push_back(name);
    if (In(kBlocks, name)) atLineStart_ = true;
  }

  // Closes the open element of that name and what opened after it, unless one of the names
  // in bounds opened after it (an li belongs to the list it is in).
  void CloseDownTo(std::string_view name, std::initializer_list<std::string_view> bounds) {
    for (size_t k = open_.size(); k-- > 0;) {
      if (std::find(bounds.begin(), bounds.end(), open_[k]) != bounds.end()) return;
      if (open_[k] != name) continue;
      while (open_.size() > k) CloseTop();
      return;
    }
  }

  void CloseTop() {
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    if (In(kBlocks, open_.back())) atLineStart_ = true;
    open_.pop_back();
  }

  void LineBreak() {
    if (atLineStart_ || (!open_.empty() && (open_.back() == "ul" || open_.back() == "ol"))) return;
    out_ += "<br>";
    atLineStart_ = true;
  }

  void Picture(const HtmlTag& tag) {
    const std::string src = SafeAddress(tag.Attribute("src"), options_.base);
    if (src.empty()) return;
    atLineStart_ = false;
    if (std::find(open_.begin(), open_.end(), "a") != open_.end()) {
      out_ += kPictureText;
      return;
    }
    out_ += "<a href=";
    AppendAttribute(src, out_);
    out_ += '>';
    out_ += kPictureText;
    out_ += "</a>";
  }

  void AppendText(std::string_view text) {
    for (size_t k = 0; k < text.size();) {
      if (text[k] == '&') {
        const CharacterReference reference = ReadCharacterReference(text.substr(k));
        if (reference.length > 0) {
          AppendCharacter(reference.codePoint);
          k += reference.length;
        } else {
          AppendCharacter('&');
          ++k;
        }
        continue;
      }
      char32_t c = 0;
      size_t length = DecodeUtf8(text, k, c);
      if (length == 0) c = 0xFFFD, length = 1;
      AppendCharacter(c);
      k += length;
    }
  }

  void AppendCharacter(char32_t c) {
    if (!IsShownCharacter(c) || c == '\r') return;
    AppendEscaped(c, out_);
    if (c != ' ' && c != '\t' && c != '\n') atLineStart_ = false;
  }

  const std::string_view html_;
  const SafeHtmlOptions& options_;
  size_t i_ = 0;
  std::string out_;
  std::vector<std::string_view> open_;  // the kept elements open, outermost first
  std::string hidden_;                  // the element being left out with its content
  int hiddenDepth_ = 0;                 // its elements of that name open
  bool atLineStart_ = true;             // nothing shown since the last line's end
};

}  // namespace

std::string_view HtmlTag::Attribute(std::string_view attribute) const {
  for (const auto& [name, value] : attributes)
    if (name == attribute) return value;
  return {};
}

bool HtmlTag::HasClass(std::string_view word) const {
  const std::string_view classes = Attribute("class");
  for (size_t at = classes.find(word); at != std::string_view::npos;
       at = classes.find(word, at + 1)) {
    const size_t after = at + word.size();
    if ((at == 0 || IsHtmlBlank(classes[at - 1])) &&
        (after == classes.size() || IsHtmlBlank(classes[after])))
      return true;
  }
  return false;
}

std::string SafeHtml(std::string_view html, const SafeHtmlOptions& options) {
  return Sanitizer(html, options).Run();
}

}  // namespace qw
