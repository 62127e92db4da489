// ProjectList shows the project store: one row per project, in the store's order, numbered
// from 1 by position.
#pragma once

#include <span>

#include "store/project_store.h"
#include "window/window_ops.h"

namespace qw {

enum ProjectColumn {
  kNumberColumn = 0,
  kSiteNameColumn = 1,
  kUrlColumn = 2,
  kLastTitleColumn = kProjectListLastTitleColumn,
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

// Keeps ProjectList in step with the store for as long as it lives. Use on the window's
// thread, as the store.
class ProjectListView : public ProjectStore::Listener {
 public:
  // Shows what the store holds now, then follows it.
  ProjectListView(WindowOps& window, ProjectStore& store);
  ~ProjectListView() override;
  ProjectListView(const ProjectListView&) = delete;
  ProjectListView& operator=(const ProjectListView&) = delete;

  void ProjectsReplaced(const ProjectStore& store) override;
  void ProjectInserted(const ProjectStore& store, int index) override;
  void ProjectChanged(const ProjectStore& store, int index) override;
  void ProjectRemoved(const ProjectStore& store, int index) override;

 private:
  WindowOps& window_;
  ProjectStore& store_;
};

}  // namespace qw
