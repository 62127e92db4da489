// The post database against other processes and the system: a second copy of the program, a
// folder it may not write, a file that may not grow, a writer killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "store/post_database.h"
#include "store/post_database_support.h"
#include "store/post_store.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qw {
namespace {

using test::MakePost;
using test::Names;
using test::Pragma;

// A forked child that runs body and then waits for the parent's word before it ends; it
// tells the parent what body returned (empty: all went well).
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<std::string()>& body) {
    if (::pipe(up_) != 0 || ::pipe(down_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(up_[1]);
      ::close(down_[0]);
      return;
    }
    ::close(up_[0]);
    ::close(down_[1]);
    std::string result = body();
    result += '\n';
    if (::write(up_[1], result.data(), result.size()) < 0) ::_exit(1);
    char word;
    if (::read(down_[0], &word, 1) < 0) ::_exit(1);
    ::_exit(0);  // no exit handlers: they belong to the parent
  }
  ~HoldingChild() { Release(); }
  bool Started() const { return pid_ > 0; }
  // What body returned, once it has.
  std::string Report() {
    std::string report;
    char c;
    while (::read(up_[0], &c, 1) == 1 && c != '\n') report += c;
    return report;
  }
  // Lets the child end and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    ::close(down_[1]);
    ::close(up_[0]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int up_[2] = {-1, -1};
  int down_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(PostDatabaseProcesses, ASecondCopyOfTheProgramIsToldTheDatabaseIsInUse) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "posts.db";
  HoldingChild other([&]() -> std::string {
    std::string problem;
    auto db = PostDatabase::Open(file, &problem);
    if (!db) return "the first copy could not open it: " + problem;
    if (!db->Add({MakePost("p", "from the first copy")}, nullptr)) return "no add";
    static std::unique_ptr<PostDatabase> held;  // until the process ends, as a program holds it
    held = std::move(db);
    return "open";
  });
  ASSERT_TRUE(other.Started());
  ASSERT_EQ(other.Report(), "open");

  std::string problem;
  EXPECT_EQ(PostDatabase::Open(file, &problem), nullptr);
  EXPECT_EQ(problem, "帖子数据库已被另一个程序使用");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"posts.db", "posts.db-wal"}));

  other.Release();  // the first copy ends without closing anything
  auto db = PostDatabase::Open(file, &problem);
  ASSERT_NE(db, nullptr) << problem;
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(db->Contains("p", "from the first copy"));
}

TEST(PostDatabaseProcesses, AFolderThatCannotBeWrittenIsReportedAndLeftAsItIs) {
  for (bool withDatabase : {false, true}) {
    SCOPED_TRACE(withDatabase ? "a database in it" : "an empty folder");
    test::TempDir dir;
    const std::filesystem::path folder = dir.path() / "program";
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / "posts.db";
    if (withDatabase) {
      auto db = PostDatabase::Open(file, nullptr);
      ASSERT_NE(db, nullptr);
      ASSERT_TRUE(db->Add(test::RoundPosts(1), nullptr));
    }
    test::GiveToUnprivilegedUser(dir.path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string before = test::ReadBytes(file);
    const std::vector<std::string> names = Names(folder);

    std::string wrong = test::RunInChild(
        [&]() -> std::string {
          std::string problem;
          auto db = PostDatabase::Open(file, &problem);
          if (db) return "opened";
          if (problem.rfind("帖子数据库无法打开：", 0) != 0) return "problem: " + problem;
          return "";
        },
        true);
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(Names(folder), names);
    EXPECT_TRUE(test::ReadBytes(file) == before);
  }
}

TEST(PostDatabaseProcesses, AnOutcomeThatDoesNotFitOnTheDiskLeavesNothingBehind) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "posts.db";
  {
    auto db = PostDatabase::Open(file, nullptr);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->Add(test::RoundPosts(1, 3), nullptr));
  }
  const std::vector<Post> large = test::RoundPosts(2, 20, 8000);
  std::string wrong = test::RunInChild(
      [&]() -> std::string {
        auto db = PostDatabase::Open(file, nullptr);
        if (!db) return "no open";
        // The files may not grow past 64 KB from here on, as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
        std::string problem;
        if (db->Add(large, &problem)) return "the outcome was stored";
        if (problem.rfind("帖子数据库写入失败：", 0) != 0) return "problem: " + problem;
        if (test::StoredCount(*db) != 3) return "count " + std::to_string(test::StoredCount(*db));
        if (db->Contains(large[0].project, large[0].address)) return "a part is seen";
        return "";
      },
      false);
  EXPECT_EQ(wrong, "");
  std::string problem;
  auto db = PostDatabase::Open(file, &problem);
  ASSERT_NE(db, nullptr) << problem;
  EXPECT_EQ(problem, "");
  EXPECT_EQ(test::StoredCount(*db), 3);
  for (const Post& post : large) EXPECT_FALSE(db->Contains(post.project, post.address));
  EXPECT_TRUE(db->Add(large, nullptr));  // without the limit it fits
  db.reset();
  EXPECT_EQ(Pragma(file, "PRAGMA integrity_check"), "ok");
}

// The child adds one outcome of 20 posts after another until it is killed; each reopening
// must find the file sound and only whole outcomes in it.
TEST(PostDatabaseProcesses, AWriterKilledAtAnyMomentLeavesOnlyWholeOutcomes) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "posts.db";
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int before = 0;
  for (int life = 0; life < 6; ++life) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      auto db = PostDatabase::Open(file, nullptr);
      if (!db) ::_exit(1);
      for (int n = 0;; ++n) {
        if (!db->Add(test::RoundPosts(life * 1000000 + n, 20, 300), nullptr)) ::_exit(2);
        if (n == 0 && ::write(ready[1], "r", 1) != 1) ::_exit(3);
      }
    }
    ::close(ready[1]);
    char word = 0;
    ASSERT_EQ(::read(ready[0], &word, 1), 1) << "the writer did not start";
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    std::string problem;
    auto db = PostDatabase::Open(file, &problem);
    ASSERT_NE(db, nullptr) << problem;
    EXPECT_EQ(problem, "");  // not set aside
    EXPECT_EQ(test::StoredCount(*db) % 20, 0) << test::StoredCount(*db);
    EXPECT_GT(test::StoredCount(*db), before);
    // The newest outcome is whole: its first post is there, and its last is the newest.
    std::vector<Post> newest = db->Newest(20);
    ASSERT_EQ(newest.size(), 20u);
    EXPECT_EQ(newest.front().address.substr(newest.front().address.rfind('-')), "-19.html");
    EXPECT_EQ(newest.back().address.substr(newest.back().address.rfind('-')), "-0.html");
    before = test::StoredCount(*db);
    db.reset();
    EXPECT_EQ(Pragma(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"posts.db"});
  }
}

// A write that fails (a full disk) leaves the posts known for the run and says so until a
// later write succeeds; that write keeps the posts the failed one could not.
TEST(PostDatabaseProcesses, PostsAFailedWriteLeftAreKeptByTheNextWrite) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "posts.db";
  std::vector<Post> large;
  for (const Post& s : test::RoundPosts(1, 20, 8000))
    large.push_back({.project = s.project, .site = s.site, .title = s.title, .address = s.address});
  const Post later{.project = "p", .site = "s", .title = "later", .address = "http://h/later"};
  std::string wrong = test::RunInChild(
      [&]() -> std::string {
        PostStore store;
        if (!store.Open(file).empty()) return "no open";
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, RLIM_INFINITY};  // the files may not grow past 64 KB
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
        const std::string problem = store.Add(large, 1);
        if (problem.rfind("帖子数据库写入失败：", 0) != 0) return "problem: " + problem;
        if (!store.WriteFailing()) return "the failure is not kept";
        store.MarkRead(0);
        for (const Post& p : large)
          if (!store.Known(p.project, p.address)) return "a post is not known";
        limit.rlim_cur = RLIM_INFINITY;  // room again
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no room";
        if (const std::string again = store.Add({later}, 2); !again.empty()) return again;
        if (store.WriteFailing()) return "the failure is still said";
        return "";
      },
      false);
  EXPECT_EQ(wrong, "");
  auto db = PostDatabase::Open(file, nullptr);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(test::StoredCount(*db), 21);
  for (const Post& p : large) EXPECT_TRUE(db->Contains(p.project, p.address)) << p.address;
  // Newest first as they were found, and the read mark made while they waited is kept.
  const std::vector<Post> newest = db->Newest(2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].address, later.address);
  EXPECT_EQ(newest[1].address, large.front().address);
  EXPECT_TRUE(newest[1].read);
  EXPECT_EQ(db->UnreadCount(), 20);
}

}  // namespace
}  // namespace qw
