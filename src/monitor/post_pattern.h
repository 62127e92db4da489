// A project's expression: group 1 of a match is a post's address, group 2 its title.
// Matched on GBK bytes (no Unicode mode), letter case ignored, "." matching line breaks,
// "^" and "$" at every line. Compiled once and then applied to a whole page.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qw {

// A post found on a page. The expression gives its title, its address as the page writes it
// and where it is; the search of a list page then tells whether it is pinned and, in
// monitoring, turns its address into the thread's key and reads its row on the list.
struct FoundPost {
  Text title;           // group 2; empty when the group is missing or took no part
  Text address;         // group 1, likewise; see SearchListPage for what monitoring makes of it
  bool sticky = false;  // above Discuz's "separatorline": pinned, not in date order
  size_t offset = 0;    // where the whole match begins in the searched text
  // What the thread's row says where the page is a forum's list (ForumEngine::RowDetails):
  // who posted it, as the page writes the name (like the title), "" when unknown or nobody;
  // and when, in unix seconds, 0 when unknown.
  Text author{};
  std::int64_t posted = 0;
};

// How a search of a page ended.
enum class SearchEnd {
  Complete,      // every match of the page was found
  NotCompiled,   // the expression has an error: no matches
  LimitReached,  // a runaway expression met a limit; the matches before it are kept
};

struct PostSearch {
  SearchEnd end = SearchEnd::Complete;
  // NotCompiled: the engine's own words for the error, and the byte where it stopped.
  std::string compileError;
  size_t compileErrorOffset = 0;
  std::vector<FoundPost> matches;
  int emptyMatches = 0;  // matches of empty text, stepped over and not taken as posts
};

class PostPattern {
 public:
  explicit PostPattern(std::string_view expression);
  ~PostPattern();
  PostPattern(const PostPattern&) = delete;
  PostPattern& operator=(const PostPattern&) = delete;

  bool Compiled() const;
  // Every non-overlapping match from left to right, each search starting where the last
  // match ended; after a match of empty text the next one may not be empty at that place,
  // as Perl does.
  PostSearch FindAll(std::string_view text) const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

// Limits that end a runaway expression; real pages need far less. Each match stays within
// kMatchLimit steps, and the page's whole search within kSearchTimeLimit: an expression whose
// every match costs nearly the limit would otherwise run for hours over a page of them.
inline constexpr unsigned kMatchLimit = 2'000'000;
inline constexpr std::size_t kJitStackBytes = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kSearchTimeLimit{1000};

}  // namespace qw
