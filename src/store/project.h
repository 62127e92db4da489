// One watched thread-list page, as the settings file keeps it.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace qw {

struct Project {
  // Names the project for good, whatever its address becomes: found posts are known under it.
  // "" until the project is given one (see NewProjectId).
  Text id;
  Text siteName;   // shown in PostList's site column
  Text url;        // the thread-list page
  Text lastTitle;  // the newest title seen on the page (the round's marker)
  Text lastTime;   // when that title was first found
  Text catalog;    // three fields for posting found threads elsewhere
  Text sort;
  Text agree;
  Text gbk;         // "0": the page is UTF-8; anything else: GBK
  Text expression;  // group 1 a post's address, group 2 its title
  // The forum's cookies for a members-only board ("name=value; name=value"), sent with every
  // request for the list; "" for a board open to guests.
  Text cookie;
  // Seconds from the start of one check of the page to the start of the next; "" (or anything
  // but a positive number) for the interval of every project, 频率.
  Text interval;
  // What went wrong with the page last time, in the user's words; "" when it was good. Lives
  // as long as the program runs.
  Text problem;

  // The fetch's rule; the editor's tick is stricter (see FillEditor).
  bool PageIsGbk() const { return gbk != "0"; }
};

// Names a project for as long as the program runs, whatever rows are added or deleted
// around it; never stored. Unlike Project::id, every project in a store has its own, however
// the settings file was edited by hand.
using ProjectHandle = std::uint64_t;

// A fresh lasting id: 16 lowercase hexadecimal digits from the system's random source.
Text NewProjectId();

}  // namespace qw
