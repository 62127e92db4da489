#include "store/post_store.h"

#include <algorithm>

#include "store/post_database.h"

namespace qw {

PostStore::PostStore() = default;
PostStore::~PostStore() = default;

Text PostStore::Key(std::string_view project, std::string_view address) {
  // A unit separator: no address or list address holds one.
  Text key;
  key.reserve(project.size() + 1 + address.size());
  key.append(project).append(1, '\x1F').append(address);
  return key;
}

std::string PostStore::Open(const std::filesystem::path& file) {
  std::string problem;
  database_ = PostDatabase::Open(file, &problem);
  if (!database_) return problem;
  std::vector<StoredPost> newest = database_->Newest(kMaxPostRows);
  shown_.clear();
  for (StoredPost& s : newest) {
    shown_.push_back({std::move(s.project), std::move(s.site), std::move(s.title),
                      std::move(s.address), std::move(s.time)});
  }
  if (listener_) listener_->PostsReplaced(*this);
  return problem;
}

bool PostStore::Known(std::string_view project, std::string_view address) const {
  if (unsaved_.contains(Key(project, address))) return true;
  return database_ && database_->Contains(project, address);
}

std::string PostStore::Add(std::vector<Post> posts, std::int64_t foundAt) {
  if (posts.empty()) return {};
  std::string problem;
  bool saved = false;
  if (database_) {
    // Stored oldest first, so that the newest comes back first.
    std::vector<StoredPost> stored;
    stored.reserve(posts.size());
    for (auto p = posts.rbegin(); p != posts.rend(); ++p)
      stored.push_back({p->project, p->site, p->title, p->address, p->time, foundAt});
    saved = database_->Add(stored, &problem);
  }
  if (!saved) {
    for (const Post& p : posts) unsaved_.insert(Key(p.project, p.address));
  }
  const int count = static_cast<int>(posts.size());
  shown_.insert(shown_.begin(), std::make_move_iterator(posts.begin()),
                std::make_move_iterator(posts.end()));
  if (listener_) listener_->PostsAdded(*this, count);
  return problem;
}

int PostStore::Trim(int max) {
  int dropped = std::max(0, ShownCount() - max);
  shown_.resize(static_cast<size_t>(ShownCount() - dropped));
  if (dropped > 0 && listener_) listener_->PostsTrimmed(*this);
  return dropped;
}

}  // namespace qw
