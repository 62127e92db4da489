// The page decoder: bytes of a page in UTF-8, GBK or BIG5, or no text at all, turned into
// the program's GBK texts and shown as UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "text/page_text.h"
#include "web/charset.h"

namespace {

using qw::fuzz::HasZeroByte;
using qw::fuzz::IsValidUtf8;
using qw::fuzz::IsWholeGbk;
using qw::fuzz::Require;

// A GBK text as the window shows it: well-formed UTF-8 without a zero byte.
void CheckShown(const qw::Text& gbk, const char* property) {
  const std::string shown = qw::PageTextToUtf8(gbk);
  Require(IsValidUtf8(shown) && !HasZeroByte(shown), property);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qw::Text text = qw::BytesToText(bytes);

  // The page as a GBK forum sends it.
  CheckShown(text, "PageTextToUtf8 of GBK bytes: UTF-8 without a zero byte");

  // The page as a UTF-8 forum sends it.
  const qw::Text fromUtf8 = qw::Utf8BytesToGbkText(text);
  qw::fuzz::RequireGbkText(fromUtf8,
                           "Utf8BytesToGbkText: whole GBK characters without a zero byte");
  CheckShown(fromUtf8, "PageTextToUtf8 of a UTF-8 page: UTF-8 without a zero byte");
  bool plain = true;  // ASCII without references, the one text that passes unchanged
  for (char c : text) plain = plain && !qw::IsLeadByte(c) && c != '&';
  if (plain) {
    Require(fromUtf8 == text, "Utf8BytesToGbkText: ASCII stays");
    Require(qw::PageTextToUtf8(text) == text, "PageTextToUtf8: ASCII without references stays");
  }
  if (IsValidUtf8(text)) {
    // Every character comes through: as itself or as its reference, never as "?".
    size_t questionMarks = 0;
    for (char c : text) questionMarks += c == '?';
    size_t after = 0;
    for (char c : fromUtf8) after += c == '?';
    Require(after == questionMarks, "Utf8BytesToGbkText: no character of UTF-8 is lost");
  }

  // The page as a BIG5 forum sends it.
  const qw::Text fromBig5 = qw::Big5ToGbk(text);
  qw::fuzz::RequireGbkText(fromBig5, "Big5ToGbk: whole GBK");
  return 0;
}
