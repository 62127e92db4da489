#include "web/charset.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixtures.h"
#include "text/codepage.h"
#include "text/icu_codec.h"
#include "text/page_text.h"

namespace qw {
namespace {

// GBK: 最 D7EE 新 D0C2 更 B8FC 中 D6D0 文 CEC4 体 CCE5 国 B9FA 體 F377 國 87F8.
// BIG5: 中 A4A4 文 A4E5 字 A672 體 C5E9 育 A87C 國 B0EA 家 AE61.
const Text kGbkZuixinGengxin = "\xD7\xEE\xD0\xC2\xB8\xFC\xD0\xC2";
const Text kBig5Zhongwen = "\xA4\xA4\xA4\xE5";
const Text kGbkZhongwen = "\xD6\xD0\xCE\xC4";
const Text kBig5Ti = "\xC5\xE9";
const Text kBig5Guo = "\xB0\xEA";
// BIG5 A145, the hyphenation point U+2027, which GBK lacks.
const Text kBig5HyphenationPoint = "\xA1\x45";

struct Case {
  const char* name;
  Bytes input, expected;
};

// text with each reference "&#N;" as "?", counted in references; each N must name a
// character that GBK lacks.
Text ReferencesAsQuestionMarks(const Text& text, int& references) {
  Text read;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t semicolon = text.find(';', i);
    if (text.compare(i, 2, "&#") != 0 || semicolon == Text::npos) {
      read += text[i];
      continue;
    }
    const auto codePoint = static_cast<UChar32>(std::stol(text.substr(i + 2, semicolon - i - 2)));
    std::u16string units;
    if (codePoint > 0xFFFF) {
      units = {static_cast<char16_t>(U16_LEAD(codePoint)),
               static_cast<char16_t>(U16_TRAIL(codePoint))};
    } else {
      units = {static_cast<char16_t>(codePoint)};
    }
    EXPECT_EQ(Encode(StoppingGbkConverter(), units), "") << codePoint << " has a GBK form";
    read += '?';
    ++references;
    i = semicolon;
  }
  return read;
}

TEST(Utf8BytesToGbkText, Table) {
  const Case cases[] = {
      {"four characters", "最新更新", kGbkZuixinGengxin},
      {"empty", "", ""},
      {"ascii", "<root>abc</root>", "<root>abc</root>"},
      {"zero byte ends the text", Bytes("ab\0\xE6\x96\x87", 6), "ab"},
      // GBK bytes are not UTF-8: each ill-formed sequence becomes U+FFFD, written "?".
      {"gbk given as utf-8", Text("<a>") + Gbk("最新") + "</a>", "<a>" + Text(4, '?') + "</a>"},
      // A character GBK lacks is kept as a reference to its code point.
      {"emoji", "😀", "&#128512;"},
      {"hangul", "x한국어y", "x&#54620;&#44397;&#50612;y"},
      {"ideograph outside gbk", "\xF0\xA0\x80\x80", "&#131072;"},
      {"references written by the page stay", "&amp;#128512;", "&amp;#128512;"},
      {"lone continuation byte", "a\x80z", "a?z"},
      // U+FFFD as written stands for lost bytes too.
      {"replacement character", "a\xEF\xBF\xBDz", "a?z"},
      // Windows' table has the euro sign at 0x80.
      {"euro", "€", "\x80"},
      // A base letter and a combining accent are composed first.
      {"combining acute", "e\xCC\x81", Gbk("é")},
      // Windows' best fit: GBK has no capital A grave, so the small one stands in.
      {"best fit", "À", Gbk("à")},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8BytesToGbkText(c.input), c.expected) << c.name;
}

// Only a base character and its combining marks are composed; U+F92C, a compatibility
// ideograph that full NFC would swap for U+90CE (GBK C0C9), keeps its own GBK form.
TEST(Utf8BytesToGbkText, ComposesOnlyBaseAndMark) {
  const Text acuteAlone = "&#769;";  // U+0301 uncomposed: GBK lacks it
  const Case cases[] = {
      {"compatibility ideograph", "\xEF\xA4\xAC", "\xFD\x9C"},
      {"e and combining acute", "e\xCC\x81", "\xA8\xA6"},
      {"no composite for x", "x\xCC\x81", "x" + acuteAlone},
      {"mark without a base", "\xCC\x81", acuteAlone},
      {"ideograph and mark", "\xEF\xA4\xAC\xCC\x81", "\xFD\x9C" + acuteAlone},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8BytesToGbkText(c.input), c.expected) << c.name;
}

// Big pages are converted in slices of 32 KiB: a character or a base and its mark cut by
// a slice boundary comes out whole.
TEST(Utf8BytesToGbkText, SliceBoundaries) {
  constexpr size_t kSlice = 32 * 1024;
  for (size_t pad = kSlice - 4; pad <= kSlice + 1; ++pad) {
    const Bytes input = Bytes(pad, 'a') + "e\xCC\x81\xE4\xB8\xAD\xF0\x9F\x98\x80z";
    EXPECT_EQ(Utf8BytesToGbkText(input), Text(pad, 'a') + "\xA8\xA6\xD6\xD0&#128512;z") << pad;
  }
}

// The sliced conversion of a mixed page of several slices (CJK, accents, marks, invalid
// bytes, supplementary characters) gives what its parts give converted one by one, each
// smaller than a slice: the page is cut before each "<", which no mark follows. Blanks in
// front move the slice boundaries to other places in the page.
TEST(Utf8BytesToGbkText, SameAsItsPartsConvertedAlone) {
  const Bytes pieces[] = {"\xE6\x9C\x80",     "e\xCC\x81",   "a\xCC\xA3\xCC\x82",
                          "\xEF\xA4\xAC",     "\xC3\x80",    "\xFF",
                          "\xF0\x9F\x98\x80", "<a>",         "\xE6\x9C",
                          "\xCC\x81\xCC\x81", "\xEA\xB0\x80"};
  Bytes page = "<a>";
  unsigned seed = 7;
  while (page.size() < 200 * 1024) {
    seed = seed * 1103515245u + 12345u;
    page += pieces[(seed >> 16) % std::size(pieces)];
  }
  Text byParts;
  size_t longest = 0;
  for (size_t start = 0; start < page.size();) {
    const size_t next = std::min(page.find('<', start + 1), page.size());
    byParts += Utf8BytesToGbkText(page.substr(start, next - start));
    longest = std::max(longest, next - start);
    start = next;
  }
  ASSERT_LT(longest, 32u * 1024);
  int references = 0;
  ReferencesAsQuestionMarks(byParts, references);
  EXPECT_GT(references, 1000);
  for (size_t blanks = 0; blanks < 8; ++blanks)
    EXPECT_EQ(Utf8BytesToGbkText(Bytes(blanks, ' ') + page), Text(blanks, ' ') + byParts) << blanks;
}

// A page's characters that GBK lacks show again as themselves.
TEST(Utf8BytesToGbkText, ReferencesShowAsThePagesCharacters) {
  const struct {
    std::string page, shown;
  } cases[] = {
      {"😀", "😀"},
      {"한국어 제목", "한국어 제목"},
      {"Emoji 😀👍🏻 and 中文 mixed 한", "Emoji 😀👍🏻 and 中文 mixed 한"},
      {"\xF0\xA0\x80\x80\xE6\x9C\x80", "\xF0\xA0\x80\x80\xE6\x9C\x80"},
      // A base and its mark are composed before GBK is written.
      {"e\xCC\x81 and \xE1\xBA\xAD", "é and \xE1\xBA\xAD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageTextToUtf8(Utf8BytesToGbkText(c.page)), c.shown) << c.page;
}

// The BIG5 character used for truncation must really lack a GBK form; ask ICU itself.
TEST(Big5ToGbk, TruncationCharacterHasNoGbkForm) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* big5 = ucnv_open("windows-950-2000", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  UChar unit[4];
  int32_t n = ucnv_toUChars(big5, unit, 4, kBig5HyphenationPoint.data(), 2, &status);
  ucnv_close(big5);
  ASSERT_TRUE(U_SUCCESS(status));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(unit[0], u'\x2027');

  UConverter* gbk = ucnv_open("windows-936-2000", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  ucnv_setFallback(gbk, true);
  ucnv_setFromUCallBack(gbk, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  char out[8];
  status = U_ZERO_ERROR;
  ucnv_fromUChars(gbk, out, 8, unit, 1, &status);
  ucnv_close(gbk);
  EXPECT_TRUE(U_FAILURE(status)) << "GBK has a form for U+2027 after all";
}

TEST(Big5ToGbk, Table) {
  const Case cases[] = {
      {"two characters", kBig5Zhongwen, kGbkZhongwen},
      {"traditional stays traditional", kBig5Ti + kBig5Guo, "\xF3\x77\x87\xF8"},
      {"ascii", "abc", "abc"},
      // Windows' BIG5 table reads A156 as the en dash; IBM's reads it as the em dash.
      {"windows table", "\xA1\x56", "\xA8\x43"},
      // The third character has no GBK form: the result ends right before it.
      {"cut before a character gbk lacks", kBig5Zhongwen + kBig5HyphenationPoint + "\xA6\x72",
       kGbkZhongwen},
      {"first character lacking", kBig5HyphenationPoint + kBig5Zhongwen, ""},
      {"zero byte ends the text", Bytes("\xA4\xA4\0\xA4\xE5", 5), "\xD6\xD0"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Big5ToGbk(c.input), c.expected) << c.name;
}

std::vector<Text> ThreadTitles(const Text& page) {
  const Text open = "onclick=\"atarget(this)\" class=\"s xst\">";
  std::vector<Text> titles;
  for (int at = FindText(page, open); at != -1; at = FindText(page, open, at + 1)) {
    Text rest = TextMid(page, at + TextLength(open), TextLength(page));
    titles.push_back(TextLeft(rest, FindText(rest, "</a>") - 1));
  }
  return titles;
}

// The two captured forums hold the same threads, one in UTF-8 and one in GBK; only the
// titles of the returning-visitor threads differ, by the time in them.
TEST(Utf8BytesToGbkText, CapturedUtf8PageGivesTheGbkPagesTitles) {
  const Bytes utf8Page = test::ReadFixture("forumdisplay_inajax_utf8.html");
  const Text converted = Utf8BytesToGbkText(utf8Page);
  const std::vector<Text> fromUtf8 = ThreadTitles(converted);
  const std::vector<Text> fromGbk = ThreadTitles(test::ReadFixture("forumdisplay_inajax_gbk.html"));
  ASSERT_EQ(fromUtf8.size(), 20u);
  ASSERT_EQ(fromGbk.size(), fromUtf8.size());

  const Text timed = Gbk("回访测试 new thread after first visit #");
  int compared = 0;
  for (size_t i = 0; i < fromGbk.size(); ++i) {
    if (TextLeft(fromGbk[i], TextLength(timed)) == timed) {
      EXPECT_EQ(TextLeft(fromUtf8[i], TextLength(timed)), timed) << i;
      continue;
    }
    EXPECT_EQ(fromUtf8[i], fromGbk[i]) << i;
    ++compared;
  }
  EXPECT_EQ(compared, 14);
  EXPECT_EQ(fromUtf8[1], Gbk("【置顶】版规与公告：请先阅读"));
  // Every character of the page has a GBK form: no "?" was written in place of one.
  EXPECT_EQ(std::count(converted.begin(), converted.end(), '?'),
            std::count(utf8Page.begin(), utf8Page.end(), '?'));
}

TEST(DeclaredCharset, HeaderThenXmlDeclarationThenMeta) {
  using C = PageCharset;
  struct Case {
    const char* what;
    std::string headers, body;
    PageCharset expected;
  };
  const std::string later(5000, ' ');
  const Case cases[] = {
      {"header", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n", "", C::Utf8},
      {"header in lower case, quoted", "content-type: text/html; charset=\"gbk\"\r\n", "", C::Gbk},
      {"the last Content-Type counts",
       "Content-Type: text/html; charset=gbk\r\n"
       "Content-Type: text/html; charset=big5\r\n",
       "", C::Big5},
      {"the header beats the body", "Content-Type: text/html; charset=gb2312\r\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>", C::Gbk},
      {"a header without a charset leaves it to the body", "Content-Type: text/html\r\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><root/>", C::Utf8},
      {"an unknown name in the header leaves it to the body",
       "Content-Type: text/html; charset=iso-8859-1\r\n", "<meta charset=\"UTF8\">", C::Utf8},
      {"charset in another header is no declaration", "X-Note: charset=utf-8\r\n", "",
       C::Undeclared},
      {"XML declaration after blanks", "", "\r\n <?xml version='1.0' encoding='GBK'?>", C::Gbk},
      {"XML declaration not at the start", "", "<root><?xml encoding=\"utf-8\"?>", C::Undeclared},
      {"XML declaration without encoding", "", "<?xml version=\"1.0\"?><meta charset=\"utf-8\">",
       C::Utf8},
      {"meta http-equiv", "",
       "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" "
       "CONTENT=\"text/html; charset=GBK\"></HEAD>",
       C::Gbk},
      {"meta charset unquoted", "", "<head><meta charset=utf-8></head>", C::Utf8},
      {"the first meta that names a charset", "",
       "<meta name=\"x\" content=\"y\"><meta charset=\"big5\"><meta charset=\"gbk\">", C::Big5},
      {"charset outside a meta tag", "", "<p>charset=utf-8</p>", C::Undeclared},
      {"meta past the page's head", "", "<html>" + later + "<meta charset=\"utf-8\">",
       C::Undeclared},
      {"nothing", "HTTP/1.1 200 OK\r\n", "<a href=\"1\">x</a>", C::Undeclared},
  };
  for (const Case& c : cases) EXPECT_EQ(DeclaredCharset(c.headers, c.body), c.expected) << c.what;
  EXPECT_STREQ(PageCharsetName(C::Utf8), "UTF-8");
  EXPECT_STREQ(PageCharsetName(C::Undeclared), "");
}

TEST(PageBytesToGbkText, ReadsThePageInTheGivenCharset) {
  const Text gbk = Gbk("新帖");
  EXPECT_EQ(PageBytesToGbkText(gbk, PageCharset::Gbk), gbk);
  EXPECT_EQ(PageBytesToGbkText(gbk, PageCharset::Undeclared), gbk);
  EXPECT_EQ(PageBytesToGbkText(Utf8(gbk), PageCharset::Utf8), gbk);
  EXPECT_EQ(PageBytesToGbkText("\xB7\x73\xA9\xAB", PageCharset::Big5), Gbk("新帖"));  // BIG5
}

// Every character kept, GBK's or not; what no charset reads is U+FFFD, except in a UTF-8 page,
// which comes back as it is for its reader to judge.
TEST(PageBytesToUtf8, ReadsThePageInTheGivenCharsetKeepingEveryCharacter) {
  const Bytes gbk = Gbk("新帖 <b>");
  EXPECT_EQ(PageBytesToUtf8(gbk, PageCharset::Gbk), "新帖 <b>");
  EXPECT_EQ(PageBytesToUtf8(gbk, PageCharset::Undeclared), "新帖 <b>");
  EXPECT_EQ(PageBytesToUtf8(gbk + "\x81", PageCharset::Gbk), "新帖 <b>\uFFFD");
  EXPECT_EQ(PageBytesToUtf8("\xB7\x73\xA9\xAB\xA1\x45", PageCharset::Big5), "新帖\u2027");
  const Bytes utf8 = "😀 한국어 \xFF";
  EXPECT_EQ(PageBytesToUtf8(utf8, PageCharset::Utf8), utf8);
  EXPECT_EQ(PageBytesToUtf8("", PageCharset::Gbk), "");
}

}  // namespace
}  // namespace qw
