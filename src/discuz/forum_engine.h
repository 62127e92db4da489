// What a round needs to know of the forum software behind a thread list: how its list pages
// go on, where their pinned threads end, how they ask for a login, and which thread an
// address names. Discuz is the one engine today (discuz_engine.h).
#pragma once

#include <cstddef>

#include "text/text.h"
#include "web/fetcher.h"

namespace qw {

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
};

}  // namespace qw
