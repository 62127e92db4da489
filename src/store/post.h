// One thread found on a watched page.
#pragma once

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
};

}  // namespace qw
