// The projects in their order and the watching's settings. Owned by the window's thread:
// a worker takes copies through the window operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "store/project.h"
#include "store/watch_settings.h"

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
  ProjectHandle HandleAt(int index) const;  // 0 for a position out of range
  int IndexOf(ProjectHandle handle) const;  // -1 when the project is gone
  std::vector<Project> Projects() const;

  // A project without a lasting id is given a new one, unlike those the store holds; ids
  // given are no change to save (the next save writes them all the same).
  void ReplaceAll(std::vector<Project> projects);
  // Returns the new project's position.
  int Append(Project project);
  // False, changing nothing, for a position out of range.
  bool Replace(int index, Project project);
  // Whether a project of the store has this lasting id.
  bool HasId(const Text& id) const;
  bool Remove(int index);
  // The marker a round found for the project, if it still exists; time is left as it was
  // when empty. Returns the project's position or -1.
  int SetMarker(ProjectHandle handle, const Text& title, const Text& time);
  // What went wrong with the project's page in its last round ("" for nothing).
  void SetProblem(ProjectHandle handle, const PageTrouble& problem);
  // When the project's last check without trouble began (see Project::lastGood).
  void SetLastGood(ProjectHandle handle, const Text& stamp);

  // Whether projects were added, changed or removed since the last ReplaceAll (a load) or
  // MarkSaved. A round's marker and problem are no such change: they come back with the
  // next round, and asking to save after every round would only be in the way.
  bool HasUnsavedChanges() const { return unsaved_; }
  void MarkSaved() { unsaved_ = false; }
  // Moves on with every project added, changed or removed (not with a marker or problem);
  // readable from any thread, so that a worker learns without a trip when to look again.
  std::uint64_t Revision() const { return revision_.load(); }
  // Called on the store's thread each time Revision moves on, so that a worker waiting for
  // changes learns of them at once rather than by looking. One at a time, settable from any
  // thread; an empty function for none. The call is made under a lock that setting takes:
  // once set to another, the last one has returned and is called no more.
  void SetRevisionWaker(std::function<void()> waker);

  // The interval, how new posts are announced and the POST address, as the user last set
  // them (or the settings file gave them).
  WatchSettings watch;

 private:
  struct Entry {
    ProjectHandle handle;
    Project project;
  };
  void GiveId(Project& project) const;
  void MoveRevisionOn();

  std::vector<Entry> entries_;
  ProjectHandle nextHandle_ = 1;
  Listener* listener_ = nullptr;
  bool unsaved_ = false;
  std::atomic<std::uint64_t> revision_{0};
  std::mutex wakerMutex_;
  std::function<void()> waker_;
};

}  // namespace qw
