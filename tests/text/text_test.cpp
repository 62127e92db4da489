#include "text/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

// GBK characters used below: 中 D6 D0, 文 CE C4, full-width space A1 A1,
// full-width digits A3 B0..A3 B9, and lead bytes followed by ASCII trail bytes.
const Text kZhong = "\xD6\xD0";
const Text kFullSpace = "\xA1\xA1";

TEST(Characters, LeadBytesStartTwoByteCharacters) {
  struct Case {
    char byte;
    bool lead;
  } cases[] = {
      {'\x00', false}, {'a', false},   {'\x7F', false}, {'\x80', true},
      {'\x81', true},  {'\xA1', true}, {'\xFF', true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeadByte(c.byte), c.lead) << int(static_cast<unsigned char>(c.byte));
    EXPECT_EQ(CharacterLength(c.byte), c.lead ? 2u : 1u) << int(static_cast<unsigned char>(c.byte));
  }
}

TEST(SplitLines, Table) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    Lines expected;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n", {""}},
      {"a\n\n\r\n", {"a", "", ""}},
      // A lone CR is part of its line; only one CR before the LF, or at the end, goes.
      {"a\rb\n", {"a\rb"}},
      {"a\r\r\nb\r", {"a\r", "b"}},
      {"\r", {""}},
      {"\xD6\xD0\r\n\x81", {"\xD6\xD0", "\x81"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitLines(c.text), c.expected) << testing::PrintToString(std::string(c.text));
}

TEST(TrimSpacesAndTabs, Table) {
  struct Case {
    std::string_view text, expected;
  } cases[] = {
      {" \ta b\t ", "a b"},
      {"\t\t", ""},
      {"", ""},
      {"x", "x"},
      // Line breaks and full-width spaces are no blanks here.
      {"\r\n x \n", "\r\n x \n"},
      {"\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1"},
      // Byte by byte: a space after a lead byte goes too.
      {"\x81 ", "\x81"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrimSpacesAndTabs(c.text), c.expected) << testing::PrintToString(std::string(c.text));
}

struct FindCase {
  Text text, sought;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, Table) {
  const FindCase cases[] = {
      {"abcabc", "c", 4, false, 6},
      {"abcabc", "c", 7, false, -1},
      {"abc", "", 2, false, 1},
      {"", "", 1, false, -1},
      {"abc", "", 4, false, -1},
      {"ABC", "b", 1, true, 2},
      {"ABC", "b", 1, false, -1},
      {"abc", "a", -5, false, 1},  // start below 1 counts as 1
      // A double-byte character whose trail byte is 0x41 is found in one whose trail is 0x61
      // only when letter case is ignored: case folding applies to trail bytes too.
      {"\x81\x61", "\x81\x41", 1, true, 1},
      {"\x81\x61", "\x81\x41", 1, false, -1},
      // The trail byte 0x61 is never the start of a match.
      {"\x81\x61"
       "a",
       "a", 1, false, 3},
      // A start position on a trail byte starts the walk there.
      {"\x81\x61"
       "a",
       "a", 2, false, 2},
      // A dangling lead byte ends the scan.
      {"ab\x81", "\x81", 1, false, 3},
      {"\x81", "x", 1, false, -1},
      {kZhong + "x" + kZhong, kZhong, 2, false, 4},
      {"abc", "abcd", 1, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.expected)
        << "'" << c.text << "' / '" << c.sought << "' from " << c.start;
  }
}

// The walk of FindText as stated, one comparison per character: the reference the fast
// search must agree with.
int WalkingFindText(std::string_view text, std::string_view sought, int startPosition,
                    bool ignoreCase) {
  size_t s = startPosition > 1 ? static_cast<size_t>(startPosition) - 1 : 0;
  if (s >= text.size()) return -1;
  if (sought.empty()) return 1;
  auto fold = [&](char c) { return ignoreCase && c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; };
  for (size_t i = s; text.size() - i >= sought.size();) {
    size_t k = 0;
    while (k < sought.size() && fold(text[i + k]) == fold(sought[k])) ++k;
    if (k == sought.size()) return static_cast<int>(i + 1);
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      if (i + 1 >= text.size()) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  return -1;
}

TEST(FindText, AgreesWithTheCharacterWalkOnMixedTexts) {
  // Few distinct bytes, so that near-matches, overlaps and trail-byte matches are common.
  const char alphabet[] = {'a', 'A', 'b', '\x81', '\xA3'};
  std::mt19937 random(7);
  auto make = [&](size_t n) {
    Text t;
    for (size_t i = 0; i < n; ++i) t.push_back(alphabet[random() % sizeof alphabet]);
    return t;
  };
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    Text text = make(random() % 24);
    Text sought = make(random() % 5);
    int start = static_cast<int>(random() % 28) - 2;
    bool ignoreCase = random() % 2 == 0;
    int expected = WalkingFindText(text, sought, start, ignoreCase);
    found += expected > 1;
    ASSERT_EQ(FindText(text, sought, start, ignoreCase), expected)
        << testing::PrintToString(text) << " / " << testing::PrintToString(sought) << " from "
        << start << (ignoreCase ? " ignoring case" : "");
  }
  EXPECT_GT(found, 1000);  // the cases exercised real matches, not only misses
}

TEST(FindText, IsLinearOnRepetitiveTexts) {
  // A walk that compares the whole needle at every byte needs about 8e10 steps here: minutes,
  // far past the limit below even on a fast machine, which a busy one never nears.
  const Text text(8 << 20, 'a');
  const Text head = "b" + Text(10000, 'a'), tail = Text(10000, 'a') + "b";
  const Text found = Text(10001, 'a');
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(FindText(text, head), -1);
  EXPECT_EQ(FindText(text, tail), -1);
  EXPECT_EQ(FindText(text, Text(10000, 'A') + "B", 1, true), -1);
  EXPECT_EQ(FindText(text, found, 5000), 5000);
  EXPECT_EQ(FindText(text + "b", tail), static_cast<int>(text.size()) - 9999);
  // Behind a run of double-byte characters only every second byte starts a match.
  EXPECT_EQ(FindText(Text(4 << 20, '\x81') + "a",
                     "\x81"
                     "a"),
            -1);
  EXPECT_EQ(FindText(Text(4 << 20, '\x81') + "\x81"
                                             "a",
                     "\x81"
                     "a"),
            (4 << 20) + 1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 20.0);
}

TEST(TextCuts, ClampedCounts) {
  EXPECT_EQ(TextLeft("ab", 0), "");
  EXPECT_EQ(TextRight("ab", -3), "");
  EXPECT_EQ(TextLeft("ab", 5), "ab");
  EXPECT_EQ(TextRight("abc", 2), "bc");
  EXPECT_EQ(TextRight("abc", 9), "abc");
  EXPECT_EQ(TextMid("abcdef", 3, 100), "cdef");
  EXPECT_EQ(TextMid("abc", 4, 1), "");
  EXPECT_EQ(TextMid("abc", 0, 1), "");
  EXPECT_EQ(TextMid("abc", 2, 0), "");
  // A cut may split a double-byte character.
  EXPECT_EQ(TextLeft(kZhong + "\xCE\xC4", 3), kZhong + "\xCE");
}

TEST(TextCuts, WholeCharactersLength) {
  const Text han = "\xD6\xD0";  // one double-byte character
  struct Case {
    Text text;
    size_t maxBytes, expected;
  } cases[] = {
      {"abc", 2, 2},
      {"abc", 9, 3},
      {"a" + han, 2, 1},
      {"a" + han, 3, 3},
      {han + han, 3, 2},
      {han + "b", 0, 0},
      {"\x80"
       "a",
       1, 0},
      {"", 5, 0},
      {"a\xD6", 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WholeCharactersLength(c.text, c.maxBytes), c.expected) << c.text << " " << c.maxBytes;
}

TEST(ReplaceSubtext, Table) {
  const Text quote = Gbk("#引号");
  struct Case {
    Text text, sought, replacement;
    int start, count;
    bool caseSensitive;
    Text expected;
  } cases[] = {
      {"a" + quote + "b" + quote, quote, "\"", 1, -1, true, "a\"b\""},
      {"a" + quote + "b" + quote, quote, "\"", 1, 1, true, "a\"b" + quote},
      {"aXbx", "x", "", 1, -1, false, "ab"},
      {"aXbx", "x", "", 1, -1, true, "aXb"},
      {"xxx", "x", "y", 2, -1, true, "xyy"},
      {"xxx", "x", "y", 1, 0, true, "xxx"},
      {"xxx", "", "y", 1, -1, true, "xxx"},
      {"xxx", "x", "y", 4, -1, true, "xxx"},
      {"aa", "a", "aa", 1, -1, true, "aaaa"},  // the replacement is not searched again
      // A trail byte equal to the sought byte is copied with its lead byte, never replaced.
      {"\x81xx", "x", "", 1, -1, true, "\x81x"},
      // A dangling lead byte ends the scan and is not copied.
      {"ax\x81", "x", "", 1, -1, true, "a"},
      {"RefererNo\r\nRefererNo", "RefererNo", "", 1, 1, true, "\r\nRefererNo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceSubtext(c.text, c.sought, c.replacement, c.start, c.count, c.caseSensitive),
              c.expected)
        << c.text;
  }
}

TEST(TrimBlanks, Table) {
  const Text tab = "\t";
  struct Case {
    Text text, expected;
  } cases[] = {
      {" \tx\t ", "\tx\t"},
      {kFullSpace + "abc" + kFullSpace + " ", "abc"},
      {"\r\nabc\n", "\r\nabc\n"},
      {"   ", ""},
      {kFullSpace + kFullSpace, ""},
      {"", ""},
      {" a b ", "a b"},
      // A dangling lead byte at the end is removed; the blanks before it stay.
      {"ab \x81", "ab "},
      {kZhong + " ", kZhong},
      // A1 followed by another byte is a character, not a blank.
      {"\xA1\xA2 ", "\xA1\xA2"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.expected) << c.text;
}

TEST(LetterCase, DoubleByteCharactersStayWhole) {
  // ABC then the full-width letters A and B (A3 C1, A3 C2).
  EXPECT_EQ(ToLowerCase("ABC\xA3\xC1\xA3\xC2"), "abc\xA3\xC1\xA3\xC2");
  // A trail byte in the ASCII letter range is never changed.
  EXPECT_EQ(ToLowerCase("\x81\x41"
                        "A"),
            "\x81\x41"
            "a");
  EXPECT_EQ(ToUpperCase("\x81\x61"
                        "a"),
            "\x81\x61"
            "A");
  // A dangling lead byte ends the walk; the length stays.
  EXPECT_EQ(ToUpperCase("a\x81"), "A\x81");
  EXPECT_EQ(CompareTextIgnoreCase("AbC", "aBc"), 0);
  EXPECT_NE(CompareTextIgnoreCase("\x81\x41", "\x81\x61"), 0);
  EXPECT_NE(CompareTextIgnoreCase("ab", "abc"), 0);
}

TEST(TextBetween, MarkersAndPlaceholders) {
  struct Case {
    Text text, start, end, expected;
  } cases[] = {
      {"x<ROOT>A</root>", "<root>", "</root>", "A"},
      {"</root>x<root>A", "<root>", "</root>", ""},
      {"abc", "", "c", "ab"},
      {"abc", "a", "", ""},
      {"abc", "c", "x", ""},  // start marker at the very end
      {"abc", "q", "c", ""},
      {"<a>1</a><a>2</a>", "<a>", "</a>", "1"},
  };
  for (auto& c : cases) {
    Text s = c.start, e = c.end;
    EXPECT_EQ(TextBetween(c.text, s, e), c.expected) << c.text;
  }
  Text start = Gbk("a#引号"), end = Gbk("#引号c");
  EXPECT_EQ(TextBetween("a\"b\"c", start, end), "b");
  EXPECT_EQ(start, "a\"");
  EXPECT_EQ(end, "\"c");
}

TEST(Conversions, IntegersFromText) {
  const Text full280 = "\xA3\xB2\xA3\xB8\xA3\xB0";
  struct IntCase {
    Text text;
    int expected;
  } ints[] = {
      {"280", 280},
      {" 12", 12},
      {"1.5", 1},
      {"-7x", -7},
      {"abc", 0},
      {"", 0},
      {full280, 280},
      {kFullSpace + "\xA3\xB1\xA3\xB2\xA3\xB0", 120},
      {"\xA3\xAD"
       "5",
       -5},  // full-width minus
      {"\t\n+42", 42},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : ints) EXPECT_EQ(TextToInt(c.text), c.expected) << c.text;
}

TEST(Conversions, TextFromValues) {
  EXPECT_EQ(IntToText(5), "5");
  EXPECT_EQ(IntToText(-12), "-12");
  EXPECT_EQ(BytesToText(std::string("AB\0C", 4)), "AB");
  EXPECT_EQ(BytesToText(""), "");
}

TEST(Helpers, CompareJoin) {
  EXPECT_EQ(CompareText("", ""), 0);
  EXPECT_EQ(CompareText("", "a"), -1);
  EXPECT_EQ(CompareText("\x81", "a"), 1);  // bytes compare unsigned
  EXPECT_EQ(JoinTexts({"a", "", "bc"}), "abc");
  EXPECT_EQ(JoinTexts({}), "");
}

TEST(Codepage, RoundTrip) {
  EXPECT_EQ(Gbk("中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(Utf8("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_EQ(Gbk("\xF0\x9F\x98\x80"), "?");  // an emoji has no GBK form
}

TEST(FileEncodings, OnlyAWholeByteOrderMarkAtTheStartNamesAnEncoding) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, FileEncoding> cases[] = {
      {""sv, FileEncoding::Gbk},
      {"[a]\r\n"sv, FileEncoding::Gbk},
      {"\xEF\xBB\xBF[a]"sv, FileEncoding::Utf8},
      {"\xEF\xBB\xBF"sv, FileEncoding::Utf8},
      {"\xFF\xFE[\0"sv, FileEncoding::Utf16Le},
      {"\xFE\xFF\0["sv, FileEncoding::Utf16Be},
      {"\xEF\xBB[a]"sv, FileEncoding::Gbk},  // the GBK character EFBB, no mark
      {"\xFF"sv, FileEncoding::Gbk},
      {"\xFE"sv, FileEncoding::Gbk},
      {"\xFE\xFE"sv, FileEncoding::Gbk},
      {"[a]\xEF\xBB\xBF"sv, FileEncoding::Gbk},  // a mark later on is no mark
      {"\xD6\xD0\xFF\xFE"sv, FileEncoding::Gbk},
  };
  for (const auto& [bytes, encoding] : cases)
    EXPECT_EQ(EncodingByMark(bytes), encoding) << testing::PrintToString(std::string(bytes));
}

TEST(FileEncodings, FileBytesBecomeGbkAsTheLiteralConversionMakesIt) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    FileEncoding encoding;
    std::string gbk;
  };
  const std::string utf8 = "[配置]\r\n软件名=论坛 a\r\n";
  const std::string gbk = Gbk(utf8);
  const Case cases[] = {
      {"\xEF\xBB\xBF" + utf8, FileEncoding::Utf8, gbk},
      {utf8, FileEncoding::Utf8, gbk},  // the mark itself is optional
      {test::EncodedLines("[配置]\n软件名=论坛 a\n", FileEncoding::Utf16Le), FileEncoding::Utf16Le,
       gbk},
      {test::EncodedLines("[配置]\n软件名=论坛 a\n", FileEncoding::Utf16Be), FileEncoding::Utf16Be,
       gbk},
      // Characters GBK lacks, an emoji made of two UTF-16 units among them: a reference each,
      // as a found post's title keeps them.
      {"\xEF\xBB\xBF"
       "a한\xF0\x9F\x98\x80"
       "b",
       FileEncoding::Utf8, "a&#54620;&#128512;b"},
      {test::EncodedLines("a한\xF0\x9F\x98\x80"
                          "b",
                          FileEncoding::Utf16Le),
       FileEncoding::Utf16Le, "a&#54620;&#128512;b"},
      {test::EncodedLines("a한\xF0\x9F\x98\x80"
                          "b",
                          FileEncoding::Utf16Be),
       FileEncoding::Utf16Be, "a&#54620;&#128512;b"},
      // Bytes that are no text in the encoding, and the character that stands for them.
      {"\xEF\xBB\xBF\xC3(\xFF"s, FileEncoding::Utf8, "?(?"},
      {"\xEF\xBB\xBF\xEF\xBF\xBD"s, FileEncoding::Utf8, "?"},  // U+FFFD
      {"\xFF\xFE"
       "a\0"
       "\x00\xD8"
       "b\0"s,
       FileEncoding::Utf16Le, "a?b"},  // lone surrogate
      {"\xFF\xFE"
       "a\0"
       "b"s,
       FileEncoding::Utf16Le, "a?"},  // odd last byte
      {"\xFE\xFF"
       "\0a"
       "\0"s,
       FileEncoding::Utf16Be, "a?"},
      {"\xFF\xFE"
       "a\0\0\0b\0"s,
       FileEncoding::Utf16Le, "a\0b"s},  // a zero stays in the bytes
      {"\xFF\xFE"s, FileEncoding::Utf16Le, ""},
      // GBK comes back byte for byte, whatever it holds.
      {"\x81\0\xFF\xD6\xD0\x80"s, FileEncoding::Gbk, "\x81\0\xFF\xD6\xD0\x80"s},
      {"\xEF\xBB\xBF[a]"s, FileEncoding::Gbk, "\xEF\xBB\xBF[a]"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileBytesToGbk(c.bytes, c.encoding), c.gbk)
        << testing::PrintToString(c.bytes) << " as " << static_cast<int>(c.encoding);
  }
  EXPECT_EQ(Gbk("a한\xF0\x9F\x98\x80"
                "b"),
            "a??b");
}

TEST(FileEncodings, LargeFilesConvertWhole) {
  // Far more than one slice of the conversion, with characters across every slice's edge.
  std::string utf8, expected;
  for (int i = 0; i < 50000; ++i) {
    utf8 += "汉x";
    expected += Gbk("汉x");
  }
  for (FileEncoding encoding : {FileEncoding::Utf8, FileEncoding::Utf16Le, FileEncoding::Utf16Be}) {
    const Bytes got = FileBytesToGbk(test::EncodedLines(utf8, encoding), encoding);
    EXPECT_EQ(got.size(), expected.size()) << static_cast<int>(encoding);
    EXPECT_TRUE(got == expected) << static_cast<int>(encoding);
  }
}

}  // namespace
}  // namespace qw
