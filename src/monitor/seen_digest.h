// The digest of known posts: one line per post, site name followed directly by the post's
// address, each line ending with CR LF, newest lines first. A post is known when its site
// name + address occurs anywhere in the digest.
//
// A line already in the digest is not added again, so the digest grows only with posts it
// has not seen; that changes no answer of the search. Safe to search on one thread while
// another adds to it.
#pragma once

#include <set>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qw {

class SeenDigest {
 public:
  // Puts the lines in front, the last of them first, as a round does with PostList's rows
  // 0, 1, 2 ...; lines already in the digest stay where they are.
  void AddInFront(const std::vector<Text>& lines);
  // True when key occurs in the digest's text (a case-sensitive substring test).
  bool Contains(std::string_view key) const;
  Text Contents() const;
  int LineCount() const;

 private:
  mutable std::shared_mutex mutex_;
  Text text_;                          // the whole digest, as shown to the user
  std::set<Text, std::less<>> lines_;  // each line without its CR LF, for the quick test
};

}  // namespace qw
