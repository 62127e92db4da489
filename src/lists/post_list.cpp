#include "lists/post_list.h"

#include <algorithm>
#include <utility>

namespace qw {
namespace {

constexpr ListColumn kColumns[] = {
    {"站点", 110}, {"帖子标题", 400, true}, {"链接", 0}, {"更新时间", 120}, {"状态", 0}};

const Post* PostAt(const std::deque<Post>& posts, int row) {
  return row >= 0 && row < static_cast<int>(posts.size()) ? &posts[static_cast<size_t>(row)]
                                                          : nullptr;
}

RowState StateOf(const Post* post) {
  return post ? RowState{.bold = !post->read, .starred = post->starred, .watched = post->watched}
              : RowState{};
}

}  // namespace

std::span<const ListColumn> PostListColumns() { return kColumns; }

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

const Post* PostListSource::At(int row) const {
  return row < rows_ ? PostAt(store_.Shown(), row) : nullptr;
}

Text PostListSource::Cell(int row, int column) const {
  const Post* post = At(row);
  return post ? PostCell(*post, column) : Text();
}

RowState PostListSource::State(int row) const { return StateOf(At(row)); }

void PostListSource::PostsAdded(const PostStore& store, int count) {
  rows_ = store.ShownCount();
  NotifyInserted(0, count - 1);
}

void PostListSource::PostsTrimmed(const PostStore& store) {
  const int before = rows_;
  rows_ = store.ShownCount();
  NotifyRemoved(rows_, before - 1);
}

void PostListSource::PostsReplaced(const PostStore& store) {
  rows_ = store.ShownCount();
  NotifyReset();
}

void PostListSource::PostChanged(const PostStore&, int row) { NotifyChanged(row, row); }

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
  const Post* post = PostAt(store_.Starred(), row);
  return post ? PostCell(*post, column) : Text();
}

RowState FavouritesListSource::State(int row) const {
  return StateOf(PostAt(store_.Starred(), row));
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
