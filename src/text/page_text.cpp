#include "text/page_text.h"

#include <algorithm>

#include "text/icu_codec.h"

namespace qw {
namespace {

struct NamedReference {
  std::u16string_view name;
  char32_t codePoint;
};

// The names HTML gives the characters forums write in titles, lists and their own pages.
constexpr NamedReference kNamedReferences[] = {
    {u"amp", 0x26},      {u"quot", 0x22},     {u"lt", 0x3C},       {u"gt", 0x3E},
    {u"apos", 0x27},     {u"nbsp", 0xA0},     {u"raquo", 0xBB},    {u"laquo", 0xAB},
    {u"rsaquo", 0x203A}, {u"lsaquo", 0x2039}, {u"middot", 0xB7},   {u"bull", 0x2022},
    {u"hellip", 0x2026}, {u"mdash", 0x2014},  {u"ndash", 0x2013},  {u"ldquo", 0x201C},
    {u"rdquo", 0x201D},  {u"lsquo", 0x2018},  {u"rsquo", 0x2019},  {u"copy", 0xA9},
    {u"reg", 0xAE},      {u"trade", 0x2122},  {u"times", 0xD7},    {u"divide", 0xF7},
    {u"yen", 0xA5},      {u"cent", 0xA2},     {u"pound", 0xA3},    {u"euro", 0x20AC},
    {u"deg", 0xB0},      {u"plusmn", 0xB1},   {u"sect", 0xA7},     {u"para", 0xB6},
    {u"ensp", 0x2002},   {u"emsp", 0x2003},   {u"thinsp", 0x2009}, {u"larr", 0x2190},
    {u"rarr", 0x2192},   {u"uarr", 0x2191},   {u"darr", 0x2193},   {u"hearts", 0x2665},
};

constexpr char32_t kLastCodePoint = 0x10FFFF;

// The value of c as a digit of base (10 or 16); -1 when it is none.
int DigitValue(char16_t c, int base) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct Reference {
  char32_t codePoint = 0;
  size_t length = 0;  // 0: no reference
};

Reference NumericReference(std::u16string_view text) {
  size_t i = 2;  // past "&#"
  int base = 10;
  if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  }
  const size_t firstDigit = i;
  char32_t value = 0;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i) {
    // Held just past the last code point, so that any number of digits cannot overflow.
    value = std::min<char32_t>(value * base + digit, kLastCodePoint + 1);
  }
  if (i == firstDigit || i == text.size() || text[i] != u';') return {};
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value == 0 || value > kLastCodePoint || surrogate) return {};
  return {value, i + 1};
}

// The reference that text starts with ("&..."), if it names a character.
Reference ReadReference(std::u16string_view text) {
  if (text.size() > 1 && text[1] == u'#') return NumericReference(text);
  size_t i = 1;
  while (i < text.size() && IsAsciiLetterOrDigit(text[i])) ++i;
  if (i == text.size() || text[i] != u';') return {};
  const std::u16string_view name = text.substr(1, i - 1);
  for (const NamedReference& named : kNamedReferences) {
    if (named.name == name) return {named.codePoint, i + 1};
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

// Decoded in Unicode: a reference may name a character that GBK cannot hold.
std::string PageTextToUtf8(std::string_view gbk) {
  const std::u16string units = Decode(GbkConverter(), gbk);
  const std::u16string_view text = units;
  std::u16string shown;
  shown.reserve(units.size());
  for (size_t i = 0; i < text.size();) {
    const Reference reference = text[i] == u'&' ? ReadReference(text.substr(i)) : Reference{};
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
