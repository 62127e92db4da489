// One thread found on a watched page, as it is kept.
#pragma once

#include <cstdint>
#include <string>

#include "text/text.h"

namespace qw {

struct Post {
  Text project{};        // the lasting id of the project that found it: posts are known per project
  Text site{};           // the project's site name
  Text title{};          // as the page holds it
  Text address{};        // absolute
  Text time{};           // when it was found
  bool read = false;     // opened or marked read by the user
  bool starred = false;  // kept among the user's favourites (我的收藏)
  std::int64_t found = 0;  // unix seconds; set when the post store keeps it
  // False for a post recorded at its project's first check: known, never shown nor reported.
  bool shown = true;
  Text author{};  // who posted it, as the page holds the name (like the title); "" when unknown
  std::int64_t posted = 0;  // when it was posted, unix seconds; 0 when unknown
  // The thread's first post as safe HTML in UTF-8 (see SafeHtml), for feeds; "" when none was
  // fetched (its project does not ask for first posts, or the fetch failed).
  std::string firstPost{};
  // Its title holds a word its project watches for (关注词): shown highlighted, always named.
  bool watched = false;
  // Its title holds a word its project excludes (排除词): kept read, neither announced nor
  // POSTed. Decided when it is found; not stored (it is stored read).
  bool excluded = false;

  bool operator==(const Post&) const = default;
};

}  // namespace qw
