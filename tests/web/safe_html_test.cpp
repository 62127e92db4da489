#include "web/safe_html.h"

#include <gtest/gtest.h>

#include <string>

#include "support/html_check.h"

namespace qw {
namespace {

constexpr const char* kBase = "http://bbs.example.cn/forum.php?mod=viewthread&tid=7";

std::string Safe(std::string_view html) { return SafeHtml(html, {.base = kBase}); }

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// Markup a post may hold to run, load, restyle or disguise something, each with what is left
// of it.
const Case kHostile[] = {
    {"script", "a<script>alert(1)</script>b", "ab"},
    {"script in capitals with attributes and a blank before its end",
     "<SCRIPT type=\"text/javascript\">document.write('<p>x</p>')</SCRIPT >ok", "ok"},
    {"script whose text holds the start of its end",
     "<script>var s = \"</scr\" + \"ipt>\";</script>z", "z"},
    {"script never closed", "x<script>alert(1)", "x"},
    {"style", "<style>p { color: red }</style><p>t</p>", "<p>t</p>"},
    {"style attribute", "<p style=\"background:url(javascript:alert(1))\">t</p>", "<p>t</p>"},
    {"event attributes", "<b onclick=\"alert(1)\" onmouseover='alert(2)' class=x>bold</b>",
     "<b>bold</b>"},
    {"picture with onerror", "<img src=\"http://img.example.com/a.png\" onerror=\"alert(1)\">",
     "<a href=\"http://img.example.com/a.png\">[图片]</a>"},
    {"picture without an address", "a<img onerror=alert(1) src=x:y>b", "ab"},
    {"picture from data", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">", ""},
    {"javascript link", "<a href=\"javascript:alert(1)\">x</a>", "x"},
    {"javascript link in mixed case", "<a href=\"JaVaScRiPt:alert(1)\">x</a>", "x"},
    {"javascript link unquoted", "<a href=javascript:alert(1)>x</a>", "x"},
    {"javascript by a decimal reference", "<a href=\"&#106;avascript:alert(1)\">x</a>", "x"},
    {"javascript by a hexadecimal reference to a tab",
     "<a href=\"jav&#x09;ascript:alert(1)\">x</a>", "x"},
    {"javascript broken by a line feed", "<a href=\"java\nscript:alert(1)\">x</a>", "x"},
    {"javascript behind blanks and a control character",
     std::string("<a href=\" \x01\tjavascript:alert(1)\">x</a>"), "x"},
    {"javascript with a named colon reads as a path", "<a href=\"javascript&colon;alert(1)\">x</a>",
     "<a href=\"http://bbs.example.cn/javascript&amp;colon;alert(1)\">x</a>"},
    {"data link", "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>",
     "x"},
    {"vbscript link", "<a href=\"VBScript:MsgBox(1)\">x</a>", "x"},
    {"scheme-relative link with backslashes", "<a href=\"http:\\\\evil.example\">x</a>", "x"},
    {"quote in an address", "<a href='http://a.example/\"onmouseover=\"alert(1)'>x</a>",
     "<a href=\"http://a.example/&quot;onmouseover=&quot;alert(1)\">x</a>"},
    {"markup in an address by references",
     "<a href=\"http://a.example/&quot;&gt;&lt;script&gt;\">x</a>",
     "<a href=\"http://a.example/&quot;&gt;&lt;script&gt;\">x</a>"},
    {"iframe, object and svg",
     "<iframe src=\"http://evil.example/\"><b>x</b></iframe>"
     "<object data=\"x.swf\"><param name=a value=b><b>y</b></object>"
     "<svg><script>alert(1)</script><text>z</text></svg>ok",
     "ok"},
    {"form and its fields",
     "<form action=\"http://e.example/\"><input value=\"x\"><button>b</button></form>ok", "ok"},
    {"textarea holding tags", "<textarea><b>x</b></textarea>y", "y"},
    {"noscript and plaintext", "<noscript><p>x</p></noscript>y<plaintext><b>z</b>", "y"},
    {"unclosed tags", "<b><i>x", "<b><i>x</i></b>"},
    {"misnested tags", "<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
    {"end tags without a start", "</b>x</p></a>", "x"},
    {"a link in a link", "<a href=\"http://a.example/\">1<a href=\"http://b.example/\">2</a>3</a>",
     "<a href=\"http://a.example/\">1</a><a href=\"http://b.example/\">2</a>3"},
    {"a picture in a link",
     "<a href=\"http://a.example/\"><img src=\"http://a.example/i.png\"></a>",
     "<a href=\"http://a.example/\">[图片]</a>"},
    {"nested lists", "<ul><li>a<li>b<ol><li>c</ol></ul>",
     "<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul>"},
    {"paragraphs end where blocks begin", "<p>a<p>b<blockquote>c</blockquote>",
     "<p>a</p><p>b</p><blockquote>c</blockquote>"},
    {"comment hiding a script", "a<!-- <script>alert(1)</script> -->b", "ab"},
    {"comment never closed", "a<!-- <b>x</b>", "a"},
    {"conditional comment", "<!--[if IE]><script>alert(1)</script><![endif]-->ok", "ok"},
    {"CDATA", "a<![CDATA[<script>alert(1)</script>]]>b", "ab"},
    {"declaration and processing instruction", "<!DOCTYPE html><?php echo 1; ?>ok", "ok"},
    {"a tag cut off by the end", "x<a href=\"http://a.example/", "x"},
    {"a lone angle bracket", "1 < 2 > 0 <3", "1 &lt; 2 &gt; 0 &lt;3"},
    {"a blank after the angle bracket", "< script>alert(1)</script>", "&lt; script&gt;alert(1)"},
    {"a tag in a tag name", "<scr<script>ipt>alert(1)</script>", "ipt&gt;alert(1)"},
    {"a slash for a blank", "<p/onmouseover=alert(1)>x", "<p>x</p>"},
    {"references", "&amp; &lt;b&gt; &quot;&#39;&nbsp;&#128512; &bogus; &#0; &#x110000; & x",
     "&amp; &lt;b&gt; &quot;&#39;\u00a0\U0001F600 &amp;bogus; &amp;#0; &amp;#x110000; &amp; x"},
    {"invalid bytes",
     std::string("a\xFF\xC0\x80"
                 "b\xE4\xB8"),
     "a\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD"},
    {"control characters",
     std::string("a\0b\x07"
                 "c\x7F\u0085d\r\ne",
                 12),
     "abcd\ne"},
    {"reordering marks", "abc\u202Egnp.exe\u2066x\u2069 y\u200F", "abcgnp.exex y"},
    {"reordering marks by references", "a&#x202E;b&#8207;c", "abc"},
    {"line breaks in any spelling", "a<br>b<br/>c<BR />d</br>e", "a<br>b<br>c<br>d<br>e"},
    {"blocks left out end lines", "<div>a</div><div><h1>b</h1></div>c<hr>d", "a<br>b<br>c<br>d"},
    {"attributes of kept elements",
     "<A HREF=\"HTTP://A.EXAMPLE/\" TARGET=_blank REL=x>x</A>"
     "<pre class=\"code\">  a\n  b</pre>",
     "<a href=\"HTTP://A.EXAMPLE/\">x</a><pre>  a\n  b</pre>"},
};

TEST(SafeHtml, LeavesNothingOfHostileMarkupButTextAndKeptElements) {
  for (const Case& c : kHostile) {
    const std::string out = Safe(c.in);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(test::WhyNotSafeHtml(out), "") << c.name << ": " << out;
    EXPECT_EQ(Safe(out), out) << c.name;  // what it gives it keeps as it is
  }
}

TEST(SafeHtml, LinksAreMadeAbsoluteAgainstThePage) {
  const Case cases[] = {
      {"relative", "<a href=\"forum.php?mod=viewthread&amp;tid=2\">t</a>",
       "<a href=\"http://bbs.example.cn/forum.php?mod=viewthread&amp;tid=2\">t</a>"},
      {"from the root", "<a href=\" /home.php?uid=3 \">u</a>",
       "<a href=\"http://bbs.example.cn/home.php?uid=3\">u</a>"},
      {"scheme-relative", "<a href=\"//cdn.example.com/x.png\">p</a>",
       "<a href=\"http://cdn.example.com/x.png\">p</a>"},
      {"a picture", "<img src=\"data/attachment/a b.jpg\">",
       "<a href=\"http://bbs.example.cn/data/attachment/a b.jpg\">[图片]</a>"},
      {"https kept", "<a href=\"https://例子.cn/路径?q=1&amp;r=2\">链接</a>",
       "<a href=\"https://例子.cn/路径?q=1&amp;r=2\">链接</a>"},
      {"another scheme", "<a href=\"ftp://files.example.com/\">f</a>", "f"},
      {"an empty address", "<a href=\"\">e</a><a>n</a>", "en"},
  };
  for (const Case& c : cases) {
    const std::string out = Safe(c.in);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(test::WhyNotSafeHtml(out), "") << c.name << ": " << out;
  }
  // Without a page to read it against, a relative address leads nowhere.
  EXPECT_EQ(SafeHtml("<a href=\"x.html\">x</a>", {}), "x");
}

TEST(SafeHtml, ElementsNamedByTheCallerAreLeftOutWithWhatTheyHold) {
  SafeHtmlOptions options{.base = kBase, .leftOut = [](const HtmlTag& tag) {
                            return tag.HasClass("noise") || !tag.Attribute("data-x").empty();
                          }};
  EXPECT_EQ(SafeHtml("a<div class=\"x noise\">b<div>c</div>d</div>e<span class=noisy>f</span>"
                     "<i data-x=1>g<i>h</i>i</i>j<img class=noise src=\"k.png\">l<br class=noise>m",
                     options),
            "aefjlm");
}

// Nesting past what any post needs opens no more elements, and every one is closed.
TEST(SafeHtml, DeepNestingStaysBalanced) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<blockquote><b>";
  deep += "x";
  const std::string out = Safe(deep);
  EXPECT_EQ(test::WhyNotSafeHtml(out), "") << out.substr(0, 200);
  EXPECT_NE(out.find('x'), std::string::npos);
  EXPECT_EQ(out.size(), 32 * std::string("<blockquote><b></b></blockquote>").size() + 1);
}

TEST(HtmlTag, ReadsAttributesAndClassWords) {
  const HtmlTag tag{"td", {{"class", "t_f  first"}, {"id", "postmessage_1"}, {"id", "second"}}};
  EXPECT_EQ(tag.Attribute("id"), "postmessage_1");
  EXPECT_EQ(tag.Attribute("style"), "");
  EXPECT_TRUE(tag.HasClass("t_f"));
  EXPECT_TRUE(tag.HasClass("first"));
  EXPECT_FALSE(tag.HasClass("t"));
  EXPECT_FALSE(tag.HasClass("irst"));
}

}  // namespace
}  // namespace qw
