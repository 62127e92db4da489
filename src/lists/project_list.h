// ProjectList shows the project store: one row per project, in the store's order, numbered
// from 1 by position.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "store/project_store.h"
#include "window/list_source.h"

namespace qw {

// The columns the code names; the others are only shown (see kProjectColumns in the .cpp).
enum ProjectColumn {
  kNumberColumn = 0,
  kSiteNameColumn = 1,
  kUrlColumn = 2,
  kLastTitleColumn = 3,
  kLastTimeColumn = 4,
  kGbkColumn = 8,
  kRegexColumn = 9,
  kStatusColumn = 10,  // how the last check went, in words
};

// ProjectList's columns with their headers and widths.
std::span<const ListColumn> ProjectListColumns();

// The project store as ProjectList shows it, for as long as it lives. Use on the window's
// thread, as the store.
class ProjectListSource : public ListSource, public ProjectStore::Listener {
 public:
  explicit ProjectListSource(ProjectStore& store);
  ~ProjectListSource() override;

  std::span<const ListColumn> Columns() const override { return ProjectListColumns(); }
  int RowCount() const override { return store_.Count(); }
  Text Cell(int row, int column) const override;
  RowState State(int row) const override;

  void ProjectsReplaced(const ProjectStore& store) override;
  void ProjectInserted(const ProjectStore& store, int index) override;
  void ProjectChanged(const ProjectStore& store, int index) override;
  void ProjectRemoved(const ProjectStore& store, int index) override;

 private:
  // A row's cells and problem as last announced: a round sets every project's marker again,
  // and a row that looks the same must cost the window nothing.
  std::vector<Text> Look(int row) const;
  void Remember();

  ProjectStore& store_;
  std::vector<std::vector<Text>> shown_;
};

}  // namespace qw
