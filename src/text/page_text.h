// Texts from pages as a browser shows them. Discuz writes the markup characters of titles
// as references ("Q&amp;A"), and a UTF-8 forum's characters that GBK lacks reach the GBK
// texts as references too ("&#128512;"); the texts keep them, the user sees the characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qw {

// gbk, a text from a page, as UTF-8 with its character references decoded once: "&#N;" and
// "&#xH;" for any character (GBK's or not), and the named ones forums write ("&amp;",
// "&quot;", "&lt;", "&gt;", "&apos;", "&nbsp;", "&raquo;", "&middot;", "&hellip;", "&mdash;",
// "&ldquo;", "&copy;", "&yen;" and their like). What a reference gives is not read again:
// "&amp;#128512;" shows as "&#128512;". A reference that names no character (an unknown
// name, zero, a surrogate, a number past U+10FFFF, no ";") stays as written.
std::string PageTextToUtf8(std::string_view gbk);

// A character reference at the start of text, read as PageTextToUtf8 reads them: the
// character it names and its length in bytes; length 0 when text starts with no reference
// that names a character.
struct CharacterReference {
  char32_t codePoint = 0;
  size_t length = 0;
};
CharacterReference ReadCharacterReference(std::string_view text);

}  // namespace qw
