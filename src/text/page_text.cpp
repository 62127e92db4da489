#include "text/page_text.h"

#include <algorithm>

#include "text/icu_codec.h"

namespace qw {
namespace {

struct NamedReference {
  std::string_view name;
  char32_t codePoint;
};

// The names HTML gives the characters forums write in titles, lists and their own pages.
constexpr NamedReference kNamedReferences[] = {
    {"amp", 0x26},      {"quot", 0x22},     {"lt", 0x3C},       {"gt", 0x3E},
    {"apos", 0x27},     {"nbsp", 0xA0},     {"raquo", 0xBB},    {"laquo", 0xAB},
    {"rsaquo", 0x203A}, {"lsaquo", 0x2039}, {"middot", 0xB7},   {"bull", 0x2022},
    {"hellip", 0x2026}, {"mdash", 0x2014},  {"ndash", 0x2013},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"copy", 0xA9},
    {"reg", 0xAE},      {"trade", 0x2122},  {"times", 0xD7},    {"divide", 0xF7},
    {"yen", 0xA5},      {"cent", 0xA2},     {"pound", 0xA3},    {"euro", 0x20AC},
    {"deg", 0xB0},      {"plusmn", 0xB1},   {"sect", 0xA7},     {"para", 0xB6},
    {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"larr", 0x2190},
    {"rarr", 0x2192},   {"uarr", 0x2191},   {"darr", 0x2193},   {"hearts", 0x2665},
};

constexpr char32_t kLastCodePoint = 0x10FFFF;

// The value of c as a digit of base (10 or 16); -1 when it is none. Read in bytes or in
// UTF-16 units alike: a reference is ASCII.
template <typename Char>
int DigitValue(Char c, int base) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (base == 16 && c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (base == 16 && c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

template <typename Char>
bool IsAsciiLetterOrDigit(Char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Char>
CharacterReference NumericReference(std::basic_string_view<Char> text) {
  size_t i = 2;  // past "&#"
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  const size_t firstDigit = i;
  char32_t value = 0;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i) {
    // Held just past the last code point, so that any number of digits cannot overflow.
    value = std::min<char32_t>(value * base + digit, kLastCodePoint + 1);
  }
  if (i == firstDigit || i == text.size() || text[i] != ';') return {};
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value == 0 || value > kLastCodePoint || surrogate) return {};
  return {value, i + 1};
}

// The reference that text starts with ("&..."), if it names a character.
template <typename Char>
CharacterReference ReadReference(std::basic_string_view<Char> text) {
  if (text.empty() || text[0] != '&') return {};
  if (text.size() > 1 && text[1] == '#') return NumericReference(text);
  size_t i = 1;
  while (i < text.size() && IsAsciiLetterOrDigit(text[i])) ++i;
  if (i == text.size() || text[i] != ';') return {};
  const std::basic_string_view<Char> name = text.substr(1, i - 1);
  for (const NamedReference& named : kNamedReferences) {
    if (std::equal(name.begin(), name.end(), named.name.begin(), named.name.end(),
                   [](Char a, char b) { return a == static_cast<Char>(b); }))
      return {named.codePoint, i + 1};
  }
  return {};
}

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace

CharacterReference ReadCharacterReference(std::string_view text) { return ReadReference(text); }

// Decoded in Unicode: a reference may name a character that GBK cannot hold.
std::string PageTextToUtf8(std::string_view gbk) {
  const std::u16string units = Decode(GbkConverter(), gbk);
  const std::u16string_view text = units;
  std::u16string shown;
  shown.reserve(units.size());
  for (size_t i = 0; i < text.size();) {
    const CharacterReference reference = ReadReference(text.substr(i));
    if (reference.length == 0) {
      shown.push_back(text[i++]);
      continue;
    }
    AppendCodePoint(reference.codePoint, shown);
    i += reference.length;
  }
  return Encode(Utf8Converter(), shown);
}

}  // namespace qw
