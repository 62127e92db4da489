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
                      std::move(s.address), std::move(s.time), s.read});
  }
  unread_ = database_->UnreadCount();
  for (Listener* l : listeners_) l->PostsReplaced(*this);
  return problem;
}

bool PostStore::Known(std::string_view project, std::string_view address) const {
  if (unsaved_.contains(Key(project, address))) return true;
  return database_ && database_->Contains(project, address);
}

int PostStore::KnownCount() const {
  return (database_ ? database_->Count() : 0) + static_cast<int>(unsaved_.size());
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
      stored.push_back({p->project, p->site, p->title, p->address, p->time, foundAt, p->read});
    saved = database_->Add(stored, &problem);
  }
  if (!saved) {
    for (const Post& p : posts) unsaved_.insert(Key(p.project, p.address));
  }
  const int count = static_cast<int>(posts.size());
  for (const Post& p : posts) unread_ += p.read ? 0 : 1;
  shown_.insert(shown_.begin(), std::make_move_iterator(posts.begin()),
                std::make_move_iterator(posts.end()));
  for (Listener* l : listeners_) l->PostsAdded(*this, count);
  return problem;
}

int PostStore::Trim(int max) {
  int dropped = std::max(0, ShownCount() - max);
  shown_.resize(static_cast<size_t>(ShownCount() - dropped));
  if (dropped > 0)
    for (Listener* l : listeners_) l->PostsTrimmed(*this);
  return dropped;
}

bool PostStore::MarkRead(int row) {
  if (row < 0 || row >= ShownCount()) return false;
  Post& post = shown_[static_cast<size_t>(row)];
  if (post.read) return true;
  post.read = true;
  --unread_;
  if (database_) database_->SetRead(post.project, post.address, true);
  for (Listener* l : listeners_) l->PostChanged(*this, row);
  return true;
}

void PostStore::MarkAllRead() {
  for (Post& post : shown_) post.read = true;
  unread_ = 0;
  if (database_) database_->SetAllRead();
  for (Listener* l : listeners_) l->PostsReplaced(*this);
}

}  // namespace qw
