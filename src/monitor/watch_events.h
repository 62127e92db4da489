// What monitoring tells as it goes: typed events, without a word of the user's. The window's
// side turns them into its texts (src/handlers/watch_status.h); a program without a window
// may log them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "store/post.h"
#include "store/project.h"
#include "text/text.h"
#include "web/charset.h"

namespace qw {

// One check, once its posts, marker and trouble are in the stores.
struct CheckReport {
  ProjectHandle handle = 0;
  Text site = {};            // the project's name
  int passChecked = 0;       // the pass's checks so far, this one included
  int passTotal = 0;         // the projects of the pass
  int shownPosts = 0;        // PostList's rows now
  PageTrouble trouble = {};  // the first page's
  bool networkDown = false;  // no forum answers: the trouble is held back from the row
  // The search's own words when it found posts but not all it should (a capture too long, a
  // limit reached); "" otherwise.
  Text searchNote = {};
  int recorded = 0;  // at a project's first check: the threads learnt without being reported
  PageCharset charsetOverride = PageCharset::Undeclared;  // the first one a page declared
  bool pagerElsewhere = false;    // the next page is on another host: not followed
  int pageLimit = 0;              // when not 0: every page up to this many was new
  std::string postsNotKept = {};  // why the found posts could not be written, or ""
  // The projects whose rows show trouble now (this one's included, its host's overload
  // left out), in the list's order.
  std::vector<Text> troubledNow = {};
  Text stamp = {};               // when the check began: "MM-DD hh:mm:ss"
  Text pageView = {};            // the first page with its address
  std::vector<Post> fresh = {};  // the new posts, newest first
};

// A pass that has checked every project once.
struct PassReport {
  int shownPosts = 0;
  long long secondsToNext = 0;  // until the next check is due
  bool networkDown = false;
  std::vector<Text> troubled = {};      // the sites whose pages went wrong, in the order they did
  std::vector<Text> pageLimited = {};   // the sites whose new posts filled every page fetched
  int pageLimit = 0;                    // the most pages a check fetches
  std::set<Text> overloadedHosts = {};  // hosts with more projects than their spacing allows
  bool postsNotKept = false;            // found posts are not in the post database yet
  // The old posts forgotten as the pass ended (the first pass's end, then once a day): how many,
  // after how many days; -1 when that failed, pruneProblem saying why (UTF-8).
  int pruned = 0;
  int keepDays = 0;
  std::string pruneProblem = {};
  std::vector<Post> found = {};  // the pass's new posts, newest first
};

class WatchListener {
 public:
  virtual ~WatchListener() = default;
  // On the window's thread, in the check's own trip there.
  virtual void CheckEnded(const CheckReport& report) = 0;
  virtual void PassEnded(const PassReport& report) = 0;
  // On the window's thread: how a check's POST到网站 went, in the receiver's words.
  virtual void PostsSent(const Text& report) = 0;
  // On the window's thread, between a pass's end and the next check: the seconds until that
  // check, told again each time the count goes down.
  virtual void Waiting(long long secondsToNext) { (void)secondsToNext; }
};

}  // namespace qw
