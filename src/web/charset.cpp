#include "web/charset.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "text/icu_codec.h"

namespace qw {
namespace {

struct TransliteratorCloser {
  void operator()(UTransliterator* t) const { utrans_close(t); }
};

UConverter* ConverterFor(int codePage) {
  switch (codePage) {
    case kCodePageAnsi:
    case kCodePageGbk: return GbkConverter();
    case kCodePageBig5: return Big5Converter();
    case kCodePageUtf8: return Utf8Converter();
    default: return nullptr;
  }
}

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

Utf16Buffer ToLittleEndian(std::u16string_view units) {
  Utf16Buffer bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// An odd last byte is not a unit and is left out.
std::u16string FromLittleEndian(const Utf16Buffer& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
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

// UTF-8 to GBK a slice at a time, so that a big page never exists as a whole in UTF-16.
// The bytes end at the first zero byte: nothing after it would reach the text.
Text Utf8ToGbk(std::string_view utf8, UConverter* to, bool composeMarks) {
  utf8 = utf8.substr(0, utf8.find('\0'));
  UConverter* from = Utf8Converter();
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
    if (!composeMarks) {
      AppendGbk(to, pending, last, out);
      pending.clear();
      continue;
    }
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

// Whether b starts a double-byte character for code page 936's own decoder, which
// ToSimplifiedChinese hands each character to. Narrower than the text rules' IsLeadByte:
// the decoder reads 0x80 as the euro sign on its own and knows no character starting 0xFF.
bool IsGbkDecoderLeadByte(char b) { return IsLeadByte(b) && b != '\x80' && b != '\xFF'; }

UTransliterator* SimplifiedTransliterator() {
  thread_local std::unique_ptr<UTransliterator, TransliteratorCloser> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UTransliterator, TransliteratorCloser> open(
        utrans_openU(u"Traditional-Simplified", -1, UTRANS_FORWARD, nullptr, 0, nullptr, &status));
    if (U_FAILURE(status)) open.reset();
    return open;
  }();
  return t.get();
}

// The two GBK bytes of the simplified form of one double-byte GBK character; the character
// itself when its simplified form is not one character with a two-byte GBK form.
std::string SimplifiedGbkCharacter(std::string_view character) {
  std::u16string units = Decode(GbkConverter(), character);
  UTransliterator* trans = SimplifiedTransliterator();
  if (units.size() != 1 || units[0] == u'\xFFFD' || trans == nullptr) return std::string(character);
  UChar buffer[8] = {units[0]};
  int32_t length = 1;
  int32_t limit = 1;
  UErrorCode status = U_ZERO_ERROR;
  utrans_transUChars(trans, buffer, &length, 8, 0, &limit, &status);
  if (U_FAILURE(status) || length != 1 || buffer[0] == units[0]) return std::string(character);
  // Only a form that reads back as the same character: a best-fit stand-in is not one.
  std::u16string simplified(1, buffer[0]);
  std::string bytes = EncodeGbkUntilUnmappable(simplified);
  if (bytes.size() != character.size() || Decode(GbkConverter(), bytes) != simplified) {
    return std::string(character);
  }
  return bytes;
}

}  // namespace

// Converts straight from UTF-8: the same text as by way of a whole UTF-16 buffer, but for
// the characters GBK lacks, which a page keeps as references instead of "?".
Text Utf8BytesToGbkText(const Bytes& utf8) {
  return Utf8ToGbk(utf8, ReferencingGbkConverter(), true);
}

Text Utf16ToGbkText(const Utf16Buffer& units) {
  std::u16string composed;
  ComposeMarks(FromLittleEndian(units), composed);
  return BytesToText(Encode(GbkConverter(), composed));
}

// Straight from UTF-8, as Utf16ToText(TextToUtf16(utf8), kCodePageGbk) would.
Text Utf8TextToGbk(const Text& utf8) { return Utf8ToGbk(utf8, GbkConverter(), false); }

// The result carries the terminating zero unit, as the text it was made from would.
Utf16Buffer TextToUtf16(const Text& text, int codePage) {
  return ToLittleEndian(Decode(ConverterFor(codePage), BytesToText(text))) + Bytes(2, '\0');
}

Text Utf16ToText(const Utf16Buffer& units, int codePage) {
  std::u16string read = FromLittleEndian(units);
  size_t end = read.find(u'\0');
  if (end != std::u16string::npos) read.resize(end);
  return BytesToText(Encode(ConverterFor(codePage), read));
}

Text Big5ToSimplifiedGbk(const Text& big5) { return ToSimplifiedChinese(Big5ToGbk(big5)); }

Text Big5ToGbk(const Text& big5) {
  return BytesToText(EncodeGbkUntilUnmappable(Decode(Big5Converter(), BytesToText(big5))));
}

Text ToSimplifiedChinese(const Text& gbk) {
  // Each traditional character maps to one simplified one, so the byte length stays and
  // the mapping can be cached per character.
  thread_local std::unordered_map<std::string, std::string> cache;
  Text text = BytesToText(gbk);
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (!IsGbkDecoderLeadByte(text[i]) || i + 1 == text.size()) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    std::string character = text.substr(i, 2);
    auto found = cache.find(character);
    if (found == cache.end()) {
      found = cache.emplace(character, SimplifiedGbkCharacter(character)).first;
    }
    out += found->second;
    i += 2;
  }
  return out;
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

}  // namespace qw
