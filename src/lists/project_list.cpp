#include "lists/project_list.h"

namespace qw {
namespace {

constexpr ColumnSpec kColumns[kProjectListColumns] = {
    {"", 20},   {"网站名", 90}, {"网址", 150}, {"最后文章", 80}, {"更新时间", 80}, {"栏", 16},
    {"类", 16}, {"审", 16},     {"gbk", 30},   {"正则", 150},    {"", 0},
};

constexpr Control kList = Control::ProjectList;

}  // namespace

std::span<const ColumnSpec> ProjectListColumns() { return kColumns; }

void ShowProject(WindowOps& window, int row, const Project& p) {
  window.SetCell(kList, row, kNumberColumn, IntToText(row + 1));
  window.SetCell(kList, row, kSiteNameColumn, p.siteName);
  window.SetCell(kList, row, kUrlColumn, p.url);
  window.SetCell(kList, row, kCatalogColumn, p.catalog);
  window.SetCell(kList, row, kSortColumn, p.sort);
  window.SetCell(kList, row, kAgreeColumn, p.agree);
  window.SetCell(kList, row, kGbkColumn, p.gbk);
  window.SetCell(kList, row, kRegexColumn, p.expression);
  ShowMarker(window, row, p);
}

void ShowMarker(WindowOps& window, int row, const Project& p) {
  window.SetCell(kList, row, kLastTitleColumn, p.lastTitle);
  window.SetCell(kList, row, kLastTimeColumn, p.lastTime);
}

void ShowProjects(WindowOps& window, const ProjectStore& store) {
  window.DeleteAllRows(kList);
  for (int i = 0; i < store.Count(); ++i)
    ShowProject(window, window.InsertRow(kList, -1), *store.At(i));
}

}  // namespace qw
