#include "store/post_store.h"

#include <algorithm>

namespace qw {

int PostStore::Insert(int position, Post post) {
  position = std::clamp(position, 0, ShownCount());
  Learn(Key(post));
  shown_.insert(shown_.begin() + position, std::move(post));
  if (listener_) listener_->PostInserted(*this, position);
  return position;
}

int PostStore::Trim(int max) {
  int dropped = std::max(0, ShownCount() - max);
  shown_.resize(static_cast<size_t>(ShownCount() - dropped));
  if (dropped > 0 && listener_) listener_->PostsTrimmed(*this);
  return dropped;
}

void PostStore::Learn(Text key) {
  if (Known(key)) return;
  knownOrder_.push_back(std::move(key));
  known_.insert(knownOrder_.back());
}

}  // namespace qw
