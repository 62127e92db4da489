// UTF-8 read and written a character at a time, and the characters that a text shown to
// others may hold: what comes from a forum and goes out again (feeds, a post's first text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qw {

// Decodes the UTF-8 character at text[i] into c; returns its length, or 0 when the bytes
// there are not a well-formed character (overlong, a surrogate, past U+10FFFF, cut off).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& c);
// Appends c, a code point up to U+10FFFF that is no surrogate, as UTF-8.
void AppendUtf8(char32_t c, std::string& out);

// Whether c may stand in a text shown to others: no control character but tab, line feed and
// carriage return, neither U+FFFE nor U+FFFF, and no mark that reorders text on screen
// (bidi overrides, embeddings, isolates and the directional marks), so that a text cannot
// disguise the ones beside it.
bool IsShownCharacter(char32_t c);
// text with invalid UTF-8 as U+FFFD, one for each byte that starts no character, and only
// the characters IsShownCharacter keeps.
std::string ShownUtf8(std::string_view text);

}  // namespace qw
