// ICU's converters for the code pages the program meets: GBK and BIG5 with Windows' own
// tables, and UTF-8. Shared by the literal conversions and the page conversions.
#pragma once

#include <unicode/ucnv.h>

#include <string>
#include <string_view>

namespace qw {

// Per-thread converters; nullptr when ICU lacks the table. GBK and BIG5 write "?" for a
// character they lack, as Windows does, and apply Windows' best-fit mappings.
UConverter* GbkConverter();
UConverter* Big5Converter();
UConverter* Utf8Converter();
UConverter* Utf16LeConverter();
UConverter* Utf16BeConverter();
// GBK that stops at the first character it cannot write instead of substituting one.
UConverter* StoppingGbkConverter();
// GBK for pages: a character it cannot write becomes the reference "&#N;" (N its decimal
// code point), as a browser would send it; U+FFFD, which stands for undecodable bytes,
// stays "?".
UConverter* ReferencingGbkConverter();

// Bytes to UTF-16 units; invalid input becomes U+FFFD, one per ill-formed sequence.
std::u16string Decode(UConverter* from, std::string_view bytes);
// UTF-16 units to bytes.
std::string Encode(UConverter* to, std::u16string_view units);
// Bytes of one encoding to another, a slice at a time: a big file never exists whole in
// UTF-16. What `from` cannot read and `to` cannot write is substituted as in Decode and Encode.
std::string Transcode(UConverter* from, UConverter* to, std::string_view bytes);

}  // namespace qw
