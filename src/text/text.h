// Text and value primitives.
//
// A Text is an owned string of GBK (code page 936) bytes that never holds a zero byte:
// every operation that turns bytes into a text stops at the first zero byte. Lengths
// count bytes, positions count bytes from 1, and a search that finds nothing gives -1.
// A byte of 0x80 or above is a lead byte and forms one character with the byte after it,
// whatever that byte is. Bytes is a byte buffer that may hold zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

using Text = std::string;
using Bytes = std::string;

// Characters and lines.
constexpr bool IsLeadByte(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }
// The length of the character that `first` starts: 2 for a lead byte, else 1. At the end of
// a text a lead byte has no pair; what it then becomes is the caller's rule.
constexpr std::size_t CharacterLength(char first) { return IsLeadByte(first) ? 2 : 1; }
// The lines of text: each LF ends one, and a CR right before it (or at the very end of the
// text) is no part of the line; any other CR is an ordinary byte of its line. Bytes after the
// last LF form a line when there are any: "a\n" is one line, "" none.
std::vector<std::string_view> SplitLines(std::string_view text);
// text without the spaces and tabs at either end, byte by byte: the blanks of line formats
// such as settings files and header fields, whose readers know neither full-width spaces nor
// double-byte characters. Blanks in texts are TrimBlanks' rule.
std::string_view TrimSpacesAndTabs(std::string_view text);

// Helpers.
int TextLength(std::string_view text);
Text JoinTexts(std::initializer_list<std::string_view> texts);
int CompareText(std::string_view a, std::string_view b);
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// Text operations.
int FindText(std::string_view text, std::string_view sought, int startPosition = 1,
             bool ignoreCase = false);
Text TextLeft(std::string_view text, int n);
Text TextRight(std::string_view text, int n);
Text TextMid(std::string_view text, int start, int n);
// The length in bytes of the longest start of text, at most maxBytes long, that holds only
// whole characters: a cut there never splits a double-byte character.
size_t WholeCharactersLength(std::string_view text, size_t maxBytes);
// count < 0 means every occurrence.
Text ReplaceSubtext(std::string_view text, std::string_view sought,
                    std::string_view replacement = {}, int startPosition = 1, int count = -1,
                    bool caseSensitive = true);
// Drops the spaces and full-width spaces (A1 A1) at either end; tabs and line breaks stay.
// A lead byte at the very end is dropped too, and the blanks in front of it then stay.
Text TrimBlanks(std::string_view text);
Text ToLowerCase(std::string_view text);
Text ToUpperCase(std::string_view text);

// The text between the first startMarker and the first endMarker after it. The markers
// are the caller's variables: "#引号" in them is replaced by a double quote, in place.
Text TextBetween(std::string_view text, Text& startMarker, Text& endMarker, int startPosition = 0,
                 bool caseSensitive = false);

// Conversions.
int TextToInt(std::string_view text);
Text IntToText(int value);
// "45678" as "45,678".
std::string WithThousands(std::int64_t n);
Text BytesToText(std::string_view bytes);

// Time.
struct TimeValue {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
TimeValue CurrentTime();
int MonthOf(const TimeValue& t);
int DayOf(const TimeValue& t);
int HourOf(const TimeValue& t);
int MinuteOf(const TimeValue& t);
int SecondOf(const TimeValue& t);

}  // namespace qw
