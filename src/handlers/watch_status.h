// Monitoring's events as the window shows them: the status bar's texts, the page view and
// the time of the last check.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "monitor/watch_events.h"
#include "window/window_ops.h"

namespace qw {

// What the end-of-pass text adds while found posts cannot be written to the post database.
inline constexpr const char* kPostsNotKeptText =
    "  找到的帖子没能存进帖子数据库，只在本次运行中记得（下次找到新帖时再试）";

// Told on the window's thread of each pass that ran to its end, with the posts it found,
// newest first.
using RoundEnded = std::function<void(const std::vector<Post>& found)>;

// A check's text names, besides its own news, every project whose row shows trouble, so that a
// warning stays in view until a later check of its project has something newer to say. The
// end of a pass stays while the seconds to the next check count down (unless something else
// took the status bar meanwhile).
class WatchStatus : public WatchListener {
 public:
  explicit WatchStatus(WindowOps& window, RoundEnded ended = {})
      : window_(window), ended_(std::move(ended)) {}

  void CheckEnded(const CheckReport& report) override;
  void PassEnded(const PassReport& report) override;
  void PostsSent(const Text& report) override;
  void Waiting(long long secondsToNext) override;

 private:
  void Show(const Text& text);

  WindowOps& window_;
  RoundEnded ended_;
  std::optional<PassReport> pass_;  // the last pass's end until the next check (without posts)
  size_t passFound_ = 0;            // the posts that pass found
  Text sent_;                       // what POST到网站 said after it
  Text shown_;                      // the message part as last set here
};

// The status bar's text for a check.
Text CheckText(const CheckReport& report);
// The status bar's right part after a check: when it began, and whether the list was not had.
Text CheckTimeText(const CheckReport& report);
// The status bar's text at the end of a pass that found newPosts posts.
Text PassEndText(const PassReport& report, size_t newPosts);

}  // namespace qw
