// What a round needs to know of the forum software behind a thread list: how its list pages
// go on, where their pinned threads end, how they ask for a login, which thread an address
// names, and where a thread's page holds its first post. Discuz is the one engine today
// (discuz_engine.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/fetcher.h"

namespace qw {

// What a list page's times are read against. Discuz writes the times of its lists in the
// forum's local time without saying so (China's, +08:00, unless its owner set another), and
// recent ones as the time since it served the page ("4 秒前").
struct PageClock {
  // When the page was fetched, unix seconds: by the forum's own clock where its answer said
  // (its Date header), which its relative times count back from. 0 when unknown.
  std::int64_t fetchedAt = 0;
  int utcOffsetSeconds = 8 * 3600;  // the forum's local time against UTC
};

// What a thread's row on a list page says of it besides its title and address.
struct ThreadRow {
  // The poster's name as the page writes it, character references and all, like a title;
  // "" for an anonymous or guest thread, and when the row names nobody.
  Text author;
  std::int64_t posted = 0;  // when the thread was posted, unix seconds; 0 when unknown
};

class ForumEngine {
 public:
  virtual ~ForumEngine() = default;

  // The address fetched for the list page at listAddress, or for a later page of it.
  virtual Text ListPageAddress(const Text& listAddress) const = 0;
  // Where the pinned threads end on a list page: a thread found before this offset is pinned.
  // Text::npos when the page marks none.
  virtual size_t PinnedEnd(const Text& page) const = 0;
  // The next page of the list as the page's pager links it, absolute against address; "" when
  // the pager shows none.
  virtual Text PagerNext(const Text& page, const Text& address) const = 0;
  // Whether the list goes on past a page that holds this many threads and whose pager gave
  // pagerNext.
  virtual bool PageIsFull(size_t threads, const Text& pagerNext) const = 0;
  // The address to fetch for page pageNumber of the list at listAddress, after a page whose
  // pager gave pagerNext ("" when it gave none).
  virtual Text NextPageAddress(const Text& pagerNext, const Text& listAddress,
                               int pageNumber) const = 0;
  // Whether a page's text is the forum's notice that the board needs a login.
  virtual bool PageAsksForLogin(const Text& page) const = 0;
  // Whether an answer sends the guest to the forum's login page, by a redirect followed or not.
  virtual bool AnswerSendsToLogin(const FetchResult& result) const = 0;
  // What a thread is known by: an absolute thread address with what changes from page to page
  // and visit to visit (session, list page) left out, itself an address that opens the thread.
  virtual Text ThreadKey(const Text& address) const = 0;
  // The row of the thread that an expression matched on a list page (the program's text of
  // it): the match begins at matchOffset, and the next match (or the page) ends the span at
  // spanEnd. Nothing is known when the page holds no row there.
  virtual ThreadRow RowDetails(const Text& page, size_t matchOffset, size_t spanEnd,
                               const PageClock& clock) const = 0;
  // The first post of a thread's page, page and address (where it came from) in UTF-8, as
  // safe HTML (SafeHtml) without what the forum adds to a post; "" when the page holds none.
  virtual std::string FirstPost(std::string_view page, std::string_view address) const = 0;
};

}  // namespace qw
