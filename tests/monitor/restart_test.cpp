// The program killed at any moment and started again: every thread it had found is known,
// none is reported twice, and those it had not yet written are reported once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "store/post_database.h"
#include "support/one_pass.h"
#include "support/temp_dir.h"

namespace qw {
namespace {

using test::LoopbackServer;
constexpr int kProjects = 3;
constexpr int kThreadsPerProject = 5;

// The projects as loaded from a settings file that holds no ids and is never saved: each
// start finds their ids in the post database.
void AddProjects(ProjectStore& projects, PostStore& posts, const std::string& root) {
  std::vector<Project> loaded;
  for (int i = 0; i < kProjects; ++i) {
    Project& p = loaded.emplace_back();
    p.siteName = "site" + std::to_string(i);
    p.url = root + "/p" + std::to_string(i);
    p.gbk = Text("1");
    p.expression = test::kSimpleExpression;
  }
  ASSERT_EQ(posts.IdentifyProjects(loaded), "");
  projects.ReplaceAll(std::move(loaded));
  // Watched for a while already: a round reports what is new.
  test::CheckedBefore(projects, posts);
}

// The program's part, run in a process of its own: rounds without end over the projects,
// the posts kept in the database. Does nothing unless started by the test below.
TEST(RestartChild, RoundsUntilKilled) {
  const char* database = std::getenv("QW_RESTART_DATABASE");
  const char* root = std::getenv("QW_RESTART_FORUM");
  if (!database || !root) GTEST_SKIP() << "run by KilledBetweenOutcomes only";
  MemoryWindow window;
  ProjectStore projects;
  PostStore posts;
  ASSERT_EQ(posts.Open(database), "");
  AddProjects(projects, posts, root);
  Fetcher fetcher;
  for (;;)
    test::CheckEveryProjectOnce(window, projects, posts, fetcher, {}, {.projectPauseMs = 150});
}

TEST(Restart, KilledBetweenOutcomesNothingLostNothingTwice) {
  test::TempDir dir;
  const std::string database = (dir.path() / "posts.db").string();
  LoopbackServer server;
  for (int i = 0; i < kProjects; ++i) {
    const std::string name = std::string("s") + std::to_string(i);
    std::initializer_list<int> ids = {i * 10 + 1, i * 10 + 2, i * 10 + 3, i * 10 + 4, i * 10 + 5};
    server.Answer(test::ProjectTarget(i), LoopbackServer::Response(test::AnchorPage(name, ids)));
  }
  const std::string root = server.Url("");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    setenv("QW_RESTART_DATABASE", database.c_str(), 1);
    setenv("QW_RESTART_FORUM", root.c_str(), 1);
    execl("/proc/self/exe", "restart-child", "--gtest_filter=RestartChild.RoundsUntilKilled",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Killed after its second project's page was asked for: between or within outcomes.
  const bool asked = server.WaitForRequests(2, std::chrono::seconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(asked);

  std::string problem;
  std::set<Text> kept;
  {
    auto stored = PostDatabase::Open(database, &problem);
    ASSERT_NE(stored, nullptr) << problem;
    EXPECT_EQ(problem, "");  // not damaged
    for (const Post& p : stored->Newest(1000)) EXPECT_TRUE(kept.insert(p.address).second);
  }
  EXPECT_EQ(kept.size() % kThreadsPerProject, 0u);  // whole outcomes only
  EXPECT_GE(kept.size(), static_cast<size_t>(kThreadsPerProject));

  // Started again (the markers were never saved): only what was not written is reported.
  MemoryWindow window;
  ProjectStore projects;
  PostStore posts;
  ASSERT_EQ(posts.Open(database), "");
  const int shownBefore = posts.ShownCount();
  EXPECT_EQ(shownBefore, static_cast<int>(kept.size()));
  AddProjects(projects, posts, root);
  Fetcher fetcher;
  test::CheckEveryProjectOnce(window, projects, posts, fetcher, {}, {.projectPauseMs = 0});
  std::set<Text> all = kept;
  for (int row = 0; row < posts.ShownCount() - shownBefore; ++row) {
    const Text& address = posts.Shown()[static_cast<size_t>(row)].address;
    EXPECT_FALSE(kept.contains(address)) << "reported twice: " << address;
    all.insert(address);
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kProjects * kThreadsPerProject));
  EXPECT_EQ(posts.ShownCount(), kProjects * kThreadsPerProject);
}

}  // namespace
}  // namespace qw
