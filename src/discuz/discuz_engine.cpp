#include "discuz/discuz_engine.h"

#include <algorithm>
#include <string_view>

#include "text/codepage.h"
#include "web/url.h"

namespace qw {
namespace {

bool IsLoginAddress(std::string_view address) {
  return FindText(address, "mod=logging", 1, true) != -1;
}

// The answer's Location header, "" when it has none.
Text LocationOf(const Text& headers) {
  constexpr std::string_view kName = "Location:";
  for (std::string_view line : SplitLines(headers)) {
    if (line.size() > kName.size() &&
        CompareTextIgnoreCase(line.substr(0, kName.size()), kName) == 0)
      return Text(TrimSpacesAndTabs(line.substr(kName.size())));
  }
  return {};
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of name in a query "a=1&b=2", "" when it has none.
std::string_view QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return {};
}

// The digits right after prefix at the start of text; "" when it does not start so.
std::string_view NumberAfter(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return {};
  text.remove_prefix(prefix.size());
  const size_t end = std::min(text.find_first_not_of("0123456789"), text.size());
  return text.substr(0, end);
}

class DiscuzEngine final : public ForumEngine {
 public:
  Text ListPageAddress(const Text& listAddress) const override { return WithInajax(listAddress); }

  // Discuz puts its pinned threads above this row of the list; a board without any still has
  // the row, at the top.
  size_t PinnedEnd(const Text& page) const override { return page.find("separatorline"); }

  // The pager's "next page" link: <a href="..." class="nxt">.
  Text PagerNext(const Text& page, const Text& address) const override {
    const size_t nxt = page.find("class=\"nxt\"");
    if (nxt == Text::npos) return {};
    const size_t anchor = page.rfind("<a ", nxt);
    if (anchor == Text::npos) return {};
    const size_t href = page.find("href=\"", anchor);
    if (href == Text::npos || href > nxt) return {};
    const size_t end = page.find('"', href + 6);
    if (end == Text::npos || end > nxt) return {};
    Text link = ReplaceSubtext(page.substr(href + 6, end - href - 6), "&amp;", "&");
    return link.empty() ? Text() : AbsolutePostAddress(link, address);
  }

  bool PageIsFull(size_t threads, const Text& pagerNext) const override {
    constexpr size_t kPageRows = 20;  // the forum's default threads per page
    return !pagerNext.empty() || threads >= kPageRows;
  }

  Text NextPageAddress(const Text& pagerNext, const Text& listAddress,
                       int pageNumber) const override {
    if (!pagerNext.empty()) return WithInajax(pagerNext);
    const Text query = listAddress.find('?') == Text::npos ? "?page=" : "&page=";
    return WithInajax(listAddress + query + IntToText(pageNumber));
  }

  // Discuz's notice for guests ("抱歉，您尚未登录，没有权限访问该版块"). Not the link to the
  // login page: every page a guest sees has one in its header.
  bool PageAsksForLogin(const Text& page) const override {
    static const Text notLoggedIn = Gbk("尚未登录");
    return page.find(notLoggedIn) != Text::npos;
  }

  bool AnswerSendsToLogin(const FetchResult& result) const override {
    const bool redirect = result.httpStatus >= 300 && result.httpStatus < 400;
    return IsLoginAddress(result.finalUrl) ||
           (redirect && IsLoginAddress(LocationOf(result.headers)));
  }

  Text ThreadKey(const Text& address) const override { return DiscuzThreadKey(address); }

  ThreadRow RowDetails(const Text& page, size_t matchOffset, size_t spanEnd,
                       const PageClock& clock) const override {
    return DiscuzRowDetails(page, matchOffset, spanEnd, clock);
  }

  std::string FirstPost(std::string_view page, std::string_view address) const override {
    return DiscuzFirstPost(page, address);
  }
};

}  // namespace

const ForumEngine& Discuz() {
  static const DiscuzEngine engine;
  return engine;
}

Text WithInajax(const Text& listAddress) {
  return listAddress + (FindText(listAddress, "?") != -1 ? "&inajax=1" : "?inajax=1");
}

Text DiscuzThreadKey(const Text& address) {
  const Text plain = ReplaceSubtext(address.substr(0, address.find('#')), "&amp;", "&");
  const size_t question = plain.find('?');
  const std::string_view path = std::string_view(plain).substr(0, question);
  const std::string_view query =
      question == Text::npos ? std::string_view() : std::string_view(plain).substr(question + 1);
  // Only an absolute address has a folder to keep.
  const size_t host = path.find("://");
  const size_t slash = path.rfind('/');
  if (host == std::string_view::npos || slash == std::string_view::npos || slash < host + 3)
    return address;
  std::string_view folder = path.substr(0, slash + 1);
  const std::string_view file = path.substr(slash + 1);

  std::string_view tid;
  if (file == "forum.php" && QueryValue(query, "mod") == "viewthread") {
    tid = QueryValue(query, "tid");
  } else if (file == "viewthread.php") {
    const std::string_view old = QueryValue(query, "tid");
    if (AllDigits(old)) return Text(folder) + "viewthread.php?tid=" + Text(old);
  } else if (const std::string_view n = NumberAfter(file, "thread-");
             file.substr(std::min(file.size(), 7 + n.size()), 1) == "-" &&
             file.substr(file.size() - std::min<size_t>(file.size(), 5)) == ".html") {
    tid = n;  // thread-N-P-Q.html
  } else if (constexpr std::string_view kArchiver = "/archiver/";
             folder.size() >= kArchiver.size() &&
             folder.substr(folder.size() - kArchiver.size()) == kArchiver) {
    // archiver/?tid-N.html, or archiver/tid-N.html where addresses are rewritten
    const std::string_view page = file.empty() || file == "index.php" ? query : file;
    tid = NumberAfter(page, "tid-");
    if (page.substr(std::min(page.size(), 4 + tid.size())) != ".html") tid = {};
    folder.remove_suffix(kArchiver.size() - 1);
  }
  if (!AllDigits(tid)) return address;
  return Text(folder) + "forum.php?mod=viewthread&tid=" + Text(tid);
}

}  // namespace qw
