// The found posts: the rows PostList shows, newest first, and the keys of every post found,
// so that none is shown twice. Owned by the window's thread.
#pragma once

#include <deque>
#include <string_view>
#include <unordered_set>

#include "store/post.h"

namespace qw {

inline constexpr int kMaxPostRows = 300;

class PostStore {
 public:
  // Told of every change once it is made: the list that shows the store follows it so.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void PostInserted(const PostStore& store, int row) = 0;
    // Rows from ShownCount() on are gone.
    virtual void PostsTrimmed(const PostStore& store) = 0;
  };

  PostStore() = default;
  PostStore(const PostStore&) = delete;
  PostStore& operator=(const PostStore&) = delete;
  // One listener at a time; nullptr for none.
  void SetListener(Listener* listener) { listener_ = listener; }

  // What makes two posts the same: the project that found them and the absolute address.
  static Text Key(std::string_view project, std::string_view address);

  // An exact lookup; the cost does not grow with the history.
  bool Known(std::string_view project, std::string_view address) const {
    return known_.contains(Key(project, address));
  }
  int KnownCount() const { return static_cast<int>(known_.size()); }

  const std::deque<Post>& Shown() const { return shown_; }
  int ShownCount() const { return static_cast<int>(shown_.size()); }

  // Puts the post at position (clamped to the rows there are) and learns its key. Returns
  // the position used.
  int Insert(int position, Post post);
  // Drops the oldest rows beyond max; the keys stay known. Returns how many were dropped.
  int Trim(int max = kMaxPostRows);

 private:
  void Learn(Text key);

  std::deque<Post> shown_;
  std::unordered_set<Text> known_;
  Listener* listener_ = nullptr;
};

}  // namespace qw
