#include "projects/editor.h"

#include "projects/settings.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr Control kList = Control::ProjectList;

}  // namespace

void FillEditor(WindowOps& window, int row) {
  window.SetText(Control::SiteNameEdit, window.Cell(kList, row, kSiteNameColumn));
  window.SetText(Control::ListUrlEdit, window.Cell(kList, row, kUrlColumn));
  window.SetText(Control::LastPostEdit, window.Cell(kList, row, kLastTitleColumn));
  window.SetText(Control::CatalogEdit, window.Cell(kList, row, kCatalogColumn));
  window.SetText(Control::SortEdit, window.Cell(kList, row, kSortColumn));
  window.SetText(Control::AgreeEdit, window.Cell(kList, row, kAgreeColumn));
  window.SetTicked(Control::GbkCheck, CompareText(window.Cell(kList, row, kGbkColumn), "1") == 0);
  window.SetText(Control::SaveToEdit,
                 row == -1 ? Text("0") : window.Cell(kList, row, kNumberColumn));
  window.SetText(Control::RegexCombo, window.Cell(kList, row, kRegexColumn));
  window.SetCurrentTab(kEditorTab);
  window.SetStatusText(kStatusMessagePart, Gbk(" 请编辑配置"));
}

void NewProject(WindowOps& window) {
  FillEditor(window, -1);
  window.SetCurrentTab(kProjectListTab);
}

void EditProject(WindowOps& window) { FillEditor(window, window.SelectedRow(kList)); }

Text NoSuchProjectMessage(const Text& saveTo) {
  return JoinTexts({Gbk(" 没有第 "), saveTo, Gbk(" 个项目，列表未更改")});
}

void SubmitProject(WindowOps& window, MonitorState& state, const std::filesystem::path& file) {
  Text saveTo = window.GetText(Control::SaveToEdit);
  int row;
  if (CompareText(saveTo, "0") == 0) {
    row = window.InsertRow(kList, -1);
  } else {
    row = TextToInt(saveTo) - 1;
    // Writing a missing row would do nothing, and reporting success then would mislead.
    if (row < 0 || row >= window.RowCount(kList)) {
      window.SetStatusText(kStatusMessagePart, NoSuchProjectMessage(saveTo));
      return;
    }
  }
  window.SetCell(kList, row, kNumberColumn, NumberToText(static_cast<double>(row) + 1));
  window.SetCell(kList, row, kSiteNameColumn, window.GetText(Control::SiteNameEdit));
  window.SetCell(kList, row, kUrlColumn, window.GetText(Control::ListUrlEdit));
  window.SetCell(kList, row, kLastTitleColumn, window.GetText(Control::LastPostEdit));
  window.SetCell(kList, row, kCatalogColumn, window.GetText(Control::CatalogEdit));
  window.SetCell(kList, row, kSortColumn, window.GetText(Control::SortEdit));
  window.SetCell(kList, row, kAgreeColumn, window.GetText(Control::AgreeEdit));
  window.SetCell(kList, row, kGbkColumn, window.IsTicked(Control::GbkCheck) ? "1" : "0");
  window.SetCell(kList, row, kRegexColumn, window.GetText(Control::RegexCombo));
  state.projectCount = window.RowCount(kList);
  window.SetStatusText(kStatusMessagePart,
                       Gbk(" 网页列表更新成功！总数：") + IntToText(state.projectCount));
  SaveProjects(window, file);
}

void OnChangeRule(WindowOps& window) { window.SetDisabled(Control::SubmitButton, true); }

}  // namespace qw
