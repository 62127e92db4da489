#include "text/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "text/codepage.h"

namespace qw {
namespace {

struct Case {
  const char* name;
  Text page;          // GBK, as the program holds it
  std::string shown;  // UTF-8
};

TEST(PageTextToUtf8, Table) {
  const Case cases[] = {
      {"discuz tid 34",
       Gbk("Q&amp;A: &quot;double&quot; &amp; 'single' quotes, &lt;b&gt;tags&lt;/b&gt; &amp; "
           "中文 混排"),
       R"(Q&A: "double" & 'single' quotes, <b>tags</b> & 中文 混排)"},
      {"discuz tid 22", "Tips &amp; tricks for faster builds", "Tips & tricks for faster builds"},
      {"plain gbk", Gbk("【置顶】版规与公告：请先阅读"), "【置顶】版规与公告：请先阅读"},
      {"empty", "", ""},
      // Decoded once: a reference that a decoded "&amp;" starts is text the user typed.
      {"escaped reference stays text", "&amp;#128512;", "&#128512;"},
      {"escaped amp", "&amp;amp;", "&amp;"},
      {"escaped named", "&amp;lt;b&amp;gt;", "&lt;b&gt;"},
      {"decimal outside gbk", "&#128512;", "😀"},
      {"hex", "&#x1F600;", "😀"},
      {"hex with capitals", "&#X1f600;", "😀"},
      {"korean", "&#54620;&#44397;&#50612;", "한국어"},
      {"rare ideograph", "&#131072;", "\xF0\xA0\x80\x80"},
      {"leading zeros", "&#065;&#x0041;", "AA"},
      {"last code point", "&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"gbk around references", Gbk("中") + "&#128512;" + Gbk("文&ldquo;引&rdquo;"), "中😀文“引”"},
      {"apostrophes", "&#39;&apos;", "''"},
      {"same character three ways", "&lt;&#60;&#x3c;", "<<<"},
      {"nbsp", "a&nbsp;b", "a\u00A0b"},
      {"names forums write",
       "&raquo;&laquo;&rsaquo;&lsaquo;&middot;&hellip;&mdash;&ndash;&ldquo;&rdquo;&lsquo;&rsquo;"
       "&copy;&reg;&times;&yen;",
       "»«›‹·…—–“”‘’©®×¥"},
      // A reference naming no character is text.
      {"zero", "&#0;", "&#0;"},
      {"surrogate", "&#55357;&#xDE00;", "&#55357;&#xDE00;"},
      {"past the last code point", "&#1114112;&#x110000;", "&#1114112;&#x110000;"},
      {"far too long", "&#99999999999999999999999;", "&#99999999999999999999999;"},
      {"no digits", "&#;&#x;", "&#;&#x;"},
      {"no semicolon", "&#128512 &amp x", "&#128512 &amp x"},
      {"not a digit", "&#12a;&#xG1;&#-1;", "&#12a;&#xG1;&#-1;"},
      {"unknown name", "&bogus;&AmP;", "&bogus;&AmP;"},
      {"lone ampersands", "& &&amp;&", "& &&&"},
      {"ends in an ampersand", Gbk("中") + "&", "中&"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageTextToUtf8(c.page), c.shown) << c.name;
}

// What Discuz X3.5 wrote, as captured: the GBK forum's titles show as their authors typed them.
TEST(ReadCharacterReference, ReadsWhatPageTextToUtf8Reads) {
  const struct {
    std::string_view text;
    char32_t codePoint;
    size_t length;
  } cases[] = {
      {"&amp;rest", U'&', 5},
      {"&#38;", U'&', 5},
      {"&#x1F600;", U'\U0001F600', 9},
      {"&#X6a;", U'j', 6},
      {"&nbsp;&amp;", U'\u00A0', 6},
      {"&#0000106;", U'j', 10},
      {"&amp", 0, 0},
      {"&#106", 0, 0},
      {"&bogus;", 0, 0},
      {"&#0;", 0, 0},
      {"&#xD800;", 0, 0},
      {"&#x110000;", 0, 0},
      {"&#99999999999999999999;", 0, 0},
      {"&#;", 0, 0},
      {"amp;", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const CharacterReference reference = ReadCharacterReference(c.text);
    EXPECT_EQ(reference.length, c.length) << c.text;
    EXPECT_EQ(reference.codePoint, c.codePoint) << c.text;
  }
}

TEST(PageTextToUtf8, CapturedDiscuzTitles) {
  const Text page = test::ReadFixture("forumdisplay_inajax_gbk.html");
  const Text open = "class=\"s xst\">";
  std::vector<std::string> shown;
  for (size_t at = page.find(open); at != Text::npos; at = page.find(open, at + 1)) {
    const size_t start = at + open.size();
    shown.push_back(PageTextToUtf8(page.substr(start, page.find("</a>", start) - start)));
  }
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown[3], R"(Q&A: "double" & 'single' quotes, <b>tags</b> & 中文 混排)");
  EXPECT_EQ(shown[15], "Tips & tricks for faster builds");
  EXPECT_EQ(shown[14], "中文标题测试：特殊符号《》【】“”");
  for (const std::string& title : shown) EXPECT_EQ(title.find("&amp;"), std::string::npos);
}

}  // namespace
}  // namespace qw
