// What the fuzz targets share: a check that stops the run with a message, and the byte rules
// the properties are stated in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qw::fuzz {

// Ends the run as a finding when a property does not hold; libFuzzer keeps the input.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

// Writes a value to the log, escaped, for a finding's message.
inline void Show(const char* label, std::string_view s) {
  std::fprintf(stderr, "%s (%zu bytes): \"", label, s.size());
  for (size_t i = 0; i < s.size() && i < 400; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\')
      std::fputc(b, stderr);
    else
      std::fprintf(stderr, "\\x%02X", b);
  }
  std::fprintf(stderr, "\"\n");
}

// The same, for two values that must be equal: both are shown with the message.
inline void RequireEqual(std::string_view got, std::string_view wanted, const char* property) {
  if (got == wanted) return;
  Show("got   ", got);
  Show("wanted", wanted);
  Require(false, property);
}

inline bool HasZeroByte(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past
// U+10FFFF.
inline bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    char32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, c = b & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // the sequence runs past the end
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF))) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    i += n + 1;
  }
  return true;
}

// GBK as the converters write it: a lead byte pairs with the byte after it, which must be
// there and must not be zero. Code page 936 has two characters of one byte above 0x7F: the
// euro sign 0x80 and 0xFF (U+F8F5), which its decoder and encoder pass as they are.
inline bool IsWholeGbk(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b <= 0x80 || b == 0xFF) continue;
    if (i + 1 >= s.size() || s[i + 1] == '\0') return false;
    ++i;
  }
  return true;
}

}  // namespace qw::fuzz

namespace qw::fuzz {

// A text the converters wrote: whole GBK characters and no zero byte.
inline void RequireGbkText(std::string_view text, const char* property) {
  if (IsWholeGbk(text) && !HasZeroByte(text)) return;
  Show("text", text);
  Require(false, property);
}

}  // namespace qw::fuzz

namespace qw::fuzz {

// What a settings read gives for a value stored as it is: line breaks are blanks, blanks
// (spaces, tabs) at either end go, then a pair of quotation marks enclosing the rest, and at
// most kMaxSettingLength bytes of whole characters stay. A value saved with blanks at
// its ends or in quotation marks loads back without them, as the private-profile functions
// read it.
inline std::string AsRead(std::string_view value, size_t maxLength) {
  std::string v(value.substr(0, value.find('\0')));
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  const size_t first = v.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  v = v.substr(first, v.find_last_not_of(" \t") + 1 - first);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  if (v.size() > maxLength) {
    size_t end = 0;
    while (end < maxLength) {
      const size_t next = end + (static_cast<unsigned char>(v[end]) >= 0x80 ? 2 : 1);
      if (next > maxLength) break;
      end = next;
    }
    v.resize(end);
  }
  return v;
}

}  // namespace qw::fuzz
