#include "web/charset.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <string_view>

#include "text/icu_codec.h"

namespace qw {
namespace {

// The bytes of the units in front of the first one that GBK lacks.
std::string EncodeGbkUntilUnmappable(std::u16string_view units) {
  UConverter* to = StoppingGbkConverter();
  if (to == nullptr || units.empty()) return {};
  ucnv_reset(to);
  std::string bytes(units.size() * 2 + 2, '\0');  // GBK needs at most two bytes per unit
  char* target = bytes.data();
  const UChar* source = units.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(to, &target, bytes.data() + bytes.size(), &source, source + units.size(),
                   nullptr, true, &status);
  bytes.resize(static_cast<size_t>(target - bytes.data()));
  return bytes;
}

// Windows' composite check: a base character followed by combining marks takes the
// precomposed form of those pairs. Every other character stays as it is (full NFC would
// also swap compatibility ideographs for their unified forms).
void ComposeMarks(std::u16string_view in, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const auto length = static_cast<int32_t>(in.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(in.data(), i, length, c);
    if (U_FAILURE(status) || u_getCombiningClass(c) != 0) {
      out.append(in.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
      continue;
    }
    UChar32 base = c;
    std::u16string kept;  // marks that did not compose, in their order
    uint8_t keptClass = 0;
    while (i < length) {
      int32_t next = i;
      UChar32 mark;
      U16_NEXT(in.data(), next, length, mark);
      const uint8_t markClass = u_getCombiningClass(mark);
      if (markClass == 0) break;
      // A mark kept in between with the same or a higher class blocks the pair.
      const UChar32 composed = keptClass >= markClass ? U_SENTINEL : nfc->composePair(base, mark);
      if (composed >= 0) {
        base = composed;
      } else {
        kept.append(in.substr(static_cast<size_t>(i), static_cast<size_t>(next - i)));
        keptClass = std::max(keptClass, markClass);
      }
      i = next;
    }
    if (U_IS_BMP(base)) {
      out.push_back(static_cast<char16_t>(base));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(base)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(base)));
    }
    out += kept;
  }
}

// Whether any unit may be a combining mark (every character below U+0300 is a base).
bool MayHoldMarks(std::u16string_view units) {
  for (char16_t u : units) {
    if (u < 0x300) continue;
    if (U16_IS_SURROGATE(u) || u_getCombiningClass(u) != 0) return true;
  }
  return false;
}

// Where the last run of a base character and its marks starts: units from there on may
// still compose with what follows.
size_t LastRunStart(std::u16string_view units) {
  auto i = static_cast<int32_t>(units.size());
  while (i > 0) {
    UChar32 c;
    U16_PREV(units.data(), 0, i, c);
    if (u_getCombiningClass(c) == 0) return static_cast<size_t>(i);
  }
  return 0;
}

// Appends the GBK bytes of units to out; flush ends the conversion.
void AppendGbk(UConverter* to, std::u16string_view units, bool flush, std::string& out) {
  char buffer[16 * 1024];
  const UChar* source = units.data();
  const UChar* const limit = source + units.size();
  for (;;) {
    char* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(to, &target, buffer + sizeof buffer, &source, limit, nullptr, flush, &status);
    out.append(buffer, static_cast<size_t>(target - buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

}  // namespace

// A slice at a time, so that a big page never exists as a whole in UTF-16. The bytes end at
// the first zero byte: nothing after it would reach the text.
Text Utf8BytesToGbkText(const Bytes& page) {
  const std::string_view utf8 = std::string_view(page).substr(0, page.find('\0'));
  UConverter* from = Utf8Converter();
  UConverter* to = ReferencingGbkConverter();
  if (from == nullptr || to == nullptr || utf8.empty()) return {};
  ucnv_reset(from);
  ucnv_reset(to);
  Text out;
  // A GBK character takes no more bytes than its UTF-8 form; only references take more.
  out.reserve(utf8.size());

  constexpr size_t kSlice = 32 * 1024;
  std::u16string units(kSlice, u'\0');
  std::u16string pending;  // decoded units not yet written
  std::u16string composed;
  const char* source = utf8.data();
  const char* const end = source + utf8.size();
  bool last = false;
  while (!last) {
    UChar* target = units.data();
    UErrorCode status = U_ZERO_ERROR;
    const char* sliceEnd = source + std::min(kSlice, static_cast<size_t>(end - source));
    ucnv_toUnicode(from, &target, units.data() + units.size(), &source, sliceEnd, nullptr,
                   sliceEnd == end, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return {};
    last = source == end && status != U_BUFFER_OVERFLOW_ERROR;
    pending.append(units.data(), static_cast<size_t>(target - units.data()));
    const size_t ready = last ? pending.size() : LastRunStart(pending);
    const std::u16string_view slice = std::u16string_view(pending).substr(0, ready);
    if (MayHoldMarks(slice)) {
      composed.clear();
      ComposeMarks(slice, composed);
      AppendGbk(to, composed, last, out);
    } else {
      AppendGbk(to, slice, last, out);
    }
    pending.erase(0, ready);
  }
  return out;
}

Text Big5ToGbk(const Text& big5) {
  return BytesToText(EncodeGbkUntilUnmappable(Decode(Big5Converter(), BytesToText(big5))));
}

namespace {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

PageCharset CharsetByName(std::string_view name) {
  const std::string lower = AsciiLower(name);
  for (const char* gbk : {"gbk", "gb2312", "gb18030", "x-gbk", "cp936", "windows-936", "euc-cn",
                          "gb_2312-80", "csgb2312"})
    if (lower == gbk) return PageCharset::Gbk;
  if (lower == "utf-8" || lower == "utf8") return PageCharset::Utf8;
  if (lower == "big5" || lower == "big5-hkscs" || lower == "cn-big5" || lower == "x-x-big5")
    return PageCharset::Big5;
  return PageCharset::Undeclared;
}

// The value after "key=" (the key in lower case) in lowerText from position from on, up to
// end: quotes around it are dropped; it ends at a quote, ';', '>', '/', '?' or a blank.
std::string ValueAfter(const std::string& lowerText, const std::string& key, size_t from = 0,
                       size_t end = std::string::npos) {
  if (end == std::string::npos) end = lowerText.size();
  size_t at = lowerText.find(key + "=", from);
  if (at == std::string::npos || at >= end) return {};
  at += key.size() + 1;
  while (at < end && (lowerText[at] == '"' || lowerText[at] == '\'' || lowerText[at] == ' ')) ++at;
  size_t stop = at;
  while (stop < end &&
         std::string_view("\"'; >/?\t\r\n").find(lowerText[stop]) == std::string_view::npos)
    ++stop;
  return lowerText.substr(at, stop - at);
}

PageCharset FromHeaders(const Text& headers) {
  PageCharset found = PageCharset::Undeclared;
  const std::string lower = AsciiLower(headers);
  size_t line = 0;
  while (line < lower.size()) {
    size_t end = lower.find('\n', line);
    if (end == std::string::npos) end = lower.size();
    if (lower.compare(line, 13, "content-type:") == 0)
      found = CharsetByName(ValueAfter(lower, "charset", line, end));
    line = end + 1;
  }
  return found;
}

PageCharset FromXmlDeclaration(const std::string& lowerHead) {
  const size_t start = lowerHead.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || lowerHead.compare(start, 5, "<?xml") != 0)
    return PageCharset::Undeclared;
  return CharsetByName(ValueAfter(lowerHead, "encoding", start, lowerHead.find("?>", start)));
}

PageCharset FromMeta(const std::string& lowerHead) {
  for (size_t meta = lowerHead.find("<meta"); meta != std::string::npos;
       meta = lowerHead.find("<meta", meta + 5)) {
    const PageCharset charset =
        CharsetByName(ValueAfter(lowerHead, "charset", meta, lowerHead.find('>', meta)));
    if (charset != PageCharset::Undeclared) return charset;
  }
  return PageCharset::Undeclared;
}

}  // namespace

PageCharset DeclaredCharset(const Text& headers, const Bytes& body) {
  if (PageCharset charset = FromHeaders(headers); charset != PageCharset::Undeclared)
    return charset;
  constexpr size_t kLooked = 4096;  // a page's head, where browsers look too
  const std::string lowerHead = AsciiLower(std::string_view(body).substr(0, kLooked));
  if (PageCharset charset = FromXmlDeclaration(lowerHead); charset != PageCharset::Undeclared)
    return charset;
  return FromMeta(lowerHead);
}

const char* PageCharsetName(PageCharset charset) {
  switch (charset) {
    case PageCharset::Gbk: return "GBK";
    case PageCharset::Utf8: return "UTF-8";
    case PageCharset::Big5: return "BIG5";
    case PageCharset::Undeclared: break;
  }
  return "";
}

Text PageBytesToGbkText(const Bytes& page, PageCharset charset) {
  switch (charset) {
    case PageCharset::Utf8: return Utf8BytesToGbkText(page);
    case PageCharset::Big5: return Big5ToGbk(page);
    case PageCharset::Gbk:
    case PageCharset::Undeclared: break;
  }
  return page;
}

std::string PageBytesToUtf8(const Bytes& page, PageCharset charset) {
  switch (charset) {
    case PageCharset::Utf8: return page;
    case PageCharset::Big5: return Transcode(Big5Converter(), Utf8Converter(), page);
    case PageCharset::Gbk:
    case PageCharset::Undeclared: break;
  }
  return Transcode(GbkConverter(), Utf8Converter(), page);
}

}  // namespace qw
