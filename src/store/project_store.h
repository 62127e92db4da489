// The projects in their order, the interval between rounds and the round cursor. Owned by
// the window's thread: a worker takes copies through the window operations.
#pragma once

#include <vector>

#include "store/project.h"

namespace qw {

class ProjectStore {
 public:
  // Told of every change once it is made: the list that shows the store follows it so.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void ProjectsReplaced(const ProjectStore& store) = 0;
    virtual void ProjectInserted(const ProjectStore& store, int index) = 0;
    virtual void ProjectChanged(const ProjectStore& store, int index) = 0;
    virtual void ProjectRemoved(const ProjectStore& store, int index) = 0;
  };

  ProjectStore() = default;
  ProjectStore(const ProjectStore&) = delete;
  ProjectStore& operator=(const ProjectStore&) = delete;
  // One listener at a time; nullptr for none.
  void SetListener(Listener* listener) { listener_ = listener; }

  int Count() const { return static_cast<int>(entries_.size()); }
  // nullptr for a position out of range.
  const Project* At(int index) const;
  ProjectId IdAt(int index) const;  // 0 for a position out of range
  int IndexOf(ProjectId id) const;  // -1 when the project is gone
  std::vector<Project> Projects() const;

  void ReplaceAll(std::vector<Project> projects);
  // Returns the new project's position.
  int Append(Project project);
  // False, changing nothing, for a position out of range.
  bool Replace(int index, Project project);
  bool Remove(int index);
  // The marker a round found for the project, if it still exists; time is left as it was
  // when empty. Returns the project's position or -1.
  int SetMarker(ProjectId id, const Text& title, const Text& time);
  // What went wrong with the project's page in its last round ("" for nothing).
  void SetProblem(ProjectId id, const Text& problem);

  // Whether projects were added, changed or removed since the last ReplaceAll (a load) or
  // MarkSaved. A round's marker and problem are no such change: they come back with the
  // next round, and asking to save after every round would only be in the way.
  bool HasUnsavedChanges() const { return unsaved_; }
  void MarkSaved() { unsaved_ = false; }

  // IntervalEdit's text as last loaded or saved.
  Text interval;
  // 0-based position of the next project a round fetches.
  int roundCursor = 0;

 private:
  struct Entry {
    ProjectId id;
    Project project;
  };
  std::vector<Entry> entries_;
  ProjectId nextId_ = 1;
  Listener* listener_ = nullptr;
  bool unsaved_ = false;
};

}  // namespace qw
