#include "lists/project_list.h"

#include <algorithm>
#include <array>

#include "lists/trouble_text.h"
#include "text/codepage.h"

namespace qw {
namespace {

// One row per column, in the list's order: a project's field is shown by naming it here.
struct ProjectColumnRow {
  ListColumn column;
  Text Project::*field;  // nullptr: the row's number (column 0), shown's text or nothing
  Text (*shown)(const Project&) = nullptr;  // a text made from the project's fields
};

// "hh:mm" of a time stamp "MM-DD hh:mm:ss".
Text ClockOf(const Text& stamp) { return stamp.size() >= 11 ? stamp.substr(6, 5) : stamp; }

// 状态: how the last check went, in words, with when the list was last had.
Text StatusCell(const Project& p) {
  const Text trouble = TroubleText(p.problem);
  if (IsFailure(p.problem)) {
    return trouble + (p.lastGood.empty()
                          ? Gbk("（从未成功）")
                          : JoinTexts({Gbk("（上次成功 "), ClockOf(p.lastGood), Gbk("）")}));
  }
  if (p.lastGood.empty()) return trouble;
  return JoinTexts(
      {trouble.empty() ? Gbk("正常") : trouble, Gbk("（"), ClockOf(p.lastGood), Gbk(" 取得）")});
}

constexpr ProjectColumnRow kProjectColumns[] = {
    {{"", 20}, nullptr},
    {{"网站名", 90, false, true}, &Project::siteName},
    {{"网址", 150}, &Project::url},
    {{"最后文章", 80, true}, &Project::lastTitle},
    {{"更新时间", 80}, &Project::lastTime},
    {{"栏", 16}, &Project::catalog},
    {{"类", 16}, &Project::sort},
    {{"审", 16}, &Project::agree},
    {{"gbk", 30}, &Project::gbk},
    {{"正则", 150}, &Project::expression},
    {{"未读", 36}, nullptr},  // counted by the post store
    {{"状态", 150}, nullptr, &StatusCell},
    {{"", 0}, nullptr},  // spare
};
constexpr size_t kColumnCount = std::size(kProjectColumns);

constexpr std::array<ListColumn, kColumnCount> kColumns = [] {
  std::array<ListColumn, kColumnCount> columns{};
  for (size_t i = 0; i < kColumnCount; ++i) columns[i] = kProjectColumns[i].column;
  return columns;
}();

}  // namespace

std::span<const ListColumn> ProjectListColumns() { return kColumns; }

ProjectListSource::ProjectListSource(ProjectStore& store, PostStore* posts)
    : store_(store), posts_(posts) {
  Remember();
  store_.SetListener(this);
  if (posts_) posts_->AddListener(this);
}

ProjectListSource::~ProjectListSource() {
  store_.SetListener(nullptr);
  if (posts_) posts_->RemoveListener(this);
}

Text ProjectListSource::Cell(int row, int column) const {
  const Project* p = store_.At(row);
  if (!p || column < 0 || column >= static_cast<int>(kColumnCount)) return {};
  if (column == kNumberColumn) return IntToText(row + 1);
  if (column == kUnreadColumn) {
    const int unread = posts_ && !p->id.empty() ? posts_->UnreadCount(p->id) : 0;
    return unread > 0 ? IntToText(unread) : Text();
  }
  // A marker the file never got (checks ran, nothing was saved): what the posts kept say.
  if ((column == kLastTitleColumn || column == kLastTimeColumn) && p->lastTitle.empty() &&
      p->lastTime.empty()) {
    const Post* newest = NewestKept(*p);
    if (!newest) return {};
    return column == kLastTitleColumn ? newest->title : newest->time;
  }
  const ProjectColumnRow& entry = kProjectColumns[static_cast<size_t>(column)];
  if (entry.shown) return entry.shown(*p);
  return entry.field ? p->*entry.field : Text();
}

const Post* ProjectListSource::NewestKept(const Project& p) const {
  if (!posts_ || p.id.empty()) return nullptr;
  auto [at, added] = newestKept_.try_emplace(p.id);
  if (added) {
    std::vector<Post> newest = posts_->Newest(p.id, 1);
    if (!newest.empty()) at->second = std::move(newest.front());
  }
  return at->second ? &*at->second : nullptr;
}

RowState ProjectListSource::State(int row) const {
  const Project* p = store_.At(row);
  return p ? RowState{.problem = TroubleText(p->problem)} : RowState{};
}

std::vector<Text> ProjectListSource::Look(int row) const {
  std::vector<Text> look;
  for (int column = 0; column < static_cast<int>(kColumnCount); ++column)
    look.push_back(Cell(row, column));
  look.push_back(State(row).problem);
  return look;
}

void ProjectListSource::Remember() {
  shown_.clear();
  for (int row = 0; row < store_.Count(); ++row) shown_.push_back(Look(row));
}

void ProjectListSource::ProjectsReplaced(const ProjectStore&) {
  newestKept_.clear();
  Remember();
  NotifyReset();
}

void ProjectListSource::ProjectInserted(const ProjectStore& store, int index) {
  Remember();
  NotifyInserted(index, index);
  // The numbers below follow, so that each names its project in the editor.
  NotifyChanged(index + 1, store.Count() - 1);
}

void ProjectListSource::ProjectChanged(const ProjectStore&, int index) {
  std::vector<Text> look = Look(index);
  if (index < 0 || index >= static_cast<int>(shown_.size()) ||
      shown_[static_cast<size_t>(index)] == look)
    return;
  shown_[static_cast<size_t>(index)] = std::move(look);
  NotifyChanged(index, index);
}

void ProjectListSource::Refresh(const Text& project) {
  for (int row = 0; row < store_.Count() && row < static_cast<int>(shown_.size()); ++row) {
    if (!project.empty() && store_.At(row)->id != project) continue;
    std::vector<Text> look = Look(row);
    if (shown_[static_cast<size_t>(row)] == look) continue;
    shown_[static_cast<size_t>(row)] = std::move(look);
    NotifyChanged(row, row);
  }
}

void ProjectListSource::PostsAdded(const PostStore& store, int count) {
  std::vector<Text> projects;
  for (int row = 0; row < count && row < store.ShownCount(); ++row) {
    const Text& project = store.Shown()[static_cast<size_t>(row)].project;
    if (!project.empty() && std::find(projects.begin(), projects.end(), project) == projects.end())
      projects.push_back(project);
    newestKept_.erase(project);
  }
  for (const Text& project : projects) Refresh(project);
}

void ProjectListSource::PostsReplaced(const PostStore&) {
  newestKept_.clear();
  Refresh({});
}

void ProjectListSource::PostUpdated(const PostStore&, const Post& post) {
  if (!post.project.empty()) Refresh(post.project);
}

ProjectChoiceSource::ProjectChoiceSource(ProjectListSource& projects) : projects_(&projects) {
  projects_->AddWatcher(this);
}

ProjectChoiceSource::~ProjectChoiceSource() {
  if (projects_) projects_->RemoveWatcher(this);
}

std::span<const ListColumn> ProjectChoiceColumns() {
  static constexpr ListColumn kChoice[] = {{"网站名", 0}};
  return kChoice;
}

std::span<const ListColumn> ProjectChoiceSource::Columns() const { return ProjectChoiceColumns(); }

int ProjectChoiceSource::RowCount() const { return 1 + (projects_ ? projects_->RowCount() : 0); }

Text ProjectChoiceSource::Cell(int row, int column) const {
  if (column != 0) return {};
  if (row == 0) return Gbk("全部");
  return projects_ ? projects_->Cell(row - 1, kSiteNameColumn) : Text();
}

void ProjectChoiceSource::SourceGone() {
  projects_ = nullptr;
  NotifyReset();
}

void ProjectListSource::ProjectRemoved(const ProjectStore& store, int index) {
  Remember();
  NotifyRemoved(index, index);
  NotifyChanged(index, store.Count() - 1);
}

}  // namespace qw
