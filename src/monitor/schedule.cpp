#include "monitor/schedule.h"

#include <algorithm>

#include "text/text.h"

namespace qw {

Text Schedule::HostKey(const Text& host) { return ToLowerCase(host); }

void Schedule::Update(const std::vector<ScheduledProject>& projects, SteadyTime now) {
  std::map<ProjectHandle, Entry> entries;
  for (const ScheduledProject& project : projects) {
    auto old = entries_.find(project.handle);
    Entry entry;
    if (old == entries_.end()) {
      entry.due = now;
    } else {
      entry = old->second;
      if (!entry.running && !entry.step && entry.interval != project.interval && entry.started)
        entry.due = *entry.started + project.interval;
    }
    // A check under way keeps its host until it ends, as its host's spacing counts from there.
    if (!entry.running) entry.host = HostKey(project.host);
    entry.interval = project.interval;
    entries.emplace(project.handle, entry);
  }
  // A check under way of a project that is gone still ends through Finished or Abandon.
  for (const auto& [handle, entry] : entries_) {
    if (!entry.running || entries.contains(handle)) continue;
    Entry& kept = entries.emplace(handle, entry).first->second;
    kept.gone = true;
  }
  entries_ = std::move(entries);
  for (const auto& [handle, entry] : entries_) hosts_.try_emplace(entry.host);
}

SteadyTime Schedule::ReadyAt(const Entry& entry, SteadyTime due) const {
  auto host = hosts_.find(entry.host);
  return host == hosts_.end() ? due : std::max(due, host->second.freeAt);
}

std::optional<ProjectHandle> Schedule::Start(SteadyTime now) {
  if (running_ >= limits_.parallelChecks) return std::nullopt;
  Entry* best = nullptr;
  ProjectHandle bestHandle = 0;
  for (auto& [handle, entry] : entries_) {
    if (entry.running || hosts_[entry.host].busy || ReadyAt(entry, entry.due) > now) continue;
    if (!best || entry.due < best->due) {
      best = &entry;
      bestHandle = handle;
    }
  }
  if (!best) return std::nullopt;
  best->running = true;
  if (!best->step) best->started = now;
  hosts_[best->host].busy = true;
  ++running_;
  return bestHandle;
}

void Schedule::Finished(ProjectHandle handle, SteadyTime now, bool stepFollows) {
  auto found = entries_.find(handle);
  if (found == entries_.end() || !found->second.running) return;
  Entry& entry = found->second;
  const SteadyTime nextCheck = *entry.started + entry.interval;
  // What ended was a step when one was due; a step gives way to the next check.
  entry.step = stepFollows && !(entry.step && nextCheck <= now);
  entry.due = entry.step ? now : nextCheck;
  Release(found, now);
}

void Schedule::Abandon(ProjectHandle handle, SteadyTime now) {
  auto found = entries_.find(handle);
  if (found == entries_.end() || !found->second.running) return;
  Release(found, now);
}

void Schedule::Release(std::map<ProjectHandle, Entry>::iterator entry, SteadyTime now) {
  entry->second.running = false;
  Host& host = hosts_[entry->second.host];
  host.busy = false;
  host.freeAt = now + limits_.hostSpacing;
  --running_;
  if (entry->second.gone) entries_.erase(entry);
}

bool Schedule::IsStep(ProjectHandle handle) const {
  auto found = entries_.find(handle);
  return found != entries_.end() && found->second.step;
}

void Schedule::CancelStep(ProjectHandle handle) {
  auto found = entries_.find(handle);
  if (found == entries_.end() || found->second.running || !found->second.step) return;
  found->second.step = false;
  found->second.due = *found->second.started + found->second.interval;
}

void Schedule::NoteRequest(const Text& host, SteadyTime now) {
  Host& entry = hosts_[HostKey(host)];
  entry.freeAt = std::max(entry.freeAt, now + limits_.hostSpacing);
}

std::optional<SteadyTime> Schedule::NextStart() const { return Next(false); }

std::optional<SteadyTime> Schedule::NextCheck() const { return Next(true); }

std::optional<SteadyTime> Schedule::Next(bool checksOnly) const {
  if (running_ >= limits_.parallelChecks) return std::nullopt;
  std::optional<SteadyTime> next;
  for (const auto& [handle, entry] : entries_) {
    auto host = hosts_.find(entry.host);
    if (entry.running || (host != hosts_.end() && host->second.busy)) continue;
    const bool skipStep = checksOnly && entry.step;
    const SteadyTime ready = ReadyAt(entry, skipStep ? *entry.started + entry.interval : entry.due);
    if (!next || ready < *next) next = ready;
  }
  return next;
}

std::set<Text> OverloadedHosts(const std::vector<ScheduledProject>& projects, Millis spacing) {
  std::map<Text, double> load;  // the share of each host's time its projects' checks ask for
  for (const ScheduledProject& project : projects) {
    double& share = load[ToLowerCase(project.host)];
    share += project.interval > Millis{0}
                 ? static_cast<double>(spacing.count()) / project.interval.count()
                 : 2.0;
  }
  std::set<Text> hosts;
  for (const ScheduledProject& project : projects)
    if (load[ToLowerCase(project.host)] > 1.0) hosts.insert(project.host);
  return hosts;
}

}  // namespace qw
