#include "feed/feed_documents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "text/codepage.h"

namespace qw {
namespace {

constexpr const char* kBase = "http://127.0.0.1:8765/0123abcd/";

Post MakePost(const Text& project, int tid, const char* titleUtf8, const char* authorUtf8 = "") {
  Post post;
  post.project = project;
  post.site = Gbk(project == "aaaa" ? "甲论坛" : "乙论坛");
  post.title = Gbk(titleUtf8);
  post.address = "http://bbs.example.com/forum.php?mod=viewthread&tid=" + std::to_string(tid);
  post.author = Gbk(authorUtf8);
  post.posted = 1796000000 + tid;
  return post;
}

class FeedDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Project a;
    a.id = "aaaa";
    a.siteName = Gbk("甲论坛");
    a.url = "http://bbs.example.com/forum.php?mod=forumdisplay&fid=2";
    Project b = a;
    b.id = "bbbb";
    b.siteName = Gbk("乙论坛");
    projects_.ReplaceAll({a, b});
  }
  std::string Document(const std::string& name) {
    auto document = MakeFeedDocument(name, projects_, posts_, kBase);
    return document ? document->body : std::string("(none)");
  }

  ProjectStore projects_;
  PostStore posts_;
};

TEST_F(FeedDocumentsTest, EachProjectHasItsFeedAndAllHaveOne) {
  posts_.Record({MakePost("aaaa", 1, "第一次检查时就有的帖子")}, 1796000000);
  posts_.Add({MakePost("aaaa", 2, "甲的新帖 Q&amp;A", "张三")}, 1796000100);
  posts_.Add({MakePost("bbbb", 3, "乙的新帖")}, 1796000200);

  const auto all = nlohmann::json::parse(Document("all.json"));
  ASSERT_EQ(all.at("items").size(), 2u) << all.dump(2);
  EXPECT_EQ(all.at("items").at(0).at("title"), "乙的新帖");
  EXPECT_EQ(all.at("items").at(1).at("title"), "甲的新帖 Q&A");  // as a browser shows it
  EXPECT_EQ(all.at("items").at(1).at("authors").at(0).at("name"), "张三");
  // A row without an author names the site.
  EXPECT_EQ(all.at("items").at(0).at("authors").at(0).at("name"), "乙论坛");
  EXPECT_EQ(all.at("items").at(1).at("date_published"), "2026-11-30T00:53:22Z");
  EXPECT_EQ(all.at("feed_url"), std::string(kBase) + "all.json");

  const std::string atom = Document("aaaa.atom");
  EXPECT_NE(atom.find("甲的新帖 Q&amp;A"), std::string::npos) << atom;
  EXPECT_EQ(atom.find("乙的新帖"), std::string::npos);
  EXPECT_EQ(atom.find("第一次检查时就有的帖子"), std::string::npos);
  EXPECT_NE(atom.find("<updated>2026-11-30T00:55:00Z</updated>"), std::string::npos) << atom;
  EXPECT_NE(atom.find("<id>tag:quillwatch,2026:aaaa/http://bbs.example.com/"
                      "forum.php?mod=viewthread&amp;tid=2</id>"),
            std::string::npos)
      << atom;

  for (const char* missing : {"cccc.atom", "aaaa.xml", "aaaa", ".atom", "all.opml", ""})
    EXPECT_EQ(Document(missing), "(none)") << missing;
  EXPECT_EQ(Document(".json"), "(none)");
}

// A post's first post is its entry's content, as HTML; a post without one has none (the
// JSON Feed's item stands on its title).
TEST_F(FeedDocumentsTest, AFirstPostIsTheEntrysContent) {
  posts_.Add({MakePost("aaaa", 1, "没有正文"), MakePost("aaaa", 2, "有正文")}, 1796000100);
  ASSERT_TRUE(
      posts_.SetFirstPost("aaaa", MakePost("aaaa", 2, "").address,
                          "<p>正文 &amp; <a href=\"http://x.example/?a=1&amp;b=2\">链接</a></p>"));
  const auto feed = nlohmann::json::parse(Document("aaaa.json"));
  ASSERT_EQ(feed.at("items").size(), 2u);
  EXPECT_EQ(feed.at("items").at(1).at("content_html"),
            "<p>正文 &amp; <a href=\"http://x.example/?a=1&amp;b=2\">链接</a></p>");
  EXPECT_FALSE(feed.at("items").at(0).contains("content_html"));
  const std::string atom = Document("all.atom");
  EXPECT_NE(atom.find("<content type=\"html\">&lt;p&gt;正文 &amp;amp; &lt;a "
                      "href=&quot;http://x.example/?a=1&amp;amp;b=2&quot;&gt;链接&lt;/a&gt;"
                      "&lt;/p&gt;</content>"),
            std::string::npos)
      << atom;
  const size_t without = atom.find("没有正文");
  EXPECT_GT(atom.find("<content", without), atom.find("</entry>", without));
}

TEST_F(FeedDocumentsTest, AFeedHoldsTheNewestHundred) {
  for (int tid = 1; tid <= 120; ++tid)
    posts_.Add({MakePost("aaaa", tid, ("帖子 " + std::to_string(tid)).c_str())}, 1796000000 + tid);
  const auto feed = nlohmann::json::parse(Document("aaaa.json"));
  ASSERT_EQ(feed.at("items").size(), static_cast<size_t>(kFeedEntries));
  EXPECT_EQ(feed.at("items").at(0).at("title"), "帖子 120");
  EXPECT_EQ(feed.at("items").at(99).at("title"), "帖子 21");
}

TEST_F(FeedDocumentsTest, TheOpmlListsEveryFeed) {
  const std::string opml = Document("feeds.opml");
  EXPECT_NE(opml.find("xmlUrl=\"http://127.0.0.1:8765/0123abcd/all.atom\""), std::string::npos);
  EXPECT_NE(opml.find("text=\"甲论坛\""), std::string::npos) << opml;
  EXPECT_NE(opml.find("xmlUrl=\"http://127.0.0.1:8765/0123abcd/bbbb.atom\""), std::string::npos);
  EXPECT_NE(opml.find("htmlUrl=\"http://bbs.example.com/forum.php?mod=forumdisplay&amp;fid=2\""),
            std::string::npos);
}

}  // namespace
}  // namespace qw
