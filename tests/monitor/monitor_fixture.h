// A window that remembers every status text, with projects served by a loopback forum.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "lists/post_list.h"
#include "lists/project_list.h"
#include "store/project_store.h"
#include "support/loopback_server.h"
#include "web/fetcher.h"
#include "window/memory_window.h"

namespace qw::test {

class RecordingWindow : public MemoryWindow {
 public:
  void SetStatusText(int part, const Text& text) override;
  std::vector<Text> StatusHistory(int part);

 private:
  std::mutex historyMutex_;
  std::vector<Text> history_[kStatusPartCount];
};

// A window with the two stores and the lists that show them, wired as in the program, and a
// fetcher.
class StoresTest : public testing::Test {
 protected:
  RecordingWindow window_;
  ProjectStore projects_;
  PostStore posts_;
  Fetcher fetcher_;
  ProjectListSource projectList_{projects_};
  PostListSource postList_{posts_};
};

// "<root>" + one anchor per id + "</root>": "<a href="t.php?tid=ID">NAME-ID</a>".
std::string AnchorPage(const std::string& name, const std::vector<int>& ids);
inline constexpr const char* kSimpleExpression = R"re(<a href="(.*?)">(.*?)</a>)re";

// Has the store know every project of the store as checked before, as after a first check
// that found the threads at seen (absolute addresses): from then on a round reports what is
// new on its pages.
void CheckedBefore(const ProjectStore& projects, PostStore& posts,
                   const std::vector<Text>& seen = {});

// Appends a project whose list page is server's "/p<number>" to the store.
void AddProject(ProjectStore& projects, const LoopbackServer& server, int number);
// The target of that project's page as the monitor asks for it.
std::string ProjectTarget(int number);

}  // namespace qw::test
