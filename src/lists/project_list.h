// ProjectList shows the project store: one row per project, in the store's order, numbered
// from 1 by position.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "store/post_store.h"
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
  kUnreadColumn = 10,
  kStatusColumn = 11,  // how the last check went, in words
};

// ProjectList's columns with their headers and widths.
std::span<const ListColumn> ProjectListColumns();

// The project store as ProjectList shows it, for as long as it lives, with each project's
// unread posts counted by the post store when one is given (which must outlive it). Use on
// the window's thread, as the stores.
class ProjectListSource : public ListSource,
                          public ProjectStore::Listener,
                          public PostStore::Listener {
 public:
  explicit ProjectListSource(ProjectStore& store, PostStore* posts = nullptr);
  ~ProjectListSource() override;

  std::span<const ListColumn> Columns() const override { return ProjectListColumns(); }
  int RowCount() const override { return store_.Count(); }
  Text Cell(int row, int column) const override;
  RowState State(int row) const override;

  void ProjectsReplaced(const ProjectStore& store) override;
  void ProjectInserted(const ProjectStore& store, int index) override;
  void ProjectChanged(const ProjectStore& store, int index) override;
  void ProjectRemoved(const ProjectStore& store, int index) override;

  // The unread counts follow the posts.
  void PostsAdded(const PostStore& store, int count) override;
  void PostsTrimmed(const PostStore&) override {}
  void PostsReplaced(const PostStore& store) override;
  void PostChanged(const PostStore&, int) override {}
  void PostUpdated(const PostStore& store, const Post& post) override;

 private:
  // Tells of the rows of the project (by its lasting id; every row for "") whose look changed.
  void Refresh(const Text& project);
  // A row's cells and problem as last announced: a round sets every project's marker again,
  // and a row that looks the same must cost the window nothing.
  std::vector<Text> Look(int row) const;
  void Remember();

  // The newest post the post store keeps of a project, as 最后文章 and 更新时间 show it while
  // the settings file holds no marker: read once per project.
  const Post* NewestKept(const Project& p) const;

  ProjectStore& store_;
  PostStore* posts_;
  std::vector<std::vector<Text>> shown_;
  mutable std::map<Text, std::optional<Post>> newestKept_;  // by project id
};

// ProjectChoiceSource's one column.
std::span<const ListColumn> ProjectChoiceColumns();

// The projects as a chooser of posts offers them: "全部" in row 0, then each project of
// ProjectList by its site name, row n + 1 for its row n, following its changes.
class ProjectChoiceSource : public ListSource, private ListSource::Watcher {
 public:
  explicit ProjectChoiceSource(ProjectListSource& projects);
  ~ProjectChoiceSource() override;

  std::span<const ListColumn> Columns() const override;
  int RowCount() const override;
  Text Cell(int row, int column) const override;

 private:
  void RowsInserted(int first, int last) override { NotifyInserted(first + 1, last + 1); }
  void RowsRemoved(int first, int last) override { NotifyRemoved(first + 1, last + 1); }
  void RowsChanged(int first, int last) override { NotifyChanged(first + 1, last + 1); }
  void Reset() override { NotifyReset(); }
  void SourceGone() override;

  ProjectListSource* projects_;
};

}  // namespace qw
