// Pages in UTF-8 or BIG5 turned into GBK texts (Windows' tables of GBK and BIG5).
#pragma once

#include <string>

#include "text/text.h"

namespace qw {

// A page's UTF-8 bytes as a GBK text. A character GBK lacks (an emoji, Hangul, a rare
// ideograph) is written as the reference "&#N;" with its decimal code point, which reads
// back as that character (PageTextToUtf8); bytes that are no UTF-8 become "?".
Text Utf8BytesToGbkText(const Bytes& utf8);
// A page's BIG5 bytes as a GBK text, traditional characters as they are; it ends before the
// first character GBK lacks.
Text Big5ToGbk(const Text& big5);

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
// The page's bytes in UTF-8, read as charset (GBK when Undeclared), every character kept: a
// UTF-8 page as it is, invalid bytes and all; in a GBK or BIG5 page bytes that are no
// character become U+FFFD.
std::string PageBytesToUtf8(const Bytes& page, PageCharset charset);

}  // namespace qw
