#include "monitor_fixture.h"

#include "projects/settings.h"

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

std::string AnchorPage(const std::string& name, std::initializer_list<int> ids) {
  std::string text = "<root>";
  for (int id : ids) {
    text += "<a href=\"t.php?tid=" + std::to_string(id) + "\">" + name + "-" + std::to_string(id) +
            "</a>\r\n";
  }
  return text + "</root>";
}

std::string ProjectTarget(int number) { return "/p" + std::to_string(number) + "?inajax=1"; }

void AddProject(MemoryWindow& window, MonitorState& state, const LoopbackServer& server,
                int number) {
  int row = window.InsertRow(Control::ProjectList, -1);
  window.SetCell(Control::ProjectList, row, kNumberColumn, IntToText(row + 1));
  window.SetCell(Control::ProjectList, row, kSiteNameColumn, "site" + std::to_string(number));
  window.SetCell(Control::ProjectList, row, kUrlColumn, server.Url("/p" + std::to_string(number)));
  window.SetCell(Control::ProjectList, row, kGbkColumn, "1");
  window.SetCell(Control::ProjectList, row, kRegexColumn, kSimpleExpression);
  state.projectCount = window.RowCount(Control::ProjectList);
}

}  // namespace qw::test
