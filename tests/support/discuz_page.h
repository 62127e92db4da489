// Thread-list pages of a Discuz X3.5 forum built from the captured UTF-8 page
// (tests/fixtures/discuz/forumdisplay_inajax_utf8.html): its markup with other threads in it,
// so that tests can post, pin, bump and page threads as a live forum does.
#pragma once

#include <string>
#include <vector>

namespace qw::test {

struct Thread {
  int tid;
  std::string title;  // UTF-8, as Discuz prints it (already HTML-escaped)
};

// Page `page` of the list (the inajax answer), with the pinned threads above the separator
// and the others below it; the pager offers a next page when hasNext.
std::string DiscuzListPage(const std::vector<Thread>& sticky, const std::vector<Thread>& normal,
                           int page = 1, bool hasNext = true);

// The request target under which the watcher asks for that page.
std::string DiscuzListTarget(int page = 1);
// The list address a project watches (before the inajax suffix), on the given server root.
std::string DiscuzListPath();

// The captured page's own threads: pinned 4 and 3, then 35 down to 18.
std::vector<Thread> CapturedStickyThreads();
std::vector<Thread> CapturedNormalThreads();

// Threads tid from..to (either direction) titled "Thread <tid>".
std::vector<Thread> NumberedThreads(int from, int to);

}  // namespace qw::test
