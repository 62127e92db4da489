#include "lists/project_list.h"

namespace qw {
namespace {

constexpr ColumnSpec kColumns[kProjectListColumns] = {
    {"", 20},   {"网站名", 90}, {"网址", 150}, {"最后文章", 80}, {"更新时间", 80}, {"栏", 16},
    {"类", 16}, {"审", 16},     {"gbk", 30},   {"正则", 150},    {"", 0},
};

constexpr Control kList = Control::ProjectList;

void ShowProject(WindowOps& window, int row, const Project& p) {
  window.SetCell(kList, row, kNumberColumn, IntToText(row + 1));
  window.SetCell(kList, row, kSiteNameColumn, p.siteName);
  window.SetCell(kList, row, kUrlColumn, p.url);
  window.SetCell(kList, row, kLastTitleColumn, p.lastTitle);
  window.SetCell(kList, row, kLastTimeColumn, p.lastTime);
  window.SetCell(kList, row, kCatalogColumn, p.catalog);
  window.SetCell(kList, row, kSortColumn, p.sort);
  window.SetCell(kList, row, kAgreeColumn, p.agree);
  window.SetCell(kList, row, kGbkColumn, p.gbk);
  window.SetCell(kList, row, kRegexColumn, p.expression);
  window.SetRowProblem(kList, row, p.problem);
}

}  // namespace

std::span<const ColumnSpec> ProjectListColumns() { return kColumns; }

ProjectListView::ProjectListView(WindowOps& window, ProjectStore& store)
    : window_(window), store_(store) {
  ProjectsReplaced(store);
  store_.SetListener(this);
}

ProjectListView::~ProjectListView() { store_.SetListener(nullptr); }

void ProjectListView::ProjectsReplaced(const ProjectStore& store) {
  window_.DeleteAllRows(kList);
  for (int i = 0; i < store.Count(); ++i)
    ShowProject(window_, window_.InsertRow(kList, -1), *store.At(i));
}

void ProjectListView::ProjectInserted(const ProjectStore& store, int index) {
  ShowProject(window_, window_.InsertRow(kList, index), *store.At(index));
  for (int i = index + 1; i < store.Count(); ++i)
    window_.SetCell(kList, i, kNumberColumn, IntToText(i + 1));
}

void ProjectListView::ProjectChanged(const ProjectStore& store, int index) {
  ShowProject(window_, index, *store.At(index));
}

void ProjectListView::ProjectRemoved(const ProjectStore& store, int index) {
  window_.DeleteRow(kList, index);
  // The numbers below follow, so that each names its project in the editor.
  for (int i = index; i < store.Count(); ++i)
    window_.SetCell(kList, i, kNumberColumn, IntToText(i + 1));
}

}  // namespace qw
