// Fetching one project's thread list and taking the posts out of it. Works on values only:
// it runs on a worker and never calls the window.
#pragma once

#include <stop_token>
#include <vector>

#include "store/post_store.h"
#include "store/project.h"
#include "text/text.h"

namespace qw {

// Monitoring cuts the thread list out of the page; a trial of the editor's expression
// searches the whole page.
enum class PageUse { Monitoring, Trial };

struct FoundPost {
  Text title;
  Text address;  // absolute
};

// What one project's page gave.
struct PageWork {
  Text address;  // the list address with its suffix, as fetched
  bool fetched = false;
  std::vector<FoundPost> posts;  // every match, in page order
  Text problem;                  // what went wrong with the expression, or ""
  Text pageView;  // the address, the cut's markers and the searched text, for PageTextView
};

// Fetches the project's page (its url, expression and gbk flag; the marker for monitoring)
// and searches it. A stop request ends the fetch at once; the result is then not to be used.
PageWork ExtractPosts(PageUse use, const Project& project, std::stop_token stop = {});

// ExtractPosts after the fetch: answer is the page that came back for address, fetched
// whether one came back at all.
PageWork TakePosts(PageUse use, const Project& project, const Text& address, const Bytes& answer,
                   bool fetched);

// The posts of a page that are new: with fewer than five matches every one; otherwise those
// whose key the store does not know, up to the second known one. Each keeps its position on
// the page.
struct NewPost {
  int position;  // 0-based match number
  Post post;
};
std::vector<NewPost> SelectNewPosts(const PageWork& work, const Text& siteName,
                                    const PostStore& store);

// The list address with "?inajax=1", or "&inajax=1" when it already has a query.
Text WithInajax(const Text& listAddress);

// A post's address made absolute against the list page's address: one with a scheme is
// kept; "/x" goes after the page's scheme, host and port; anything else after the folder of
// the page's path. A list address without a scheme counts as http, as it is fetched.
Text AbsolutePostAddress(const Text& address, const Text& listAddress);

// The part of the page that holds the thread list, and the markers that cut it.
struct PageCut {
  Text startMarker, endMarker, fragment;
};
PageCut CutThreadList(const Text& page, const Text& lastPostMarker);

}  // namespace qw
