#include "store/post_store.h"

#include <algorithm>

namespace qw {

Text PostStore::Key(std::string_view project, std::string_view address) {
  // A unit separator: no address or list address holds one.
  Text key;
  key.reserve(project.size() + 1 + address.size());
  key.append(project).append(1, '\x1F').append(address);
  return key;
}

int PostStore::Insert(int position, Post post) {
  position = std::clamp(position, 0, ShownCount());
  Learn(Key(post.project, post.address));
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

void PostStore::Learn(Text key) { known_.insert(std::move(key)); }

}  // namespace qw
