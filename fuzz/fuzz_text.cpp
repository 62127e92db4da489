// The text primitives: lines, trimming, searching and cutting GBK texts, and the GBK <->
// UTF-8 conversions, against the rules text.h and codepage.h state.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "text/codepage.h"
#include "text/text.h"

namespace {

using qw::fuzz::Require;

void CheckSplitLines(std::string_view text) {
  size_t pos = 0;
  for (std::string_view line : qw::SplitLines(text)) {
    Require(line.data() == text.data() + pos, "SplitLines: each line starts where the last ended");
    Require(line.find('\n') == std::string_view::npos, "SplitLines: no line holds a LF");
    pos += line.size();
    if (pos == text.size()) break;
    if (text[pos] == '\r') ++pos;  // must be the CR of a line end
    if (pos < text.size()) {
      Require(text[pos] == '\n', "SplitLines: a line ends at a LF, or a CR before one");
      ++pos;
    }
  }
  Require(pos == text.size(), "SplitLines: the lines and their ends cover the whole text");
}

void CheckTrim(std::string_view text) {
  std::string_view t = qw::TrimSpacesAndTabs(text);
  const size_t front = static_cast<size_t>(t.data() - text.data());
  Require(t.empty() || (front + t.size() <= text.size()), "TrimSpacesAndTabs: within the text");
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (!t.empty()) {
    Require(!blank(t.front()) && !blank(t.back()), "TrimSpacesAndTabs: no blank at either end");
    for (size_t i = 0; i < front; ++i)
      Require(blank(text[i]), "TrimSpacesAndTabs: only blanks cut");
    for (size_t i = front + t.size(); i < text.size(); ++i)
      Require(blank(text[i]), "TrimSpacesAndTabs: only blanks cut");
  } else {
    for (char c : text) Require(blank(c), "TrimSpacesAndTabs: empty only for a blank text");
  }
}

bool SameFolded(std::string_view a, std::string_view b, bool ignoreCase) {
  auto fold = [ignoreCase](char c) {
    return (ignoreCase && c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// FindText against the plain walk over the character starts from the start position.
void CheckFind(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
  const int found = qw::FindText(text, sought, start, ignoreCase);
  const size_t s = start > 1 ? static_cast<size_t>(start) - 1 : 0;
  int expected = -1;
  if (s < text.size()) {
    if (sought.empty()) {
      expected = 1;
    } else {
      for (size_t i = s; i < text.size(); i += qw::CharacterLength(text[i])) {
        if (SameFolded(text.substr(i, sought.size()), sought, ignoreCase)) {
          expected = static_cast<int>(i) + 1;
          break;
        }
      }
    }
  }
  Require(found == expected, "FindText: the first match on a character boundary from the start");
  if (found > 0 && !sought.empty()) {
    Require(static_cast<size_t>(found) - 1 + sought.size() <= text.size(),
            "FindText: a found match lies within the text");
  }
}

void CheckCuts(std::string_view text, int n, int start) {
  const size_t limit = std::min(text.size(), static_cast<size_t>(n < 0 ? 0 : n));
  const size_t whole = qw::WholeCharactersLength(text, static_cast<size_t>(n < 0 ? 0 : n));
  Require(whole <= limit, "WholeCharactersLength: never past the end or the limit");
  size_t walk = 0;
  while (walk < whole) walk += qw::CharacterLength(text[walk]);
  Require(walk == whole, "WholeCharactersLength: ends on a character boundary");
  if (whole < limit) {
    Require(whole + qw::CharacterLength(text[whole]) > limit,
            "WholeCharactersLength: the longest such start");
  }
  Require(qw::TextLeft(text, n).size() <= text.size(), "TextLeft: never past the end");
  Require(qw::TextRight(text, n).size() <= text.size(), "TextRight: never past the end");
  const qw::Text mid = qw::TextMid(text, start, n);
  Require(mid.size() <= text.size() && text.find(mid) != std::string_view::npos,
          "TextMid: a part of the text");
}

void CheckTrimBlanks(const qw::Text& text) {
  const qw::Text t = qw::TrimBlanks(text);
  Require(!qw::fuzz::HasZeroByte(t), "TrimBlanks: no zero byte");
  Require(t.size() <= text.size() && text.find(t) != std::string::npos,
          "TrimBlanks: a part of the text");
  if (!t.empty()) Require(t.front() != ' ', "TrimBlanks: no space at the start");
}

void CheckConversions(const qw::Text& gbk, std::string_view bytes) {
  const std::string utf8 = qw::Utf8(gbk);
  Require(qw::fuzz::IsValidUtf8(utf8), "Utf8: well-formed UTF-8");
  Require(!qw::fuzz::HasZeroByte(utf8), "Utf8: no zero byte from a text without one");
  const qw::Text back = qw::Gbk(utf8);
  qw::fuzz::RequireGbkText(back, "Gbk: whole GBK characters");
  Require(qw::Gbk(qw::Utf8(back)) == back, "GBK -> UTF-8 -> GBK gives a converted text back");
  bool ascii = true;
  for (char c : gbk) ascii = ascii && !qw::IsLeadByte(c);
  if (ascii) Require(utf8 == gbk && back == gbk, "ASCII passes both conversions unchanged");

  const qw::Text fromAny = qw::Gbk(bytes);
  qw::fuzz::RequireGbkText(fromAny, "Gbk of any bytes: whole GBK characters, no zero byte");
  for (auto encoding :
       {qw::FileEncoding::Utf8, qw::FileEncoding::Utf16Le, qw::FileEncoding::Utf16Be}) {
    const qw::Bytes file = qw::FileBytesToGbk(bytes, encoding);
    qw::fuzz::RequireGbkText(qw::BytesToText(file), "FileBytesToGbk: whole GBK characters");
  }
  Require(qw::FileBytesToGbk(bytes, qw::FileEncoding::Gbk) == bytes,
          "FileBytesToGbk: GBK bytes come back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int n = in.ConsumeIntegralInRange<int>(-2, 300);
  const int start = in.ConsumeIntegralInRange<int>(-2, 300);
  const bool ignoreCase = in.ConsumeBool();
  const std::string sought = in.ConsumeRandomLengthString(16);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const qw::Text text = qw::BytesToText(bytes);
  Require(!qw::fuzz::HasZeroByte(text) && bytes.substr(0, text.size()) == text,
          "BytesToText: the bytes up to the first zero byte");

  CheckSplitLines(bytes);
  CheckTrim(bytes);
  CheckFind(bytes, sought, start, ignoreCase);
  CheckCuts(bytes, n, start);
  CheckTrimBlanks(text);
  const qw::Text replaced = qw::ReplaceSubtext(text, qw::BytesToText(sought), "x");
  Require(!qw::fuzz::HasZeroByte(replaced), "ReplaceSubtext: no zero byte");
  if (qw::FindText(text, qw::BytesToText(sought)) == -1) {
    // A dangling lead byte at the end is the one byte the scan may drop.
    Require(replaced == text ||
                (replaced.size() + 1 == text.size() &&
                 text.compare(0, replaced.size(), replaced) == 0 && qw::IsLeadByte(text.back())),
            "ReplaceSubtext: a text without the sought bytes stays as it is");
  }
  CheckConversions(text, bytes);
  return 0;
}
