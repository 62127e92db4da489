// What the lists of posts ask the post store beyond its shown rows: one project's posts, a
// search of the titles, and the unread posts of each project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/post_database.h"
#include "store/post_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

Post Numbered(const char* project, int n, const Text& title) {
  return {.project = project,
          .site = "site",
          .title = title,
          .address = "http://h/t?tid=" + std::to_string(n)};
}

std::vector<Text> Addresses(const std::vector<Post>& posts) {
  std::vector<Text> addresses;
  for (const Post& p : posts) addresses.push_back(p.address);
  return addresses;
}

TEST(TitleSearch, FindsEveryWordAsTheTitleIsShown) {
  const struct {
    const char* titleUtf8;
    const char* wordsUtf8;
    bool found;
  } cases[] = {
      {"出售 显卡 RTX", "出售", true},
      {"出售 显卡 RTX", "rtx", true},         // ASCII letters in either case
      {"出售 显卡 RTX", "显卡 出售", true},   // every word, in any order
      {"出售 显卡 RTX", "显卡　rtx", true},   // split at an ideographic space too
      {"出售 显卡 RTX", "求购 显卡", false},  // one word missing
      {"Q&amp;A 时间", "Q&A", true},          // as a browser shows the title
      {"Q&amp;A 时间", "amp", false},
      {"表情 &#128512;", "😀", true},  // a reference the box gives back as one
      {"丄", "A", false},             // 0x81 0x41: "A" is no character of it
      {"anything", "  ", true},       // no words: every title
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.titleUtf8) + " / " + c.wordsUtf8);
    // The search box gives characters GBK lacks as references, as the window reads it.
    Text words = Gbk(c.wordsUtf8);
    if (std::string(c.wordsUtf8) == "😀") words = "&#128512;";
    EXPECT_EQ(TitleSearch(words).Matches(Gbk(c.titleUtf8)), c.found);
  }
  EXPECT_TRUE(TitleSearch(" \t").Empty());
  EXPECT_FALSE(TitleSearch("a").Empty());
}

// 400 posts in turns of two projects, "sale" in the titles of the oldest of p and of every
// tenth: PostList shows the newest 300 of both, the queries look through all of them.
class PostSearchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      ASSERT_EQ(store_.Open(dir_.path() / "posts.db"), "");
    }
    for (int n = 0; n < 400; ++n) {
      const Text title = (n % 10 == 0 || n == 1) ? "Sale " + std::to_string(n) : "item";
      store_.Add({Numbered(n % 2 ? "p" : "q", n, title)});
    }
    store_.Trim();
  }
  test::TempDir dir_;
  PostStore store_;
};

TEST_P(PostSearchTest, AProjectAndAWordAreLookedForAmongEveryPostKept) {
  ASSERT_EQ(store_.ShownCount(), kMaxPostRows);
  // One project: its own newest, older ones than PostList shows when there is a database.
  const std::vector<Post> ofP = store_.Find({.project = "p"});
  ASSERT_EQ(ofP.size(), GetParam() ? 200u : 150u);
  EXPECT_EQ(ofP.front().address, "http://h/t?tid=399");
  EXPECT_EQ(ofP.back().address, GetParam() ? "http://h/t?tid=1" : "http://h/t?tid=101");
  for (const Post& post : ofP) EXPECT_EQ(post.project, "p");

  // A word, newest first, every project.
  const std::vector<Post> sales = store_.Find({.words = "SALE"});
  ASSERT_EQ(sales.size(), GetParam() ? 41u : 30u);
  EXPECT_EQ(sales.front().address, "http://h/t?tid=390");
  EXPECT_EQ(sales.back().address, GetParam() ? "http://h/t?tid=0" : "http://h/t?tid=100");
  // Both: only p's post 1, 300 rows below the top, when the database keeps it.
  EXPECT_EQ(Addresses(store_.Find({.project = "p", .words = "sale"})),
            GetParam() ? std::vector<Text>{"http://h/t?tid=1"} : std::vector<Text>{});
  // At most as many as asked for.
  EXPECT_EQ(store_.Find({.words = "item"}, 5).size(), 5u);
  EXPECT_EQ(store_.Find({.words = "nothing"}).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDatabase, PostSearchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Database" : "Memory"; });

TEST(PostSearch, AQueryFindsPostsOfEveryAgeAmongManyWithoutAWrongOne) {
  test::TempDir dir;
  auto db = PostDatabase::Open(dir.path() / "posts.db", nullptr);
  ASSERT_NE(db, nullptr);
  std::vector<Post> posts;
  for (int n = 0; n < 2000; ++n)
    posts.push_back(Numbered(n % 3 ? "p" : "q", n, n == 7 ? Gbk("求购 旧书") : Gbk("出售 丄")));
  ASSERT_TRUE(db->Add(posts, nullptr));
  EXPECT_EQ(Addresses(db->Find("", Gbk("求购"), 300)), std::vector<Text>{"http://h/t?tid=7"});
  EXPECT_EQ(db->Find("q", Gbk("求购"), 300).size(), 0u);
  EXPECT_EQ(db->Find("p", Gbk("出售"), 300).size(), 300u);
  EXPECT_EQ(db->Find("", "A", 300).size(), 0u);  // the second byte of 丄 is no "A"
}

// Each project's unread posts: counted from the database at the start, kept up to date by
// every mark from then on, whether the post is shown or not.
TEST(PostSearch, EachProjectsUnreadPostsAreCountedAndFollowEveryMark) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  {
    PostStore store;
    ASSERT_EQ(store.Open(file), "");
    for (int n = 0; n < 320; ++n) store.Add({Numbered("p", n, "t")});
    store.Add({Numbered("q", 1000, "t"), Numbered("q", 1001, "t")});
    store.Record({Numbered("r", 2000, "t")});  // a first check's posts are read
    store.Trim();
    EXPECT_EQ(store.UnreadCount("p"), 320);
    EXPECT_EQ(store.UnreadCount("q"), 2);
    EXPECT_EQ(store.UnreadCount("r"), 0);
    EXPECT_EQ(store.UnreadCount("none"), 0);
    // A post PostList no longer shows, found by a query, marked read, then unread again.
    const std::vector<Post> oldest = store.Find({.project = "p"}, 320);
    ASSERT_EQ(oldest.size(), 320u);
    store.SetRead(oldest.back(), true);
    EXPECT_EQ(store.UnreadCount("p"), 319);
    EXPECT_EQ(store.UnreadCount(), 321);
    Post read = oldest.back();
    read.read = true;
    store.SetRead(read, false);
    EXPECT_EQ(store.UnreadCount("p"), 320);
    store.SetRead(oldest[318], true);
    store.MarkRead(0);  // q's newest
    EXPECT_EQ(store.UnreadCount("p"), 319);
    EXPECT_EQ(store.UnreadCount("q"), 1);
    EXPECT_EQ(store.UnreadCount(), 320);
  }
  PostStore store;
  ASSERT_EQ(store.Open(file), "");
  EXPECT_EQ(store.UnreadCount("p"), 319);
  EXPECT_EQ(store.UnreadCount("q"), 1);
  store.MarkAllRead();
  EXPECT_EQ(store.UnreadCount("p"), 0);
  EXPECT_EQ(store.UnreadCount("q"), 0);
}

}  // namespace
}  // namespace qw
