// ProjectList shows the project store: one row per project, in the store's order.
#pragma once

#include <span>

#include "store/project_store.h"
#include "window/window_ops.h"

namespace qw {

enum ProjectColumn {
  kNumberColumn = 0,  // the project's position, from 1
  kSiteNameColumn = 1,
  kUrlColumn = 2,
  kLastTitleColumn = 3,
  kLastTimeColumn = 4,
  kCatalogColumn = 5,
  kSortColumn = 6,
  kAgreeColumn = 7,
  kGbkColumn = 8,
  kRegexColumn = 9,
};

struct ColumnSpec {
  const char* headerUtf8;
  int width;
};
// ProjectList's eleven columns with their headers and widths.
std::span<const ColumnSpec> ProjectListColumns();

// Writes every cell of the project's row; the row must exist.
void ShowProject(WindowOps& window, int row, const Project& project);
// Only the marker's two cells, as a round changes them.
void ShowMarker(WindowOps& window, int row, const Project& project);
// Replaces every row by the store's projects.
void ShowProjects(WindowOps& window, const ProjectStore& store);

}  // namespace qw
