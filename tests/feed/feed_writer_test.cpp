#include "feed/feed_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qw {
namespace {

struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(FeedText, KeepsTextAndMakesTheRestInert) {
  const TextCase cases[] = {
      {"chinese and ascii", "新帖 Q&A <b>", "新帖 Q&A <b>"},
      {"tab and newline kept", "a\tb\nc", "a\tb\nc"},
      {"controls dropped",
       std::string("a\x01\x08\x1b"
                   "b\x7f",
                   6),
       "ab"},
      {"nul dropped", std::string("a\0b", 3), "ab"},
      {"C1 control dropped",
       "a\xC2\x85"
       "b",
       "ab"},
      {"right-to-left override dropped",
       "abc\xE2\x80\xAE"
       "gpj.exe",
       "abcgpj.exe"},
      {"isolates and marks dropped", "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F", "x"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"cut-off character at the end", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"noncharacter FFFE", "\xEF\xBF\xBE", ""},
      {"emoji kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"GBK bytes are not UTF-8", "\xD0\xC2\xCC\xFB",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(FeedText(c.in), c.out) << c.name;
}

TEST(FeedTime, IsRfc3339InUtc) {
  EXPECT_EQ(FeedTime(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FeedTime(1796000000), "2026-11-30T00:53:20Z");
}

TEST(EntryId, IsATagUriOfTheProjectAndTheThread) {
  EXPECT_EQ(EntryId("0123456789abcdef", "http://bbs.example.com/forum.php?mod=viewthread&tid=35"),
            "tag:quillwatch,2026:0123456789abcdef/http://bbs.example.com/"
            "forum.php?mod=viewthread&tid=35");
  // Blanks, quotes, markup and bytes beyond ASCII are percent-encoded.
  EXPECT_EQ(EntryId("p", "http://h/a b\"<#\xE4"),
            "tag:quillwatch,2026:p/http://h/a%20b%22%3C%23%E4");
  EXPECT_NE(EntryId("p", "http://h/1"), EntryId("q", "http://h/1"));
}

Feed SampleFeed() {
  Feed feed;
  feed.id = "tag:quillwatch,2026:feed/all";
  feed.title = "Quillwatch：全部项目";
  feed.selfLink = "http://127.0.0.1:8765/t/feed.atom";
  feed.updated = 1796000000;
  FeedEntry first;
  first.id = EntryId("p1", "http://h/t?tid=2");
  first.title = "新帖 <script>alert(1)</script> & \"quotes\"";
  first.link = "http://h/t?tid=2&extra=1";
  first.updated = 1796000000;
  first.published = 1795999000;
  first.author = "admin";
  first.category = "测试论坛";
  FeedEntry second;
  second.id = EntryId("p1", "http://h/t?tid=1");
  second.title = "旧帖";
  second.link = "http://h/t?tid=1";
  second.updated = 1795990000;
  second.author = "测试论坛";
  second.category = "测试论坛";
  second.contentHtml = "<p>正文 &amp; 图</p>";
  feed.entries = {first, second};
  return feed;
}

TEST(WriteAtom, EscapesEveryTextAndKeepsTheEntriesInOrder) {
  const std::string atom = WriteAtom(SampleFeed());
  EXPECT_EQ(atom.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
                       "xmlns=\"http://www.w3.org/2005/Atom\">",
                       0),
            0u);
  EXPECT_NE(atom.find("<title type=\"text\">新帖 &lt;script&gt;alert(1)&lt;/script&gt; &amp; "
                      "&quot;quotes&quot;</title>"),
            std::string::npos);
  EXPECT_EQ(atom.find("<script"), std::string::npos);
  EXPECT_NE(atom.find("href=\"http://h/t?tid=2&amp;extra=1\""), std::string::npos);
  EXPECT_NE(atom.find("<published>2026-11-30T00:36:40Z</published>"), std::string::npos);
  EXPECT_NE(atom.find("<content type=\"html\">&lt;p&gt;正文 &amp;amp; 图&lt;/p&gt;</content>"),
            std::string::npos);
  EXPECT_LT(atom.find("tid=2"), atom.find("tid=1"));
  // An entry without a posting time has none, rather than a made-up one.
  EXPECT_EQ(atom.find("<published>", atom.find("tid=1")), std::string::npos);
}

TEST(WriteJsonFeed, HasTheFieldsJsonFeedRequires) {
  const auto json = nlohmann::json::parse(WriteJsonFeed(SampleFeed()));
  EXPECT_EQ(json.at("version"), "https://jsonfeed.org/version/1.1");
  EXPECT_EQ(json.at("title"), "Quillwatch：全部项目");
  EXPECT_EQ(json.at("feed_url"), "http://127.0.0.1:8765/t/feed.atom");
  ASSERT_EQ(json.at("items").size(), 2u);
  for (const auto& item : json.at("items")) {
    EXPECT_TRUE(item.at("id").is_string());
    EXPECT_FALSE(item.at("id").get<std::string>().empty());
    EXPECT_TRUE(item.contains("content_text") != item.contains("content_html")) << item.dump();
    EXPECT_TRUE(item.at("authors").at(0).at("name").is_string());
  }
  const auto& first = json.at("items").at(0);
  EXPECT_EQ(first.at("title"), "新帖 <script>alert(1)</script> & \"quotes\"");
  EXPECT_EQ(first.at("date_published"), "2026-11-30T00:36:40Z");
  EXPECT_EQ(first.at("tags"), nlohmann::json::array({"测试论坛"}));
  EXPECT_EQ(json.at("items").at(1).at("content_html"), "<p>正文 &amp; 图</p>");
}

TEST(WriteJsonFeed, InvalidBytesNeverBreakTheDocument) {
  Feed feed = SampleFeed();
  feed.entries[0].title = "\xD0\xC2\xCC\xFB\xE2\x80\xAE";
  feed.entries[0].author = std::string("\0\xFF", 2);
  const auto json = nlohmann::json::parse(WriteJsonFeed(feed));
  EXPECT_EQ(json.at("items").at(0).at("title"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(json.at("items").at(0).at("authors").at(0).at("name"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qw
