#include "store/project_store.h"

#include <algorithm>

namespace qw {

const Project* ProjectStore::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &entries_[static_cast<size_t>(index)].project;
}

ProjectHandle ProjectStore::HandleAt(int index) const {
  if (index < 0 || index >= Count()) return 0;
  return entries_[static_cast<size_t>(index)].handle;
}

int ProjectStore::IndexOf(ProjectHandle handle) const {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [handle](const Entry& e) { return e.handle == handle; });
  return it == entries_.end() ? -1 : static_cast<int>(it - entries_.begin());
}

std::vector<Project> ProjectStore::Projects() const {
  std::vector<Project> projects;
  projects.reserve(entries_.size());
  for (const Entry& e : entries_) projects.push_back(e.project);
  return projects;
}

bool ProjectStore::HasId(const Text& id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&id](const Entry& e) { return e.project.id == id; });
}

void ProjectStore::GiveId(Project& project) const {
  while (project.id.empty() || HasId(project.id)) project.id = NewProjectId();
}

void ProjectStore::SetRevisionWaker(std::function<void()> waker) {
  std::lock_guard lock(wakerMutex_);
  waker_ = std::move(waker);
}

void ProjectStore::MoveRevisionOn() {
  ++revision_;
  std::lock_guard lock(wakerMutex_);
  if (waker_) waker_();
}

void ProjectStore::ReplaceAll(std::vector<Project> projects) {
  entries_.clear();
  for (Project& p : projects) {
    if (p.id.empty()) GiveId(p);
    entries_.push_back({nextHandle_++, std::move(p)});
  }
  unsaved_ = false;
  MoveRevisionOn();
  if (listener_) listener_->ProjectsReplaced(*this);
}

int ProjectStore::Append(Project project) {
  if (project.id.empty()) GiveId(project);
  entries_.push_back({nextHandle_++, std::move(project)});
  unsaved_ = true;
  MoveRevisionOn();
  if (listener_) listener_->ProjectInserted(*this, Count() - 1);
  return Count() - 1;
}

bool ProjectStore::Replace(int index, Project project) {
  if (index < 0 || index >= Count()) return false;
  if (project.id.empty()) GiveId(project);
  entries_[static_cast<size_t>(index)].project = std::move(project);
  unsaved_ = true;
  MoveRevisionOn();
  if (listener_) listener_->ProjectChanged(*this, index);
  return true;
}

bool ProjectStore::Remove(int index) {
  if (index < 0 || index >= Count()) return false;
  entries_.erase(entries_.begin() + index);
  unsaved_ = true;
  MoveRevisionOn();
  if (listener_) listener_->ProjectRemoved(*this, index);
  return true;
}

int ProjectStore::SetMarker(ProjectHandle handle, const Text& title, const Text& time) {
  int index = IndexOf(handle);
  if (index < 0) return -1;
  Project& p = entries_[static_cast<size_t>(index)].project;
  if (p.lastTitle == title && (time.empty() || p.lastTime == time)) return index;
  p.lastTitle = title;
  if (!time.empty()) p.lastTime = time;
  if (listener_) listener_->ProjectChanged(*this, index);
  return index;
}

void ProjectStore::SetProblem(ProjectHandle handle, const PageTrouble& problem) {
  const int index = IndexOf(handle);
  if (index < 0) return;
  Project& p = entries_[static_cast<size_t>(index)].project;
  if (p.problem == problem) return;
  p.problem = problem;
  if (listener_) listener_->ProjectChanged(*this, index);
}

void ProjectStore::SetLastGood(ProjectHandle handle, const Text& stamp) {
  const int index = IndexOf(handle);
  if (index < 0) return;
  Project& p = entries_[static_cast<size_t>(index)].project;
  if (p.lastGood == stamp) return;
  p.lastGood = stamp;
  if (listener_) listener_->ProjectChanged(*this, index);
}

}  // namespace qw
