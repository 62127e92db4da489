#include "monitor_fixture.h"

#include "lists/project_list.h"

namespace qw::test {

void RecordingWindow::SetStatusText(int part, const Text& text) {
  MemoryWindow::SetStatusText(part, text);
  std::lock_guard lock(historyMutex_);
  if (part >= 0 && part < kStatusPartCount) history_[part].push_back(text);
}

std::vector<Text> RecordingWindow::StatusHistory(int part) {
  std::lock_guard lock(historyMutex_);
  return history_[part];
}

std::string AnchorPage(const std::string& name, const std::vector<int>& ids) {
  std::string text = "<root>";
  for (int id : ids) {
    text += "<a href=\"t.php?tid=" + std::to_string(id) + "\">" + name + "-" + std::to_string(id) +
            "</a>\r\n";
  }
  return text + "</root>";
}

void CheckedBefore(const ProjectStore& projects, PostStore& posts, const std::vector<Text>& seen) {
  for (int row = 0; row < projects.Count(); ++row) {
    const Text& id = projects.At(row)->id;
    std::vector<Post> known;
    for (const Text& address : seen) known.push_back({.project = id, .address = address});
    if (known.empty()) known.push_back({.project = id, .address = "http://checked.invalid/"});
    posts.Record(std::move(known));
  }
}

std::string ProjectTarget(int number) { return "/p" + std::to_string(number) + "?inajax=1"; }

void AddProject(ProjectStore& projects, const LoopbackServer& server, int number) {
  Project p;
  p.siteName = "site" + std::to_string(number);
  p.url = server.Url("/p" + std::to_string(number));
  p.gbk = Text("1");
  p.expression = kSimpleExpression;
  projects.Append(p);
}

}  // namespace qw::test
