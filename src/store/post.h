// One thread found on a watched page.
#pragma once

#include "text/text.h"

namespace qw {

struct Post {
  Text site;     // the project's site name
  Text title;    // as the page holds it
  Text address;  // absolute
  Text time;     // when it was found; empty when it was not the page's newest
};

}  // namespace qw
