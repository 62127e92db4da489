#include "store/post_store.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/full_disk.h"
#endif
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

Post At(const std::string& project, const std::string& address) {
  return {.project = project, .site = "site", .title = "t " + address, .address = address};
}

std::vector<Text> Addresses(const PostStore& store) {
  std::vector<Text> addresses;
  for (const Post& p : store.Shown()) addresses.push_back(p.address);
  return addresses;
}

TEST(PostStore, AnOutcomeGoesOnTopTrimDropsTheOldestAndEveryPostStaysKnown) {
  PostStore store;
  EXPECT_EQ(store.Add({At("p", "a")}), "");
  EXPECT_EQ(store.Add({At("p", "b"), At("p", "c")}), "");
  EXPECT_EQ(Addresses(store), (std::vector<Text>{"b", "c", "a"}));
  EXPECT_EQ(store.Trim(1), 2);
  EXPECT_EQ(store.Trim(1), 0);
  EXPECT_EQ(Addresses(store), (std::vector<Text>{"b"}));
  EXPECT_TRUE(store.Known("p", "a"));  // trimmed, still known
  EXPECT_TRUE(store.Known("p", "c"));
}

// In memory, and kept in a database with the post seen on its project's list (which a check
// then knows without asking the database).
TEST(PostStore, APostIsKnownOnlyForExactlyItsProjectAndAddress) {
  test::TempDir dir;
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept and seen" : "in memory");
    PostStore store;
    if (kept) {
      ASSERT_EQ(store.Open(dir.path() / "posts.db"), "");
    }
    store.Add({At("http://h/list", "http://h/t.php?tid=12")});
    if (kept) store.MarkSeen("http://h/list", {"http://h/t.php?tid=12"}, 1'800'000'000);
    EXPECT_TRUE(store.Known("http://h/list", "http://h/t.php?tid=12"));
    const std::pair<const char*, const char*> others[] = {
        {"http://h/list", "http://h/t.php?tid=1"},    // a prefix of the known address
        {"http://h/list", "http://h/t.php?tid=123"},  // the known address is a prefix of it
        {"http://h/other", "http://h/t.php?tid=12"},  // another project
        {"http://h/lis", "thttp://h/t.php?tid=12"},   // the same bytes split elsewhere
        {"", ""},
    };
    for (const auto& [project, address] : others)
      EXPECT_FALSE(store.Known(project, address)) << project << " " << address;
  }
}

// A project's first check: its threads known from then on, in memory and in the database
// alike, none of them listed or unread.
TEST(PostStore, RecordedPostsAreKnownNeitherShownNorUnread) {
  test::TempDir dir;
  for (const bool withDatabase : {false, true}) {
    SCOPED_TRACE(withDatabase);
    PostStore store;
    if (withDatabase) {
      ASSERT_EQ(store.Open(dir.path() / "posts.db"), "");
    }
    EXPECT_FALSE(store.KnowsProject("p"));
    EXPECT_EQ(store.Record({At("p", "a"), At("p", "b")}), "");
    EXPECT_TRUE(store.KnowsProject("p"));
    EXPECT_FALSE(store.KnowsProject("q"));
    EXPECT_TRUE(store.Known("p", "a"));
    EXPECT_TRUE(store.Known("p", "b"));
    EXPECT_EQ(store.ShownCount(), 0);
    EXPECT_EQ(store.UnreadCount(), 0);
  }
  PostStore reopened;
  ASSERT_EQ(reopened.Open(dir.path() / "posts.db"), "");
  EXPECT_TRUE(reopened.KnowsProject("p"));
  EXPECT_TRUE(reopened.Known("p", "b"));
  EXPECT_EQ(reopened.ShownCount(), 0);
  EXPECT_EQ(reopened.UnreadCount(), 0);
}

TEST(PostStore, KeptPostsComeBackAfterARestartNewestFirstAndStayKnown) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  {
    PostStore store;
    ASSERT_EQ(store.Open(file), "");
    for (int i = 0; i < 310; i += 2) {
      Post newer = At("p", std::to_string(i + 1)), older = At("p", std::to_string(i));
      newer.time = "12-12 21:01:05";
      EXPECT_EQ(store.Add({newer, older}), "");
    }
  }
  PostStore store;
  ASSERT_EQ(store.Open(file), "");
  ASSERT_EQ(store.ShownCount(), kMaxPostRows);
  EXPECT_EQ(store.Shown()[0].address, "309");
  EXPECT_EQ(store.Shown()[0].time, "12-12 21:01:05");
  EXPECT_EQ(store.Shown()[0].title, "t 309");
  EXPECT_EQ(store.Shown()[1].address, "308");
  EXPECT_EQ(store.Shown()[299].address, "10");
  EXPECT_TRUE(store.Known("p", "0"));  // no longer shown, still known
  EXPECT_FALSE(store.Known("q", "0"));
  PostStore fresh;
  EXPECT_FALSE(fresh.Known("p", "0"));
}

TEST(PostStore, ADatabaseInUseLeavesTheStoreInMemoryAndSaysSo) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  PostStore first;
  ASSERT_EQ(first.Open(file), "");
  PostStore second;
  const std::string problem = second.Open(file);
  EXPECT_NE(problem.find("另一个程序"), std::string::npos) << problem;
  EXPECT_EQ(second.Add({At("p", "a")}), "");
  EXPECT_TRUE(second.Known("p", "a"));
  EXPECT_FALSE(first.Known("p", "a"));
}

TEST(PostStore, ADamagedDatabaseIsSetAsideAndAFreshOneUsed) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  test::WriteBytes(file, std::string(8192, 'x'));
  {
    PostStore store;
    const std::string problem = store.Open(file);
    EXPECT_NE(problem.find("已损坏"), std::string::npos) << problem;
    EXPECT_EQ(store.ShownCount(), 0);
    EXPECT_EQ(store.Add({At("p", "a")}), "");
  }
  int setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind("posts.db.damaged-", 0) == 0) {
      ++setAside;
      EXPECT_EQ(test::ReadBytes(entry.path()), std::string(8192, 'x'));
    }
  EXPECT_EQ(setAside, 1);
  // The fresh file kept what was found meanwhile.
  PostStore reopened;
  ASSERT_EQ(reopened.Open(file), "");
  EXPECT_TRUE(reopened.Known("p", "a"));
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(PostStore, ReadMarksAndTheUnreadCountSurviveARestart) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  {
    PostStore store;
    ASSERT_EQ(store.Open(file), "");
    store.Add({At("p", "a"), At("p", "b"), At("p", "c")});
    EXPECT_EQ(store.UnreadCount(), 3);
    EXPECT_TRUE(store.MarkRead(1));
    EXPECT_TRUE(store.MarkRead(1));  // once only
    EXPECT_FALSE(store.MarkRead(3));
    EXPECT_EQ(store.UnreadCount(), 2);
    store.Trim(1);  // unread posts that are no longer shown still count
    EXPECT_EQ(store.UnreadCount(), 2);
  }
  PostStore store;
  ASSERT_EQ(store.Open(file), "");
  EXPECT_EQ(store.UnreadCount(), 2);
  ASSERT_EQ(store.ShownCount(), 3);
  EXPECT_FALSE(store.Shown()[0].read);
  EXPECT_TRUE(store.Shown()[1].read);
  store.MarkAllRead();
  EXPECT_EQ(store.UnreadCount(), 0);
  EXPECT_TRUE(store.Shown()[0].read);
}

std::string Marks(const std::deque<Post>& posts) {
  std::string marks;
  for (const Post& p : posts) marks += p.address + (p.read ? "R" : "-") + (p.starred ? "S " : "- ");
  return marks;
}

struct StarredCounter : PostStore::Listener {
  void PostsAdded(const PostStore&, int) override {}
  void PostsTrimmed(const PostStore&) override {}
  void PostsReplaced(const PostStore&) override {}
  void PostChanged(const PostStore&, int) override {}
  void StarredChanged(const PostStore&) override { ++changes; }
  int changes = 0;
};

// With a database the stars survive a restart; without one they hold for the run.
TEST(PostStore, StarsKeepTheLatestFirstOutliveTrimsAndShareTheReadMark) {
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "database" : "memory");
    test::TempDir dir;
    const auto file = dir.path() / "posts.db";
    {
      PostStore store;
      if (persistent) {
        ASSERT_EQ(store.Open(file), "");
      }
      StarredCounter counter;
      store.AddListener(&counter);
      ASSERT_EQ(store.Add({At("p", "a"), At("p", "b"), At("p", "c")}), "");
      EXPECT_EQ(store.Star(2), "");
      EXPECT_EQ(store.Star(0), "");
      EXPECT_EQ(counter.changes, 2);
      EXPECT_EQ(store.Star(0), "");  // already starred
      EXPECT_EQ(store.Star(3), "");  // no such row
      EXPECT_EQ(counter.changes, 2);
      EXPECT_EQ(Marks(store.Starred()), "a-S c-S ");
      EXPECT_EQ(store.Trim(1), 2);
      EXPECT_EQ(Marks(store.Starred()), "a-S c-S ");  // trimmed from the list, still starred

      EXPECT_TRUE(store.MarkStarredRead(1));
      EXPECT_FALSE(store.MarkStarredRead(2));
      EXPECT_EQ(store.UnreadCount(), 2);
      EXPECT_TRUE(store.MarkRead(0));  // a: its starred copy is read too
      EXPECT_EQ(Marks(store.Starred()), "aRS cRS ");
      EXPECT_TRUE(store.MarkStarredRead(0));  // already read: counted once
      EXPECT_EQ(store.UnreadCount(), 1);

      EXPECT_EQ(store.Unstar(0), "");
      EXPECT_EQ(store.Unstar(5), "");
      EXPECT_EQ(Marks(store.Starred()), "cRS ");
      EXPECT_EQ(Marks(store.Shown()), "aR- ");  // still shown, without its star
      EXPECT_EQ(counter.changes, 5);
      store.RemoveListener(&counter);
    }
    if (!persistent) continue;
    PostStore reopened;
    ASSERT_EQ(reopened.Open(file), "");
    EXPECT_EQ(Marks(reopened.Starred()), "cRS ");
    EXPECT_EQ(Marks(reopened.Shown()), "aR- b-- cRS ");
    EXPECT_EQ(reopened.UnreadCount(), 1);
  }
}

std::vector<Text> NewestAddresses(const PostStore& store, std::string_view project, int limit) {
  std::vector<Text> addresses;
  for (const Post& p : store.Newest(project, limit)) addresses.push_back(p.address);
  return addresses;
}

// The feeds' read: a project's newest shown posts, or every project's, with who posted them
// and when; from the database whatever the list has trimmed, from the list without one.
TEST(PostStore, NewestGivesTheShownPostsOfAProjectOrOfAll) {
  test::TempDir dir;
  for (const bool withDatabase : {false, true}) {
    SCOPED_TRACE(withDatabase);
    PostStore store;
    if (withDatabase) {
      ASSERT_EQ(store.Open(dir.path() / "posts.db"), "");
    }
    Post c = At("p", "c");
    c.author = Gbk("张三");
    c.posted = 1796960861;
    ASSERT_EQ(store.Record({At("p", "r")}), "");
    ASSERT_EQ(store.Add({At("p", "a")}), "");
    ASSERT_EQ(store.Add({At("q", "b")}), "");
    ASSERT_EQ(store.Add({c}), "");
    EXPECT_EQ(NewestAddresses(store, "p", 10), (std::vector<Text>{"c", "a"}));
    EXPECT_EQ(NewestAddresses(store, "p", 1), std::vector<Text>{"c"});
    EXPECT_EQ(NewestAddresses(store, "", 10), (std::vector<Text>{"c", "b", "a"}));
    EXPECT_EQ(NewestAddresses(store, "", 2), (std::vector<Text>{"c", "b"}));
    EXPECT_TRUE(NewestAddresses(store, "x", 10).empty());
    EXPECT_TRUE(NewestAddresses(store, "p", 0).empty());
    const std::vector<Post> newest = store.Newest("p", 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].author, Gbk("张三"));
    EXPECT_EQ(newest[0].posted, 1796960861);
    EXPECT_EQ(store.Trim(1), 2);
    EXPECT_EQ(NewestAddresses(store, "", 10),
              withDatabase ? (std::vector<Text>{"c", "b", "a"}) : std::vector<Text>{"c"});
  }
  PostStore reopened;
  ASSERT_EQ(reopened.Open(dir.path() / "posts.db"), "");
  const std::vector<Post> newest = reopened.Newest("p", 10);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].author, Gbk("张三"));
  EXPECT_EQ(newest[0].posted, 1796960861);
  EXPECT_EQ(newest[1].author, "");
  EXPECT_EQ(newest[1].posted, 0);
}

// A first post fetched after its post was found reaches every copy of the post: the list, the
// starred posts and the database, which the feeds read; it counts as a change.
TEST(PostStore, AFirstPostIsKeptWithItsPostWhereverItIs) {
  test::TempDir dir;
  for (const bool withDatabase : {false, true}) {
    SCOPED_TRACE(withDatabase);
    PostStore store;
    if (withDatabase) {
      ASSERT_EQ(store.Open(dir.path() / "posts.db"), "");
    }
    ASSERT_EQ(store.Add({At("p", "a"), At("p", "b")}), "");
    ASSERT_EQ(store.Star(0), "");
    const std::uint64_t before = store.Changes();
    EXPECT_TRUE(store.SetFirstPost("p", "a", "<p>甲</p>"));
    EXPECT_GT(store.Changes(), before);
    EXPECT_EQ(store.Shown()[0].firstPost, "<p>甲</p>");
    EXPECT_EQ(store.Shown()[1].firstPost, "");
    EXPECT_EQ(store.Starred()[0].firstPost, "<p>甲</p>");
    const std::vector<Post> newest = store.Newest("p", 10);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].firstPost, "<p>甲</p>");
    EXPECT_EQ(newest[1].firstPost, "");
    const std::uint64_t after = store.Changes();
    EXPECT_FALSE(store.SetFirstPost("p", "missing", "<p>x</p>"));
    EXPECT_FALSE(store.SetFirstPost("q", "a", "<p>x</p>"));
    EXPECT_EQ(store.Changes(), after);
  }
  PostStore reopened;
  ASSERT_EQ(reopened.Open(dir.path() / "posts.db"), "");
  EXPECT_EQ(reopened.Shown()[0].firstPost, "<p>甲</p>");
  EXPECT_EQ(reopened.Starred()[0].firstPost, "<p>甲</p>");
}

#ifndef _WIN32
// A post a failed write left over keeps its first post for the write that keeps it.
TEST(PostStore, APostAFailedWriteLeftOverKeepsItsFirstPost) {
  test::TempDir dir;
  {
    PostStore store;
    ASSERT_EQ(store.Open(dir.path() / "posts.db"), "");
    Post large = At("p", "a");
    large.title = Text(200000, 'x');
    {
      test::FullDisk full;
      ASSERT_TRUE(full.Ok());
      ASSERT_NE(store.Add({large}), "");
      ASSERT_TRUE(store.WriteFailing());
      EXPECT_TRUE(store.SetFirstPost("p", "a", "<p>乙</p>"));
    }
    EXPECT_EQ(store.Newest("p", 1)[0].firstPost, "<p>乙</p>");
    ASSERT_EQ(store.Add({At("p", "b")}), "");
    ASSERT_FALSE(store.WriteFailing());
  }
  PostStore reopened;
  ASSERT_EQ(reopened.Open(dir.path() / "posts.db"), "");
  const std::vector<Post> newest = reopened.Newest("p", 10);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[1].address, "a");
  EXPECT_EQ(newest[1].firstPost, "<p>乙</p>");
}

// Posts a failed write left over came after every post the database holds: they come first.
TEST(PostStore, NewestGivesThePostsAFailedWriteLeftOverFirst) {
  test::TempDir dir;
  PostStore store;
  ASSERT_EQ(store.Open(dir.path() / "posts.db"), "");
  ASSERT_EQ(store.Add({At("p", "a"), At("q", "b")}), "");
  std::vector<Post> large;
  for (int i = 0; i < 20; ++i) {
    std::string address = "l";  // appended, not "l" + …: GCC 12 -O3 sees a false overlap
    address += std::to_string(i);
    Post post = At("p", address);
    post.title = Text(8000, 'x');  // 20 of them outgrow the 64 KB
    large.push_back(post);
  }
  {
    test::FullDisk full;
    ASSERT_TRUE(full.Ok());
    ASSERT_NE(store.Add(large), "");
    ASSERT_TRUE(store.WriteFailing());
    ASSERT_NE(store.Record({At("p", "r")}), "");  // known, not shown: never read for a feed
  }
  std::vector<Text> expected;
  for (const Post& post : large) expected.push_back(post.address);
  EXPECT_EQ(NewestAddresses(store, "p", 3), (std::vector<Text>{"l0", "l1", "l2"}));
  expected.push_back("a");
  EXPECT_EQ(NewestAddresses(store, "p", 30), expected);
  expected.insert(expected.end(), "b");
  EXPECT_EQ(NewestAddresses(store, "", 30), expected);
  EXPECT_EQ(store.Trim(1), 21);
  EXPECT_EQ(NewestAddresses(store, "", 30), expected);
}
#endif

// Changes grows with every change of the posts a feed is made of, and only then.
TEST(PostStore, ChangesCountsWhatAddsRecordsTrimsOrReplacesPosts) {
  test::TempDir dir;
  PostStore store;
  std::uint64_t last = store.Changes();
  auto changed = [&] {
    const std::uint64_t now = store.Changes();
    const bool grew = now > last;
    last = now;
    return grew;
  };
  EXPECT_EQ(store.Open(dir.path() / "posts.db"), "");
  EXPECT_TRUE(changed());
  EXPECT_EQ(store.Add({}), "");
  EXPECT_EQ(store.Record({}), "");
  EXPECT_FALSE(changed());
  EXPECT_EQ(store.Add({At("p", "a"), At("p", "b")}), "");
  EXPECT_TRUE(changed());
  EXPECT_EQ(store.Record({At("q", "c")}), "");
  EXPECT_TRUE(changed());
  EXPECT_TRUE(store.MarkRead(0));
  EXPECT_EQ(store.Star(1), "");
  EXPECT_EQ(store.Unstar(0), "");
  EXPECT_FALSE(changed());
  EXPECT_EQ(store.Trim(5), 0);
  EXPECT_FALSE(changed());
  EXPECT_EQ(store.Trim(1), 1);
  EXPECT_TRUE(changed());
  store.MarkAllRead();
  EXPECT_TRUE(changed());
  PostStore memory;  // without a database too
  const std::uint64_t before = memory.Changes();
  EXPECT_EQ(memory.Add({At("p", "a")}), "");
  EXPECT_GT(memory.Changes(), before);
}

}  // namespace
}  // namespace qw
