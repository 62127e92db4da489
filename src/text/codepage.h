// GBK <-> UTF-8 for texts that cross the program's edges: literals written in the
// sources (UTF-8), file names and the window toolkit. Pages from the web have
// conversions of their own (web/charset.h).
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace qw {

// UTF-8 to GBK; a character GBK lacks becomes "?".
Text Gbk(std::string_view utf8);
// GBK to UTF-8; an invalid byte sequence becomes U+FFFD.
std::string Utf8(std::string_view gbk);

// How a text file is written. Only a byte-order mark tells UTF-8 or UTF-16 apart from GBK,
// which the program writes without one. No GBK text starts with FF FE or FE FF, and EF BB BF
// only as the rare 锘 before a character whose lead byte is BF.
enum class FileEncoding { Gbk, Utf8, Utf16Le, Utf16Be };
// The encoding whose byte-order mark starts `bytes`; Gbk when none does.
FileEncoding EncodingByMark(std::string_view bytes);
// A file's bytes, written in `encoding`, as GBK bytes without the byte-order mark. A character
// GBK lacks becomes its reference "&#N;", as in found posts' titles, so that a save keeps it;
// bytes that are no text in that encoding (an odd last byte of UTF-16 too) become "?". GBK
// bytes come back unchanged, zero bytes included.
Bytes FileBytesToGbk(std::string_view bytes, FileEncoding encoding);

}  // namespace qw
