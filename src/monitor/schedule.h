// When each project is checked. Every project falls due at its own interval, counted from the
// start of one check to the start of the next. A forum is spared a burst: one check at a time
// per host, the next at least a spacing after the last request ended. Different hosts are
// checked at the same time, up to a limit. Overdue projects (after a pause, a suspend or an
// outage) go in order of lateness, at their host's spacing. A check may leave steps to take
// (one request more each, as its own start and end): the first falls due as the check ends,
// each next one as the one before ends, so behind what was due before; the project's next
// check keeps its time, and the steps still left when it falls due wait until after it.
//
// Bookkeeping only: no clock is read and no thread started here, so that the rules can be
// tested at any speed. Not safe to use from several threads at once.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "store/project.h"
#include "text/text.h"

namespace qw {

using SteadyClock = std::chrono::steady_clock;
using SteadyTime = SteadyClock::time_point;
using Millis = std::chrono::milliseconds;

struct ScheduleLimits {
  Millis hostSpacing{2000};  // from the end of one request to a host to the start of the next
  int parallelChecks = 8;    // checks under way at once, each on a host of its own
};

// A project as the schedule sees it.
struct ScheduledProject {
  ProjectHandle handle = 0;
  Text host;           // projects on one host share its spacing (compared without case)
  Millis interval{0};  // from the start of one check to the start of the next
};

// The hosts (as given) whose projects cannot all be checked within their intervals at one
// check per spacing.
std::set<Text> OverloadedHosts(const std::vector<ScheduledProject>& projects, Millis spacing);

class Schedule {
 public:
  explicit Schedule(ScheduleLimits limits = {}) : limits_(limits) {}

  // The projects as they are now. A new one falls due at now; one gone is forgotten; the
  // others keep when they fall due, moved with a change of their interval.
  void Update(const std::vector<ScheduledProject>& projects, SteadyTime now);

  // The project whose check may start now, the most overdue first: it is due, its host has
  // no check under way and its spacing has passed, and fewer than the limit of checks are
  // under way. It counts as under way until Finished.
  std::optional<ProjectHandle> Start(SteadyTime now);
  // The check Start gave ended at now: the project falls due an interval after its start,
  // its host is free a spacing after now. With stepFollows, Start gives the project next for
  // a step of that check, due at now; the step's own Finished then has the project fall due an
  // interval after the check's start. A step that ends with stepFollows is followed by
  // another in the same way, unless the project's next check is due by now: the check comes
  // first, and whoever keeps the steps says so again as it ends.
  void Finished(ProjectHandle handle, SteadyTime now, bool stepFollows = false);
  // The check or step Start gave was given up at now (a pause): the project stays due as it
  // was, its host waits a spacing from now.
  void Abandon(ProjectHandle handle, SteadyTime now);
  // Whether the project's next start, or the one under way, is a step rather than a check.
  bool IsStep(ProjectHandle handle) const;
  // The step due for the project is not taken: it falls due for its next check, an interval
  // after the last one's start. Nothing changes while a step is under way or none is due.
  void CancelStep(ProjectHandle handle);
  // A request outside the schedule (a trial, a login) went to host at now: the host's next
  // check waits a spacing after it.
  void NoteRequest(const Text& host, SteadyTime now);

  // When Start may next give a project if no check ends before; none when every project is
  // under way or the limit of checks is reached (a check's end is then what to wait for).
  std::optional<SteadyTime> NextStart() const;
  // The same for the next check, a step not counted.
  std::optional<SteadyTime> NextCheck() const;

 private:
  struct Entry {
    Text host;
    Millis interval{0};
    SteadyTime due;
    std::optional<SteadyTime> started;  // of the last check; none before the first
    bool running = false;
    bool step = false;  // the next start is a step of the last check
    bool gone = false;  // no longer among the projects: forgotten when its check ends
  };
  struct Host {
    SteadyTime freeAt;  // no check starts before this
    bool busy = false;
  };
  static Text HostKey(const Text& host);
  // When the entry could start if due then: its host's spacing and due both passed.
  SteadyTime ReadyAt(const Entry& entry, SteadyTime due) const;
  // NextStart, or NextCheck with checksOnly.
  std::optional<SteadyTime> Next(bool checksOnly) const;
  // The end of what Start gave: the host free a spacing after now.
  void Release(std::map<ProjectHandle, Entry>::iterator entry, SteadyTime now);

  ScheduleLimits limits_;
  std::map<ProjectHandle, Entry> entries_;  // handles grow: in the order projects were added
  std::map<Text, Host> hosts_;
  int running_ = 0;
};

}  // namespace qw
