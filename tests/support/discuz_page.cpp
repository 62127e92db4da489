#include "support/discuz_page.h"

#include <cctype>
#include <stdexcept>

#include "support/fixtures.h"

namespace qw::test {
namespace {

struct Parts {
  std::string head, stickyRow, separator, normalRow, tail;
  std::vector<Thread> sticky, normal;
};

std::string Between(const std::string& text, size_t from, size_t to) {
  return text.substr(from, to - from);
}

// One row of the list: the tbody whose id is `kind`_`tid`, through its </tbody>.
size_t RowEnd(const std::string& page, size_t start) {
  return page.find("</tbody>", start) + std::string("</tbody>").size();
}

const Parts& Captured() {
  static const Parts parts = [] {
    const std::string page = ReadFixture("forumdisplay_inajax_utf8.html");
    Parts p;
    const size_t firstSticky = page.find("<tbody id=\"stickthread_4\"");
    const size_t separator = page.find("<tbody id=\"separatorline\"");
    const size_t firstNormal = page.find("<tbody id=\"normalthread_");
    const size_t lastNormal = page.rfind("<tbody id=\"normalthread_");
    if (firstSticky == std::string::npos || separator == std::string::npos ||
        firstNormal == std::string::npos)
      throw std::runtime_error("the captured list page is not as expected");
    p.head = page.substr(0, firstSticky);
    p.stickyRow = Between(page, firstSticky, RowEnd(page, firstSticky));
    p.separator = Between(page, separator, firstNormal);
    p.normalRow = Between(page, firstNormal, RowEnd(page, firstNormal));
    p.tail = page.substr(RowEnd(page, lastNormal));
    // Every thread's title anchor, and its number from the address in front of it.
    const std::string anchor = "onclick=\"atarget(this)\" class=\"s xst\">";
    for (size_t at = page.find(anchor); at != std::string::npos; at = page.find(anchor, at + 1)) {
      const size_t tid = page.rfind("tid=", at) + 4;
      const size_t titleStart = at + anchor.size();
      Thread t{std::stoi(page.substr(tid)),
               page.substr(titleStart, page.find("</a>", titleStart) - titleStart)};
      (at < separator ? p.sticky : p.normal).push_back(t);
    }
    return p;
  }();
  return parts;
}

// The template row with another thread's number and title.
std::string Row(const std::string& row, int templateTid, const std::string& templateTitle,
                const Thread& thread) {
  std::string out = row;
  out.replace(out.find(templateTitle), templateTitle.size(), thread.title);
  const std::string from = std::to_string(templateTid), to = std::to_string(thread.tid);
  for (const std::string pattern : {"tid=", "_", "'"}) {
    for (size_t at = 0; (at = out.find(pattern + from, at)) != std::string::npos;) {
      const size_t end = at + pattern.size() + from.size();
      if (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end]))) {
        at = end;
        continue;
      }
      out.replace(at + pattern.size(), from.size(), to);
      at += pattern.size() + to.size();
    }
  }
  return out;
}

std::string WithPager(std::string text, int page, bool hasNext) {
  const std::string replacement =
      hasNext ? "<a href=\"forum.php?mod=forumdisplay&fid=2&amp;page=" + std::to_string(page + 1) +
                    "\" class=\"nxt\">"
              : "<a href=\"forum.php?mod=forumdisplay&fid=2\" class=\"last\">";
  const std::string next = "\" class=\"nxt\">";
  for (size_t at = text.find(next); at != std::string::npos; at = text.find(next, at)) {
    const size_t start = text.rfind("<a href=\"", at);
    text.replace(start, at + next.size() - start, replacement);
    at = start + replacement.size();
  }
  return text;
}

}  // namespace

std::string DiscuzListPage(const std::vector<Thread>& sticky, const std::vector<Thread>& normal,
                           int page, bool hasNext) {
  const Parts& p = Captured();
  std::string out = WithPager(p.head, page, hasNext);
  for (const Thread& t : sticky) out += Row(p.stickyRow, p.sticky[0].tid, p.sticky[0].title, t);
  out += p.separator;
  for (const Thread& t : normal) out += Row(p.normalRow, p.normal[0].tid, p.normal[0].title, t);
  return out + WithPager(p.tail, page, hasNext);
}

std::string DiscuzListPath() { return "/forum.php?mod=forumdisplay&fid=2"; }

std::string DiscuzListTarget(int page) {
  return DiscuzListPath() + (page == 1 ? "" : "&page=" + std::to_string(page)) + "&inajax=1";
}

std::vector<Thread> CapturedStickyThreads() { return Captured().sticky; }
std::vector<Thread> CapturedNormalThreads() { return Captured().normal; }

std::vector<Thread> NumberedThreads(int from, int to) {
  std::vector<Thread> threads;
  const int step = from <= to ? 1 : -1;
  for (int tid = from; tid != to + step; tid += step)
    threads.push_back({tid, "Thread " + std::to_string(tid)});
  return threads;
}

}  // namespace qw::test
