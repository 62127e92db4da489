// Pages in UTF-8 or BIG5 turned into GBK texts, always by way of UTF-16.
// Code pages: 936 GBK (Windows' table), 950 BIG5 (Windows' table), UTF-8.
#pragma once

#include "text/text.h"

namespace qw {

inline constexpr int kCodePageAnsi = 0;  // the system's ANSI code page: GBK here
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageBig5 = 950;
inline constexpr int kCodePageUtf8 = 65001;

// UTF-16 units, little-endian, two bytes each.
using Utf16Buffer = Bytes;

// A page's UTF-8 bytes as a GBK text. A character GBK lacks (an emoji, Hangul, a rare
// ideograph) is written as the reference "&#N;" with its decimal code point, which reads
// back as that character (PageTextToUtf8); bytes that are no UTF-8 become "?".
Text Utf8BytesToGbkText(const Bytes& utf8);
// For text saved as UTF-16, such as a settings file (big-endian units swapped first); marks
// are composed as in pages.
Text Utf16ToGbkText(const Utf16Buffer& units);
Text Utf8TextToGbk(const Text& utf8);
Utf16Buffer TextToUtf16(const Text& text, int codePage = kCodePageUtf8);
Text Utf16ToText(const Utf16Buffer& units, int codePage = kCodePageAnsi);
Text Big5ToSimplifiedGbk(const Text& big5);
Text Big5ToGbk(const Text& big5);
Text ToSimplifiedChinese(const Text& gbk);

// The character set a page says it is written in.
enum class PageCharset { Undeclared, Gbk, Utf8, Big5 };

// What the page declares: the charset of the Content-Type header among the response headers
// (the last such header counts), else the encoding of an XML declaration at the start of the
// body (what Discuz's inajax answers begin with), else a <meta charset="..."> or a <meta
// http-equiv="Content-Type" content="...; charset=..."> in the body's first kilobytes. Names
// are matched in any letter case: gbk, gb2312, gb18030 and their aliases as GBK, utf-8 and
// utf8 as UTF-8, big5 as BIG5. Undeclared when none of them names one of these (an unknown
// name passes over to the next place).
PageCharset DeclaredCharset(const Text& headers, const Bytes& body);
// "GBK", "UTF-8", "BIG5"; "" for Undeclared.
const char* PageCharsetName(PageCharset charset);
// The page's bytes as a GBK text, read as charset (a GBK page as it is).
Text PageBytesToGbkText(const Bytes& page, PageCharset charset);

}  // namespace qw
