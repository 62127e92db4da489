#include "lists/post_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "store/post_database.h"

namespace qw {
namespace {

constexpr ListColumn kColumns[] = {{"站点", 110},
                                   {"帖子标题", 400, true, false, true},
                                   {"链接", 0},
                                   {"更新时间", 120},
                                   {"状态", 0}};
constexpr ListColumn kFavouritesColumns[] = {
    {"站点", 110}, {"帖子标题", 400, true}, {"链接", 0}, {"更新时间", 120}, {"状态", 0}};

template <typename Posts>
const Post* RowOf(const Posts& posts, int row) {
  return row >= 0 && row < static_cast<int>(posts.size()) ? &posts[static_cast<size_t>(row)]
                                                          : nullptr;
}

RowState StateOf(const Post* post) {
  return post ? RowState{.bold = !post->read, .starred = post->starred, .watched = post->watched}
              : RowState{};
}

}  // namespace

std::span<const ListColumn> PostListColumns() { return kColumns; }
std::span<const ListColumn> FavouritesListColumns() { return kFavouritesColumns; }

Text PostCell(const Post& post, int column) {
  switch (column) {
    case kPostSiteColumn: return post.site;
    case kPostTitleColumn: return post.title;
    case kPostAddressColumn: return post.address;
    case kPostTimeColumn: return post.time;
    default: return {};
  }
}

PostListSource::PostListSource(PostStore& store) : store_(store), rows_(store.ShownCount()) {
  store_.AddListener(this);
}

PostListSource::~PostListSource() { store_.RemoveListener(this); }

const Post* PostListSource::PostAt(int row) const {
  if (Filtering()) return RowOf(found_, row);
  return row < rows_ ? RowOf(store_.Shown(), row) : nullptr;
}

int PostListSource::RowCount() const {
  return Filtering() ? static_cast<int>(found_.size()) : rows_;
}

Text PostListSource::Cell(int row, int column) const {
  const Post* post = PostAt(row);
  return post ? PostCell(*post, column) : Text();
}

RowState PostListSource::State(int row) const { return StateOf(PostAt(row)); }

std::string PostListSource::Detail(int row) const {
  const Post* post = PostAt(row);
  return post ? post->firstPost : std::string();
}

bool PostListSource::Wanted(const Post& post) const {
  return post.shown && (filter_.project.empty() || post.project == filter_.project) &&
         TitleSearch(filter_.words).Matches(post.title);
}

void PostListSource::SetFilter(const PostFilter& filter) {
  if (filter == filter_ && !Filtering()) return;
  filter_ = filter;
  found_.clear();
  if (Filtering()) found_ = store_.Find(filter_, kMaxPostRows);
  rows_ = store_.ShownCount();
  NotifyReset();
}

void PostListSource::PostsAdded(const PostStore& store, int count) {
  rows_ = store.ShownCount();
  if (!Filtering()) return NotifyInserted(0, count - 1);
  std::vector<Post> wanted;
  for (int row = 0; row < count && row < store.ShownCount(); ++row)
    if (const Post& post = store.Shown()[static_cast<size_t>(row)]; Wanted(post))
      wanted.push_back(post);
  if (wanted.empty()) return;
  found_.insert(found_.begin(), wanted.begin(), wanted.end());
  NotifyInserted(0, static_cast<int>(wanted.size()) - 1);
  const int before = static_cast<int>(found_.size());
  if (before <= kMaxPostRows) return;
  found_.resize(kMaxPostRows);
  NotifyRemoved(kMaxPostRows, before - 1);
}

void PostListSource::PostsTrimmed(const PostStore& store) {
  const int before = rows_;
  rows_ = store.ShownCount();
  if (!Filtering()) NotifyRemoved(rows_, before - 1);  // the posts found are kept all the same
}

void PostListSource::PostsReplaced(const PostStore& store) {
  rows_ = store.ShownCount();
  if (!Filtering()) return NotifyReset();
  std::vector<Post> now = store.Find(filter_, kMaxPostRows);
  auto samePost = [](const Post& a, const Post& b) {
    return a.project == b.project && a.address == b.address;
  };
  if (!std::equal(now.begin(), now.end(), found_.begin(), found_.end(), samePost)) {
    found_ = std::move(now);
    return NotifyReset();
  }
  // The same posts (all marked read, say): only the rows that look different change.
  for (size_t row = 0; row < now.size(); ++row) {
    const bool changed = now[row].read != found_[row].read ||
                         now[row].starred != found_[row].starred ||
                         now[row].firstPost != found_[row].firstPost;
    found_[row] = std::move(now[row]);
    if (changed) NotifyChanged(static_cast<int>(row), static_cast<int>(row));
  }
}

void PostListSource::PostUpdated(const PostStore& store, const Post& post) {
  auto same = [&](const Post& p) { return p.project == post.project && p.address == post.address; };
  if (Filtering()) {
    for (size_t row = 0; row < found_.size(); ++row) {
      Post& shown = found_[row];
      if (!same(shown)) continue;
      shown.read = post.read;
      shown.starred = post.starred;
      shown.firstPost = post.firstPost;
      NotifyChanged(static_cast<int>(row), static_cast<int>(row));
    }
    return;
  }
  for (int row = 0; row < rows_ && row < store.ShownCount(); ++row)
    if (same(store.Shown()[static_cast<size_t>(row)])) NotifyChanged(row, row);
}

FavouritesListSource::FavouritesListSource(PostStore& store) : store_(store), shown_(Current()) {
  store_.AddListener(this);
}

FavouritesListSource::~FavouritesListSource() { store_.RemoveListener(this); }

std::vector<FavouritesListSource::Shown> FavouritesListSource::Current() const {
  std::vector<Shown> rows;
  for (const Post& post : store_.Starred()) rows.push_back({post.project, post.address, post.read});
  return rows;
}

Text FavouritesListSource::Cell(int row, int column) const {
  const Post* post = RowOf(store_.Starred(), row);
  return post ? PostCell(*post, column) : Text();
}

RowState FavouritesListSource::State(int row) const {
  return StateOf(RowOf(store_.Starred(), row));
}

void FavouritesListSource::StarredChanged(const PostStore&) {
  std::vector<Shown> now = Current();
  const std::vector<Shown> before = std::exchange(shown_, now);
  auto samePost = [](const Shown& a, const Shown& b) {
    return a.project == b.project && a.address == b.address;
  };
  // The first row from the top that is not the same post as before.
  const auto [b, n] = std::mismatch(before.begin(), before.end(), now.begin(), now.end(), samePost);
  const int at = static_cast<int>(b - before.begin());
  if (now.size() == before.size()) {
    if (b != before.end()) return NotifyReset();  // the posts themselves changed
    for (size_t row = 0; row < now.size(); ++row)
      if (now[row].read != before[row].read)
        NotifyChanged(static_cast<int>(row), static_cast<int>(row));
    return;
  }
  // One post starred or unstarred (the store changes no read mark with it): every other row
  // is the same post.
  auto restEqual = [&](auto from, auto fromEnd, auto to) {
    return std::equal(from, fromEnd, to, samePost);
  };
  if (now.size() == before.size() + 1 && restEqual(b, before.end(), n + 1)) {
    NotifyInserted(at, at);
  } else if (before.size() == now.size() + 1 && restEqual(n, now.end(), b + 1)) {
    NotifyRemoved(at, at);
  } else {
    NotifyReset();
  }
}

}  // namespace qw
