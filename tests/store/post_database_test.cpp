#include "store/post_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

#include "store/post_database_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "text/text.h"

namespace qw {
namespace {

// Whether text is pattern with each '#' standing for a digit.
bool Fits(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '#' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

using test::MakePost;
using test::Names;
using test::Pragma;
using test::ReadBytes;
using test::WriteBytes;

class PostDatabaseTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir_.path() / "posts.db"; }
  std::unique_ptr<PostDatabase> OpenOrFail() {
    std::string problem = "stale";
    auto db = PostDatabase::Open(File(), &problem);
    EXPECT_NE(db, nullptr) << problem;
    EXPECT_EQ(problem, "");
    return db;
  }
  std::vector<Text> StarredAddresses(PostDatabase& db) {
    std::vector<Text> addresses;
    for (const Post& post : db.Starred()) addresses.push_back(post.address);
    return addresses;
  }
  std::vector<Text> NewestAddresses(PostDatabase& db, int count) {
    std::vector<Text> addresses;
    for (const Post& post : db.Newest(count)) addresses.push_back(post.address);
    return addresses;
  }
  test::TempDir dir_;
};

TEST_F(PostDatabaseTest, CreatesAnEmptyDatabaseOfTheCurrentVersion) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(test::StoredCount(*db), 0);
    EXPECT_EQ(db->UnreadCount(), 0);
    EXPECT_TRUE(db->Newest(10).empty());
    EXPECT_TRUE(db->Starred().empty());
    EXPECT_FALSE(db->Contains("p", "a"));
  }
  // Closing folds the journal back: one file is left.
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"posts.db"});
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), std::to_string(kPostDatabaseVersion));
  EXPECT_EQ(Pragma(File(), "PRAGMA journal_mode"), "wal");
}

TEST_F(PostDatabaseTest, GivesBackEveryByteOfEveryText) {
  const Text odd[] = {Text("ab\x81"), Text("\x80\xFF"), Gbk("卡饭论坛【讨论】"),
                      Text("\xA1\xA1 x "), Text("t\r\n\t'\"%_")};
  std::vector<Post> posts;
  for (const Text& text : odd) {
    Post post;
    post.project = text + "p";
    post.address = text;
    post.site = text;
    post.title = text + text;
    post.time = text;
    post.found = -1;  // any 64-bit value
    post.author = text;
    post.posted = INT64_MIN;
    post.firstPost = text + "<p>" + text + "</p>";
    posts.push_back(post);
  }
  posts.back().time.clear();  // an empty time stays empty
  posts.back().found = INT64_MAX;
  posts.back().author.clear();
  posts.back().posted = 0;
  posts.back().firstPost.clear();
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Add(posts, nullptr));
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  std::vector<Post> back = db->Newest(100);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, posts);
  for (const Post& post : posts) EXPECT_TRUE(db->Contains(post.project, post.address));
  // Stored as BLOBs: no text conversion can have touched them.
  db.reset();
  EXPECT_EQ(Pragma(File(),
                   "SELECT count(*) FROM posts WHERE typeof(title) <> 'blob' OR "
                   "typeof(time) <> 'blob' OR typeof(address) <> 'blob' OR "
                   "typeof(author) <> 'blob' OR typeof(first_post) <> 'blob'"),
            "0");
}

TEST_F(PostDatabaseTest, AFirstPostIsKeptWithItsPostOnly) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Add({MakePost("p", "a"), MakePost("p", "b"), MakePost("q", "a")}, nullptr));
    EXPECT_TRUE(db->SetFirstPost("p", "a", "<p>one</p>"));
    EXPECT_TRUE(db->SetFirstPost("p", "a", "<p>one</p>"));  // the same again
    EXPECT_FALSE(db->SetFirstPost("p", "c", "<p>none</p>"));
    EXPECT_FALSE(db->SetFirstPost("", "a", "<p>none</p>"));
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  std::vector<Text> firstPosts;
  for (const Post& post : db->Newest(10)) firstPosts.push_back(post.firstPost);
  EXPECT_EQ(firstPosts, (std::vector<Text>{"", "", "<p>one</p>"}));
}

TEST_F(PostDatabaseTest, ContainsOnlyTheExactPairOfTexts) {
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  const Text project = "https://a.cn/forum-1-1.html";
  const Text address = "https://a.cn/thread-12-1-1.html";
  ASSERT_TRUE(db->Add({MakePost(project, address), MakePost("ab", "c"),
                       MakePost(project, Text("https://a.cn/thread-\xB0\xA1"))},
                      nullptr));
  struct Case {
    Text project, address;
    bool known;
  } cases[] = {
      {project, address, true},
      {"ab", "c", true},
      {project, Text("https://a.cn/thread-\xB0\xA1"), true},
      {project, "https://a.cn/thread-12-1-1.htm", false},    // a start of it
      {project, "https://a.cn/thread-12-1-1.html#", false},  // longer
      {project, "https://a.cn/thread-1", false},
      {project, "thread-12-1-1.html", false},  // its end
      {project, "HTTPS://A.CN/THREAD-12-1-1.HTML", false},
      {project, Text("https://a.cn/thread-\xB0"), false},  // half a character
      {project, Text("https://a.cn/thread-\xB0\xA2"), false},
      {"https://a.cn/forum-2-1.html", address, false},  // another project
      {"a", "bc", false},                               // the same bytes, cut elsewhere
      {"abc", "", false},
      {"", "abc", false},
      {project, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db->Contains(c.project, c.address), c.known) << c.project << " | " << c.address;
}

TEST_F(PostDatabaseTest, AddStoresAWholeOutcomeOrNothingOfIt) {
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->Add({MakePost("p", "earlier")}, nullptr));
  // A post nobody could find again is refused by the table itself, in the middle of a vector.
  Post noAddress = MakePost("p", "");
  Post noProject = MakePost("", "x");
  for (const Post& bad : {noAddress, noProject}) {
    std::vector<Post> posts = test::RoundPosts(1, 5);
    posts.insert(posts.begin() + 3, bad);
    std::string problem;
    EXPECT_FALSE(db->Add(posts, &problem));
    EXPECT_EQ(problem.rfind("帖子数据库写入失败：", 0), 0u) << problem;
    EXPECT_NE(problem.find("CHECK constraint failed"), std::string::npos) << problem;
    EXPECT_EQ(test::StoredCount(*db), 1);
    EXPECT_EQ(db->UnreadCount(), 1);
    for (const Post& post : posts) EXPECT_FALSE(db->Contains(post.project, post.address));
    EXPECT_EQ(NewestAddresses(*db, 10), std::vector<Text>{"earlier"});
  }
  // Nothing stays open after the failure.
  EXPECT_TRUE(db->Add(test::RoundPosts(1, 5), nullptr));
  EXPECT_EQ(test::StoredCount(*db), 6);
  db.reset();
  EXPECT_EQ(test::StoredCount(*OpenOrFail()), 6);
}

TEST_F(PostDatabaseTest, APostAlreadyStoredIsLeftAsItWas) {
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->Add({MakePost("p", "a", "first"), MakePost("p", "b")}, nullptr));
  Post again = MakePost("p", "a", "second");
  again.read = true;
  again.starred = true;
  Post readOne = MakePost("p", "c");
  readOne.read = true;
  ASSERT_TRUE(db->Add({again, readOne, MakePost("q", "a"), MakePost("q", "a", "twice")}, nullptr));
  EXPECT_EQ(test::StoredCount(*db), 4);
  EXPECT_EQ(db->UnreadCount(), 3);
  std::vector<Post> newest = db->Newest(10);
  ASSERT_EQ(newest.size(), 4u);
  EXPECT_EQ(newest[0].project + newest[0].address + newest[0].title, "qat");
  EXPECT_EQ(newest[1].address, "c");
  EXPECT_TRUE(newest[1].read);
  EXPECT_EQ(newest[3].title, "first");  // neither retitled, nor marked, nor moved
  EXPECT_FALSE(newest[3].read);
  EXPECT_FALSE(newest[3].starred);
  EXPECT_TRUE(db->Add({MakePost("p", "a"), MakePost("p", "b")}, nullptr));  // all known
  EXPECT_EQ(test::StoredCount(*db), 4);
  EXPECT_EQ(db->PostCount(), 4);
  EXPECT_TRUE(db->Add({}, nullptr));
}

// The number of posts is kept by the file: a file written before it was kept is counted when
// opened, and what another program adds or removes is counted as well.
TEST_F(PostDatabaseTest, ThePostCountIsKeptByTheFileWhoeverWritesIt) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Add({MakePost("p", "a"), MakePost("p", "b"), MakePost("q", "a")}, nullptr));
    EXPECT_EQ(db->PostCount(), 3);
  }
  ASSERT_EQ(test::Exec(File(),
                       "DROP TRIGGER post_count_added; DROP TRIGGER post_count_removed;"
                       "DROP TABLE post_count;"),
            "");
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->PostCount(), 3);
  }
  ASSERT_EQ(test::Exec(File(),
                       "DELETE FROM posts WHERE address = CAST('b' AS BLOB);"
                       "INSERT INTO posts(project, address, site, title, time, found) "
                       "VALUES('r', 'x', 's', 't', '', 0), ('r', 'y', 's', 't', '', 0);"),
            "");
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->PostCount(), 4);
  EXPECT_EQ(test::StoredCount(*db), 4);
}

TEST_F(PostDatabaseTest, NewestGivesTheLastStoredFirst) {
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->Add({MakePost("p", "a1"), MakePost("p", "a2"), MakePost("p", "a3")}, nullptr));
  ASSERT_TRUE(db->Add({MakePost("q", "b1"), MakePost("p", "a2"), MakePost("q", "b2")}, nullptr));
  struct Case {
    int count;
    std::vector<Text> addresses;
  } cases[] = {{-1, {}},
               {0, {}},
               {1, {"b2"}},
               {2, {"b2", "b1"}},
               {5, {"b2", "b1", "a3", "a2", "a1"}},
               {300, {"b2", "b1", "a3", "a2", "a1"}}};
  for (const Case& c : cases) EXPECT_EQ(NewestAddresses(*db, c.count), c.addresses) << c.count;
  db.reset();
  db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->Add({MakePost("p", "a4")}, nullptr));  // after a reopen, still at the top
  EXPECT_EQ(NewestAddresses(*db, 3), (std::vector<Text>{"a4", "b2", "b1"}));
}

TEST_F(PostDatabaseTest, ReadAndStarredMarksAndTheirCountsSurviveAReopen) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    Post readOne = MakePost("p", "d");
    readOne.read = true;
    ASSERT_TRUE(
        db->Add({MakePost("p", "a"), MakePost("p", "b"), MakePost("p", "c"), readOne}, nullptr));
    EXPECT_EQ(db->UnreadCount(), 3);
    EXPECT_TRUE(db->SetRead("p", "a", true));
    EXPECT_TRUE(db->SetRead("p", "a", true));  // already read: still true, counted once
    EXPECT_FALSE(db->SetRead("p", "zz", true));
    EXPECT_FALSE(db->SetRead("q", "a", true));
    EXPECT_TRUE(db->SetRead("p", "d", false));
    EXPECT_EQ(db->UnreadCount(), 3);  // b, c, d
    EXPECT_TRUE(db->SetStarred("p", "a", true));
    EXPECT_TRUE(db->SetStarred("p", "c", true));
    EXPECT_TRUE(db->SetStarred("p", "b", true));
    EXPECT_TRUE(db->SetStarred("p", "b", false));
    EXPECT_TRUE(db->SetStarred("p", "b", false));
    EXPECT_FALSE(db->SetStarred("p", "zz", true));
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(test::StoredCount(*db), 4);
  EXPECT_EQ(db->UnreadCount(), 3);
  std::vector<Text> starred;
  for (const Post& post : db->Starred()) starred.push_back(post.address);
  EXPECT_EQ(starred, (std::vector<Text>{"c", "a"}));
  std::string marks;
  for (const Post& post : db->Newest(10))
    marks += post.address + (post.read ? "R" : "-") + (post.starred ? "S" : "-") + " ";
  EXPECT_EQ(marks, "d-- c-S b-- aRS ");

  EXPECT_TRUE(db->SetAllRead());
  EXPECT_EQ(db->UnreadCount(), 0);
  EXPECT_TRUE(db->SetRead("p", "b", false));
  EXPECT_EQ(db->UnreadCount(), 1);
  db.reset();
  db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->UnreadCount(), 1);
  EXPECT_EQ(test::StoredCount(*db), 4);
}

// What a damaged file looked like, and what it left beside it.
struct Damage {
  std::string file;
  std::string wal;  // empty: none
};

const char* const kDamageNames[] = {"RandomBytes", "RandomBytesWithAJournal", "TextFile",
                                    "PageOverwritten", "PageOverwrittenWithAJournal"};

class DamagedFileTest : public PostDatabaseTest, public ::testing::WithParamInterface<int> {
 protected:
  static std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
  }
  // A database that opens but one of whose pages (of the posts or of an index) is
  // overwritten. With a journal, the last post is still in it, as after a crash, and the
  // page is one the journal does not hold.
  Damage DatabaseWithAPageOverwritten(bool withJournal) {
    {
      auto db = OpenOrFail();
      for (int round = 0; round < 10; ++round) db->Add(test::RoundPosts(round, 50, 200), nullptr);
    }
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"posts.db"});
    const size_t page = 4096;
    Damage damage;
    damage.file = ReadBytes(File());
    size_t overwritten = damage.file.size() / page;  // the last, counting from 1
    if (withJournal) {
      sql::Connection db;
      std::string error;
      EXPECT_TRUE(db.Open(File(), sql::kOpenReadWrite, &error)) << error;
      EXPECT_TRUE(
          db.Exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO posts(project, address, "
                  "site, title, time, found) VALUES(x'70', x'7a', x'', x'', x'', 0)",
                  &error))
          << error;
      damage.file = ReadBytes(File());
      damage.wal = ReadBytes(dir_.path() / "posts.db-wal");
      std::set<size_t> inJournal;  // each frame: a 24-byte header, big-endian page number first
      for (size_t at = 32; at + 24 + page <= damage.wal.size(); at += 24 + page) {
        size_t number = 0;
        for (size_t i = 0; i < 4; ++i)
          number = number << 8 | static_cast<unsigned char>(damage.wal[at + i]);
        inJournal.insert(number);
      }
      EXPECT_FALSE(inJournal.empty());
      overwritten = damage.file.size() / page / 2;
      while (inJournal.contains(overwritten)) ++overwritten;
    }
    EXPECT_GT(damage.file.size(), 20 * page);
    damage.file.replace((overwritten - 1) * page, page, std::string(page, '\xFF'));
    std::filesystem::remove(File());
    return damage;
  }
  Damage Make() {
    switch (GetParam()) {
      case 0: return {RandomBytes(10000, 1), ""};
      case 1: return {RandomBytes(8192, 2), RandomBytes(5000, 3)};
      case 2: return {"not a database\r\n", ""};
      case 3: return DatabaseWithAPageOverwritten(false);
      default: return DatabaseWithAPageOverwritten(true);
    }
  }
};

TEST_P(DamagedFileTest, IsSetAsideUnchangedAndAFreshDatabaseTakesItsPlace) {
  const Damage damage = Make();
  WriteBytes(File(), damage.file);
  EXPECT_NE(Pragma(File(), "PRAGMA quick_check"), "ok");
  if (!damage.wal.empty()) WriteBytes(dir_.path() / "posts.db-wal", damage.wal);

  std::string problem;
  if (GetParam() == 3) {
    // Damaged after a clean end: opened without reading it whole, the damage shows when the
    // program meets it, and the next start reads the file whole and sets it aside.
    auto db = PostDatabase::Open(File(), &problem);
    ASSERT_NE(db, nullptr) << problem;
    EXPECT_EQ(problem, "");
    for (int round = 0; round < 10; ++round)
      for (const Post& post : test::RoundPosts(round, 50, 200))
        db->Contains(post.project, post.address);
    db->SetAllRead();
    db.reset();
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "posts.db-check"));
  }
  // The journal beside it, if any, goes aside with it (the run that met the damage leaves one).
  const bool journalBeside = std::filesystem::exists(dir_.path() / "posts.db-wal");
  auto db = PostDatabase::Open(File(), &problem);
  ASSERT_NE(db, nullptr) << problem;
  EXPECT_EQ(test::StoredCount(*db), 0);
  EXPECT_TRUE(db->Add({MakePost("p", "a")}, nullptr));
  db.reset();

  std::vector<std::string> names = Names(dir_.path());
  ASSERT_EQ(names.size(), journalBeside ? 3u : 2u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "posts.db");
  const std::string aside = names[1];
  EXPECT_TRUE(Fits(aside, "posts.db.damaged-20######-######")) << aside;
  EXPECT_EQ(problem, "帖子数据库已损坏，已改名保存为 " + aside + "，并新建了数据库");
  EXPECT_TRUE(ReadBytes(dir_.path() / aside) == damage.file);
  if (journalBeside) {
    EXPECT_EQ(names[2], aside + "-wal");
  }
  if (!damage.wal.empty()) {
    EXPECT_TRUE(ReadBytes(dir_.path() / names[2]) == damage.wal);
  }
  EXPECT_EQ(Pragma(File(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Pragma(File(), "SELECT count(*) FROM posts"), "1");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFileTest, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kDamageNames[info.param]);
                         });

TEST_F(PostDatabaseTest, ADamagedFileNeverTakesANameInUse) {
  WriteBytes(File(), "damaged");
  // Every name the next seconds could give is taken already.
  const auto now = std::chrono::system_clock::now();
  std::vector<std::filesystem::path> taken;
  for (int second = -1; second <= 30; ++second) {
    std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char name[64];
    std::strftime(name, sizeof name, "posts.db.damaged-%Y%m%d-%H%M%S", &local);
    taken.push_back(dir_.path() / name);
    WriteBytes(taken.back(), "earlier " + std::to_string(second));
  }
  std::string problem;
  auto db = PostDatabase::Open(File(), &problem);
  ASSERT_NE(db, nullptr) << problem;
  for (size_t i = 0; i < taken.size(); ++i)
    EXPECT_EQ(ReadBytes(taken[i]), "earlier " + std::to_string(static_cast<int>(i) - 1));
  const size_t at = problem.find("posts.db.damaged-");
  ASSERT_NE(at, std::string::npos) << problem;
  const std::string name =
      problem.substr(at, std::string("posts.db.damaged-########-######-2").size());
  EXPECT_TRUE(Fits(name, "posts.db.damaged-########-######-2")) << problem;
  EXPECT_EQ(ReadBytes(dir_.path() / name), "damaged");
}

TEST_F(PostDatabaseTest, ASecondOpenWhileTheFirstLivesIsRefusedAndChangesNothing) {
  auto first = OpenOrFail();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->Add({MakePost("p", "a")}, nullptr));
  std::string problem;
  EXPECT_EQ(PostDatabase::Open(File(), &problem), nullptr);
  EXPECT_EQ(problem, "帖子数据库已被另一个程序使用");
  EXPECT_TRUE(first->Add({MakePost("p", "b")}, nullptr));
  EXPECT_EQ(test::StoredCount(*first), 2);
  first.reset();
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"posts.db"});
  EXPECT_EQ(test::StoredCount(*OpenOrFail()), 2);
}

TEST_F(PostDatabaseTest, ADatabaseOfANewerVersionIsRefusedAndLeftAsItIs) {
  OpenOrFail().reset();
  const std::string newer = "PRAGMA user_version = " + std::to_string(kPostDatabaseVersion + 1);
  ASSERT_EQ(test::Exec(File(), newer.c_str()), "");
  const std::string before = ReadBytes(File());
  std::string problem;
  EXPECT_EQ(PostDatabase::Open(File(), &problem), nullptr);
  EXPECT_EQ(problem.rfind("帖子数据库无法打开：", 0), 0u) << problem;
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"posts.db"});
  EXPECT_TRUE(ReadBytes(File()) == before);
}

TEST_F(PostDatabaseTest, StarredPostsComeLatestStarredFirstAcrossAReopen) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Add({MakePost("p", "a"), MakePost("p", "b"), MakePost("p", "c")}, nullptr));
    EXPECT_TRUE(db->SetStarred("p", "b", true));
    EXPECT_TRUE(db->SetStarred("p", "a", true));
    EXPECT_TRUE(db->SetStarred("p", "c", true));
    EXPECT_TRUE(db->SetStarred("p", "b", false));
    EXPECT_TRUE(db->SetStarred("p", "b", true));  // starred again: now the latest
    EXPECT_TRUE(db->SetStarred("p", "a", true));  // already starred: keeps its place
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(StarredAddresses(*db), (std::vector<Text>{"b", "c", "a"}));
}

TEST_F(PostDatabaseTest, AVersion1DatabaseIsUpgradedKeepingItsPostsAndStars) {
  // The layout the program wrote before it kept the order of starring.
  {
    sql::Connection created;
    std::string error;
    ASSERT_TRUE(created.Open(File(), sql::kOpenReadWrite | sql::kOpenCreate, &error)) << error;
  }
  ASSERT_EQ(test::Exec(File(), R"(
    CREATE TABLE posts(
      id INTEGER PRIMARY KEY,
      project BLOB NOT NULL CHECK(length(project) > 0),
      address BLOB NOT NULL CHECK(length(address) > 0),
      site BLOB NOT NULL, title BLOB NOT NULL, time BLOB NOT NULL, found INTEGER NOT NULL,
      read INTEGER NOT NULL DEFAULT 0 CHECK(read IN (0, 1)),
      starred INTEGER NOT NULL DEFAULT 0 CHECK(starred IN (0, 1)),
      UNIQUE(project, address));
    CREATE INDEX posts_unread ON posts(id) WHERE read = 0;
    CREATE INDEX posts_starred ON posts(id) WHERE starred = 1;
    INSERT INTO posts(project, address, site, title, time, found, read, starred) VALUES
      (x'70', x'61', x'73', x'74', x'', 1, 1, 1), (x'70', x'62', x'73', x'74', x'', 1, 0, 0),
      (x'70', x'63', x'73', x'74', x'', 1, 0, 1);  -- p, a / b / c, s, t: stored as bytes
    PRAGMA user_version = 1;)"),
            "");
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(test::StoredCount(*db), 3);
    EXPECT_EQ(db->UnreadCount(), 2);
    EXPECT_EQ(StarredAddresses(*db),
              (std::vector<Text>{"c", "a"}));  // the order they were stored in
    // Known, as the next version knows them, under the id their list address was given.
    const Text id = db->ProjectIdFor("p", nullptr);
    EXPECT_TRUE(db->SetStarred(id, "b", true));
    EXPECT_TRUE(db->SetStarred(id, "a", false));
    EXPECT_TRUE(db->SetStarred(id, "a", true));
  }
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), std::to_string(kPostDatabaseVersion));
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(StarredAddresses(*db), (std::vector<Text>{"a", "b", "c"}));
}

// The layout the program wrote while it knew posts by their project's list address, holding
// rows (the VALUES of an INSERT into posts) and then running `more`.
std::string WriteVersion2File(const std::filesystem::path& file, const std::string& rows,
                              const std::string& more = "") {
  {
    sql::Connection created;
    std::string error;
    if (!created.Open(file, sql::kOpenReadWrite | sql::kOpenCreate, &error)) return error;
  }
  const std::string sql = R"(
    PRAGMA journal_mode = WAL;
    CREATE TABLE posts(
      id INTEGER PRIMARY KEY,
      project BLOB NOT NULL CHECK(length(project) > 0),
      address BLOB NOT NULL CHECK(length(address) > 0),
      site BLOB NOT NULL,
      title BLOB NOT NULL,
      time BLOB NOT NULL,
      found INTEGER NOT NULL,
      read INTEGER NOT NULL DEFAULT 0 CHECK(read IN (0, 1)),
      starred INTEGER NOT NULL DEFAULT 0 CHECK(starred IN (0, 1)),
      starred_order INTEGER NOT NULL DEFAULT 0,
      UNIQUE(project, address)
    );
    CREATE INDEX posts_unread ON posts(id) WHERE read = 0;
    CREATE INDEX posts_starred ON posts(id) WHERE starred = 1;
    INSERT INTO posts(project, address, site, title, time, found, read, starred, starred_order)
      VALUES )" + rows + ";\n" +
                          more + "\nPRAGMA user_version = 2;";
  return test::Exec(file, sql.c_str());
}

// Two list addresses' posts, oldest first: http://a/l's 1 (read, starred second), 2 and 4
// (starred first), http://b/l's 3 (read); all of the site "s", title "t".
constexpr const char* kVersion2Rows = R"(
  (CAST('http://a/l' AS BLOB), CAST('http://a/1' AS BLOB), x'73', x'74', x'', 1, 1, 1, 2),
  (CAST('http://a/l' AS BLOB), CAST('http://a/2' AS BLOB), x'73', x'74', x'', 2, 0, 0, 0),
  (CAST('http://b/l' AS BLOB), CAST('http://b/3' AS BLOB), x'73', x'74', x'', 3, 1, 0, 0),
  (CAST('http://a/l' AS BLOB), CAST('http://a/4' AS BLOB), x'73', x'74', x'', 4, 0, 1, 1))";

bool IsProjectId(const Text& id) {
  return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

TEST_F(PostDatabaseTest,
       AVersion2DatabaseKnowsEveryPostUnderAnIdPerListAddressWithItsMarksAndOrder) {
  ASSERT_EQ(WriteVersion2File(File(), kVersion2Rows), "");
  Text idA, idB;
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    idA = db->ProjectIdFor("http://a/l", nullptr);
    idB = db->ProjectIdFor("http://b/l", nullptr);
    EXPECT_TRUE(IsProjectId(idA)) << idA;
    EXPECT_TRUE(IsProjectId(idB)) << idB;
    EXPECT_NE(idA, idB);
    EXPECT_EQ(test::StoredCount(*db), 4);
    EXPECT_EQ(db->UnreadCount(), 2);
    // Every row, in its order, with its marks, under its list address's id.
    std::vector<Post> newest = db->Newest(10);
    ASSERT_EQ(newest.size(), 4u);
    const std::pair<Text, Text> keys[] = {
        {idA, "http://a/4"}, {idB, "http://b/3"}, {idA, "http://a/2"}, {idA, "http://a/1"}};
    for (size_t i = 0; i < newest.size(); ++i) {
      EXPECT_EQ(newest[i].project, keys[i].first) << i;
      EXPECT_EQ(newest[i].address, keys[i].second) << i;
      EXPECT_TRUE(db->Contains(keys[i].first, keys[i].second)) << i;
      EXPECT_FALSE(db->Contains(i == 1 ? "http://b/l" : "http://a/l", keys[i].second)) << i;
    }
    EXPECT_EQ(newest[0].found, 4);
    EXPECT_TRUE(newest[1].read);
    EXPECT_FALSE(newest[2].read);
    EXPECT_EQ(StarredAddresses(*db), (std::vector<Text>{"http://a/1", "http://a/4"}));
  }
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), std::to_string(kPostDatabaseVersion));
  // Every later open finds the same ids, and a list address it never saw gets one that stays.
  Text idC;
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->ProjectIdFor("http://a/l", nullptr), idA);
    EXPECT_EQ(db->ProjectIdFor("http://b/l", nullptr), idB);
    idC = db->ProjectIdFor("http://c/l", nullptr);
    EXPECT_TRUE(IsProjectId(idC)) << idC;
    EXPECT_NE(idC, idA);
    EXPECT_NE(idC, idB);
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->ProjectIdFor("http://c/l", nullptr), idC);
  EXPECT_EQ(test::StoredCount(*db), 4);
}

TEST_F(PostDatabaseTest, AnUpgradeThatFailsPartWayLeavesTheVersion2FileAsItWas) {
  // Ids are given before the posts' keys change, which this file refuses.
  ASSERT_EQ(WriteVersion2File(File(), kVersion2Rows,
                              "CREATE TRIGGER refuse BEFORE UPDATE ON posts "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
            "");
  const std::string before = ReadBytes(File());
  std::string problem;
  EXPECT_EQ(PostDatabase::Open(File(), &problem), nullptr);
  EXPECT_EQ(problem.rfind("帖子数据库无法打开：", 0), 0u) << problem;
  EXPECT_NE(problem.find("refused"), std::string::npos) << problem;
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"posts.db"});
  EXPECT_TRUE(ReadBytes(File()) == before);
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), "2");
  EXPECT_EQ(Pragma(File(), "SELECT count(*) FROM sqlite_schema WHERE name = 'project_ids'"), "0");
}

// The layout the program wrote while it knew a post by its address as found (version 3),
// holding rows (the VALUES of an INSERT into posts).
std::string WriteVersion3File(const std::filesystem::path& file, const std::string& rows) {
  {
    sql::Connection created;
    std::string error;
    if (!created.Open(file, sql::kOpenReadWrite | sql::kOpenCreate, &error)) return error;
  }
  const std::string sql = R"(
    PRAGMA journal_mode = WAL;
    CREATE TABLE posts(
      id INTEGER PRIMARY KEY,
      project BLOB NOT NULL CHECK(length(project) > 0),
      address BLOB NOT NULL CHECK(length(address) > 0),
      site BLOB NOT NULL,
      title BLOB NOT NULL,
      time BLOB NOT NULL,
      found INTEGER NOT NULL,
      read INTEGER NOT NULL DEFAULT 0 CHECK(read IN (0, 1)),
      starred INTEGER NOT NULL DEFAULT 0 CHECK(starred IN (0, 1)),
      starred_order INTEGER NOT NULL DEFAULT 0,
      UNIQUE(project, address)
    );
    CREATE INDEX posts_unread ON posts(id) WHERE read = 0;
    CREATE INDEX posts_starred ON posts(id) WHERE starred = 1;
    CREATE TABLE project_ids(
      address BLOB PRIMARY KEY CHECK(length(address) > 0),
      project BLOB NOT NULL UNIQUE CHECK(length(project) > 0)
    );
    INSERT INTO posts(project, address, site, title, time, found, read, starred, starred_order)
      VALUES )" + rows + ";\nPRAGMA user_version = 3;";
  return test::Exec(file, sql.c_str());
}

// A version 3 file's posts are known by their thread keys from then on: a thread it holds under
// two addresses (another session, another list page) is one post, with the marks of both, and
// no thread it knew is new after the upgrade.
TEST_F(PostDatabaseTest, AVersion3DatabaseKnowsItsThreadsByTheirKeys) {
  ASSERT_EQ(WriteVersion3File(File(), R"(
    (x'7031', CAST('http://h/forum.php?mod=viewthread&amp;tid=35&amp;extra=page%3D1' AS BLOB),
     x'73', x'74', x'', 1, 0, 0, 0),
    (x'7031', CAST('http://h/t.php?tid=8' AS BLOB), x'73', x'74', x'', 2, 0, 0, 0),
    (x'7031',
     CAST('http://h/forum.php?mod=viewthread&amp;tid=35&amp;extra=page%3D2&amp;sid=Ab12' AS BLOB),
     x'73', x'74', x'', 3, 1, 1, 1),
    (x'7032', CAST('http://h/forum.php?mod=viewthread&amp;tid=35&amp;extra=page%3D1' AS BLOB),
     x'73', x'74', x'', 4, 0, 0, 0),
    (x'7031', CAST('http://h/thread-9-1-1.html' AS BLOB), x'73', x'74', x'', 5, 1, 0, 0))"),
            "");
  const Text thread35 = "http://h/forum.php?mod=viewthread&tid=35";
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(NewestAddresses(*db, 10),
              (std::vector<Text>{"http://h/forum.php?mod=viewthread&tid=9", thread35,
                                 "http://h/t.php?tid=8", thread35}));
    const std::vector<Post> newest = db->Newest(10);
    ASSERT_EQ(newest.size(), 4u);
    EXPECT_EQ(newest[1].project, "p2");
    EXPECT_EQ(newest[3].project, "p1");
    EXPECT_TRUE(newest[3].read);  // from the row it took in
    EXPECT_EQ(StarredAddresses(*db), std::vector<Text>{thread35});
    EXPECT_EQ(db->UnreadCount(), 2);
    EXPECT_TRUE(db->Contains("p1", thread35));
    EXPECT_TRUE(db->Contains("p2", thread35));
    EXPECT_TRUE(db->Contains("p1", "http://h/t.php?tid=8"));
    EXPECT_FALSE(
        db->Contains("p1", "http://h/forum.php?mod=viewthread&amp;tid=35&amp;extra=page%3D1"));
  }
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), std::to_string(kPostDatabaseVersion));
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(test::StoredCount(*db), 4);
}

// A post recorded at its project's first check is known and kept, never listed.
TEST_F(PostDatabaseTest, APostNotShownIsKnownButNeverListed) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    Post recorded = MakePost("p", "a");
    recorded.shown = false;
    recorded.read = true;
    ASSERT_TRUE(db->Add({recorded, MakePost("p", "b")}, nullptr));
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->Contains("p", "a"));
  EXPECT_TRUE(db->ContainsProject("p"));
  EXPECT_FALSE(db->ContainsProject("q"));
  EXPECT_EQ(NewestAddresses(*db, 10), std::vector<Text>{"b"});
  EXPECT_EQ(db->UnreadCount(), 1);
}

// One project's newest shown posts, or every project's: the feeds' read.
TEST_F(PostDatabaseTest, NewestOfOneProjectOrOfAll) {
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  Post recorded = MakePost("p", "r");
  recorded.shown = false;
  ASSERT_TRUE(db->Add({MakePost("p", "a"), MakePost("q", "b"), recorded, MakePost("p", "c"),
                       MakePost("pp", "d"), MakePost("q", "e")},
                      nullptr));
  auto addresses = [&](std::string_view project, int count) {
    std::vector<Text> found;
    for (const Post& post : db->Newest(project, count)) {
      EXPECT_TRUE(project.empty() || post.project == project) << post.address;
      found.push_back(post.address);
    }
    return found;
  };
  EXPECT_EQ(addresses("p", 10), (std::vector<Text>{"c", "a"}));
  EXPECT_EQ(addresses("p", 1), std::vector<Text>{"c"});
  EXPECT_EQ(addresses("q", 10), (std::vector<Text>{"e", "b"}));
  EXPECT_EQ(addresses("pp", 10), std::vector<Text>{"d"});
  EXPECT_EQ(addresses("", 4), (std::vector<Text>{"e", "d", "c", "b"}));
  EXPECT_EQ(db->Newest("", 10), db->Newest(10));
  EXPECT_TRUE(addresses("r", 10).empty());
  EXPECT_TRUE(addresses("p", 0).empty());
  EXPECT_TRUE(addresses("p", -1).empty());
}

// The rows of every step of a query plan, as EXPLAIN QUERY PLAN tells them.
std::string QueryPlan(const std::filesystem::path& file, const std::string& query) {
  sql::Connection db;
  std::string error;
  sql::Statement plan;
  if (!db.Open(file, sql::kOpenReadWrite, &error) ||
      !plan.Prepare(db, "EXPLAIN QUERY PLAN " + query, &error))
    return error;
  std::string steps;
  while (plan.Step() == sql::Statement::Result::Row) steps += plan.ColumnBytes(3) + "\n";
  return steps;
}

// A version 4 file: its layout, holding rows (the VALUES of an INSERT into posts) and then
// running `more`.
std::string WriteVersion4File(const std::filesystem::path& file, const std::string& rows,
                              const std::string& more = "") {
  {
    sql::Connection created;
    std::string error;
    if (!created.Open(file, sql::kOpenReadWrite | sql::kOpenCreate, &error)) return error;
  }
  const std::string sql = R"(
    PRAGMA journal_mode = WAL;
    CREATE TABLE posts(
      id INTEGER PRIMARY KEY,
      project BLOB NOT NULL CHECK(length(project) > 0),
      address BLOB NOT NULL CHECK(length(address) > 0),
      site BLOB NOT NULL,
      title BLOB NOT NULL,
      time BLOB NOT NULL,
      found INTEGER NOT NULL,
      read INTEGER NOT NULL DEFAULT 0 CHECK(read IN (0, 1)),
      starred INTEGER NOT NULL DEFAULT 0 CHECK(starred IN (0, 1)),
      starred_order INTEGER NOT NULL DEFAULT 0,
      shown INTEGER NOT NULL DEFAULT 1 CHECK(shown IN (0, 1)),
      UNIQUE(project, address)
    );
    CREATE INDEX posts_unread ON posts(id) WHERE read = 0;
    CREATE INDEX posts_starred ON posts(id) WHERE starred = 1;
    CREATE INDEX posts_shown ON posts(id) WHERE shown = 1;
    CREATE TABLE project_ids(
      address BLOB PRIMARY KEY CHECK(length(address) > 0),
      project BLOB NOT NULL UNIQUE CHECK(length(project) > 0)
    );
    INSERT INTO posts(project, address, site, title, time, found, read, starred, starred_order,
                      shown)
      VALUES )" + rows + ";\n" +
                          more + "\nPRAGMA user_version = 4;";
  return test::Exec(file, sql.c_str());
}

// p1's a (starred), its recorded r and its b, p2's c (read), oldest first.
constexpr const char* kVersion4Rows = R"(
  (x'7031', x'61', x'73', x'74', x'', 1, 0, 1, 1, 1),
  (x'7031', x'72', x'73', x'74', x'', 2, 1, 0, 0, 0),
  (x'7031', x'62', x'73', x'74', x'', 3, 0, 0, 0, 1),
  (x'7032', x'63', x'73', x'74', x'', 4, 1, 0, 0, 1))";

// A version 4 file keeps every post with its marks; they have neither author nor posting time,
// the posts stored from then on have both, and a project's newest shown posts are found by an
// index whatever the history.
TEST_F(PostDatabaseTest, AVersion4DatabaseLearnsWhoPostedAndWhen) {
  ASSERT_EQ(WriteVersion4File(File(), kVersion4Rows), "");
  Post later = MakePost("p1", "d");
  later.author = Gbk("张三");
  later.posted = 1796960861;
  later.firstPost = "<p>正文</p>";
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(NewestAddresses(*db, 10), (std::vector<Text>{"c", "b", "a"}));
    for (const Post& post : db->Newest(10)) {
      EXPECT_EQ(post.author, "") << post.address;
      EXPECT_EQ(post.posted, 0) << post.address;
      EXPECT_EQ(post.firstPost, "") << post.address;
    }
    EXPECT_TRUE(db->SetFirstPost("p1", "a", "<p>a</p>"));
    EXPECT_EQ(db->Newest("p1", 10).size(), 2u);
    EXPECT_TRUE(db->Contains("p1", "r"));
    EXPECT_EQ(StarredAddresses(*db), std::vector<Text>{"a"});
    EXPECT_EQ(db->UnreadCount(), 2);
    ASSERT_TRUE(db->Add({later}, nullptr));
  }
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), std::to_string(kPostDatabaseVersion));
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  const std::vector<Post> newest = db->Newest("p1", 10);
  ASSERT_EQ(newest.size(), 3u);
  EXPECT_EQ(newest[0], later);
  EXPECT_EQ(newest[1].address, "b");
  EXPECT_TRUE(newest[2].starred);
  EXPECT_EQ(newest[2].firstPost, "<p>a</p>");
  db.reset();
  // Served by the index, in its order: no scan of the table, no sort.
  const std::string fresh = (dir_.path() / "fresh.db").string();
  ASSERT_NE(PostDatabase::Open(fresh, nullptr), nullptr);
  for (const std::string& file : {File().string(), fresh}) {
    const std::string plan = QueryPlan(
        file, "SELECT * FROM posts WHERE shown = 1 AND project = ?1 ORDER BY id DESC LIMIT ?2");
    EXPECT_NE(plan.find("USING INDEX posts_shown_by_project"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

TEST_F(PostDatabaseTest, AnUpgradeThatFailsLeavesTheVersion4FileAsItWas) {
  // The index the upgrade makes, under its name but another key.
  ASSERT_EQ(WriteVersion4File(File(), kVersion4Rows,
                              "CREATE INDEX posts_shown_by_project ON posts(found);"),
            "");
  const std::string before = ReadBytes(File());
  std::string problem;
  EXPECT_EQ(PostDatabase::Open(File(), &problem), nullptr);
  EXPECT_EQ(problem.rfind("帖子数据库无法打开：", 0), 0u) << problem;
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"posts.db"});
  EXPECT_TRUE(ReadBytes(File()) == before);
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), "4");
  EXPECT_EQ(Pragma(File(), "SELECT count(*) FROM pragma_table_info('posts') WHERE name = 'author'"),
            "0");
}

// Keeping posts for a number of days: the old ones go, but never a starred one nor one that
// was on its project's list on the last day a check saw it (forgotten, it would be reported
// again); a project not checked since keeps what its last check saw.
TEST_F(PostDatabaseTest, PruneForgetsOldPostsButNeverOnesStillOnTheirList) {
  constexpr std::int64_t kDay = 24 * 60 * 60;
  const std::int64_t now = 1800000000;
  auto found = [&](const Text& project, const Text& address, std::int64_t daysAgo) {
    Post post = MakePost(project, address);
    post.found = now - daysAgo * kDay;
    post.read = true;
    return post;
  };
  Post unread = found("p1", "unread-old", 400);
  unread.read = false;
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Add({found("p1", "old", 400), found("p1", "still-listed", 400),
                         found("p1", "starred", 400), unread, found("p1", "recent", 10),
                         found("p2", "older", 500), found("p2", "last-seen", 400)},
                        nullptr));
    ASSERT_TRUE(db->SetStarred("p1", "starred", true));
    // Today's check of p1 found these on its list.
    ASSERT_TRUE(db->MarkSeen("p1", {"still-listed", "recent"}, now));
    EXPECT_EQ(db->UnreadCount(), 1);
    EXPECT_EQ(db->PostCount(), 7);

    std::string problem;
    EXPECT_EQ(db->Prune(0, now, &problem), 0);  // 0 keeps everything
    EXPECT_EQ(db->PostCount(), 7);
    EXPECT_EQ(db->Prune(30, now, &problem), 3) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(db->UnreadCount(), 0);
    EXPECT_EQ(db->Prune(30, now, &problem), 0);  // nothing left to go
  }
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  const struct {
    const char* project;
    const char* address;
    bool kept;
  } expected[] = {{"p1", "old", false},     {"p1", "still-listed", true},
                  {"p1", "starred", true},  {"p1", "unread-old", false},
                  {"p1", "recent", true},   {"p2", "older", false},
                  {"p2", "last-seen", true}};
  for (const auto& e : expected) EXPECT_EQ(db->Contains(e.project, e.address), e.kept) << e.address;
  EXPECT_EQ(db->PostCount(), 4);
  EXPECT_EQ(db->UnreadCount(), 0);
}

// A version 5 file learns the watched mark (none of its posts has it) and keeps the day a post
// was last seen from then on.
TEST_F(PostDatabaseTest, AVersion5DatabaseIsUpgradedWithoutWatchedMarks) {
  {
    auto db = OpenOrFail();
    ASSERT_NE(db, nullptr);
    Post watched = MakePost("p1", "w");
    watched.watched = true;
    ASSERT_TRUE(db->Add({MakePost("p1", "a"), watched}, nullptr));
  }
  ASSERT_EQ(test::Exec(File(),
                       "ALTER TABLE posts DROP COLUMN watched;"
                       "ALTER TABLE posts DROP COLUMN seen_day;"
                       "PRAGMA user_version = 5;"),
            "");
  auto db = OpenOrFail();
  ASSERT_NE(db, nullptr);
  const std::vector<Post> newest = db->Newest(10);
  ASSERT_EQ(newest.size(), 2u);
  for (const Post& post : newest) EXPECT_FALSE(post.watched) << post.address;
  Post later = MakePost("p1", "later");
  later.watched = true;
  ASSERT_TRUE(db->Add({later}, nullptr));
  EXPECT_TRUE(db->Newest(1)[0].watched);
  db.reset();
  EXPECT_EQ(Pragma(File(), "PRAGMA user_version"), std::to_string(kPostDatabaseVersion));
}

}  // namespace
}  // namespace qw
