// One watched thread-list page, as the settings file keeps it.
#pragma once

#include <cstdint>

#include "text/text.h"
#include "web/fetcher.h"

namespace qw {

// What went wrong with a project's page at its last check: a kind and its details. The
// user's words for it are TroubleText's (src/lists/trouble_text.h).
struct PageTrouble {
  enum class Kind {
    None,
    FetchFailed,  // no page came back: failure says why
    NeedsLogin,   // the forum answered with its login page or notice
    HttpError,    // httpStatus 400 or above
    // The expression found nothing: detail holds the search's own words when it is in error
    // (it does not compile, a limit was reached); boardChanged when the project had a last
    // title, so that the forum's pages may have changed.
    NoMatch,
    HostOverloaded,  // the page was good, but its host has more projects than it can check
    PageLimit,       // the pages were good, but every one of them (pages) was new
  };
  Kind kind = Kind::None;
  FetchFailure failure = FetchFailure::None;
  long httpStatus = 0;
  Text detail = {};
  bool boardChanged = false;
  int spacingSeconds = 0;  // HostOverloaded: the spacing between two checks of one host
  int pages = 0;           // PageLimit: the pages fetched, all of them new

  bool operator==(const PageTrouble&) const = default;
  explicit operator bool() const { return kind != Kind::None; }
};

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
  // "1": the first post of each new thread it reports is fetched from the thread's page, for
  // the feeds (see FirstPostWanted); anything else, "" too: it is not.
  Text firstPost;
  // Words of titles the user watches for ("关注词") and of titles the user wants kept quiet
  // ("排除词"), separated by blanks or commas (see title_rules.h); "" for none.
  Text watchWords;
  Text excludeWords;
  // What went wrong with the page last time; nothing when it was good. Lives as long as the
  // program runs.
  PageTrouble problem;
  // When the last check without trouble began ("MM-DD hh:mm:ss"); "" when none has in this
  // run. Lives as long as the program runs, as problem.
  Text lastGood;

  // The fetch's rule; the editor's tick is stricter (see FillEditor).
  bool PageIsGbk() const { return gbk != "0"; }
  bool FirstPostWanted() const { return firstPost == "1"; }
};

// Names a project for as long as the program runs, whatever rows are added or deleted
// around it; never stored. Unlike Project::id, every project in a store has its own, however
// the settings file was edited by hand.
using ProjectHandle = std::uint64_t;

// A fresh lasting id: 16 lowercase hexadecimal digits from the system's random source.
Text NewProjectId();

}  // namespace qw
