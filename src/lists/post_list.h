// PostList shows the post store's rows, newest first; FavouritesList its starred posts, the
// latest starred first, in the same columns.
#pragma once

#include <span>
#include <vector>

#include "store/post_store.h"
#include "window/list_source.h"

namespace qw {

enum PostColumn {
  kPostSiteColumn = 0,
  kPostTitleColumn = 1,
  kPostAddressColumn = 2,
  kPostTimeColumn = 3,
  kPostStateColumn = 4,
};

// PostList's five columns with their headers and widths; its titles carry a star mark.
std::span<const ListColumn> PostListColumns();
// FavouritesList's: the same, where every post is starred and none is marked.
std::span<const ListColumn> FavouritesListColumns();

// A post's cell in PostList's columns.
Text PostCell(const Post& post, int column);

// The post store's shown rows as PostList shows them, for as long as it lives; or, while a
// filter is set, the posts it asks for among all the store keeps (PostStore::Find), newest
// first, at most kMaxPostRows, new ones on top as they are found. Use on the window's
// thread, as the store.
class PostListSource : public ListSource, public PostStore::Listener {
 public:
  explicit PostListSource(PostStore& store);
  ~PostListSource() override;

  // An empty filter shows the store's shown rows again.
  void SetFilter(const PostFilter& filter);
  const PostFilter& Filter() const { return filter_; }
  // The post in the row as the list shows it; nullptr for a missing row.
  const Post* PostAt(int row) const;

  std::span<const ListColumn> Columns() const override { return PostListColumns(); }
  int RowCount() const override;
  Text Cell(int row, int column) const override;
  RowState State(int row) const override;
  std::string Detail(int row) const override;

  void PostsAdded(const PostStore& store, int count) override;
  void PostsTrimmed(const PostStore& store) override;
  void PostsReplaced(const PostStore& store) override;
  void PostChanged(const PostStore&, int) override {}  // PostUpdated tells
  void PostUpdated(const PostStore& store, const Post& post) override;

 private:
  bool Filtering() const { return filter_ != PostFilter{}; }
  bool Wanted(const Post& post) const;

  PostStore& store_;
  int rows_ = 0;  // as announced: the store has trimmed before it tells
  PostFilter filter_;
  std::vector<Post> found_;  // while filtering
};

// The store's starred posts as FavouritesList shows them, as PostListSource the shown ones.
class FavouritesListSource : public ListSource, public PostStore::Listener {
 public:
  explicit FavouritesListSource(PostStore& store);
  ~FavouritesListSource() override;

  std::span<const ListColumn> Columns() const override { return FavouritesListColumns(); }
  int RowCount() const override { return static_cast<int>(store_.Starred().size()); }
  Text Cell(int row, int column) const override;
  RowState State(int row) const override;

  void PostsAdded(const PostStore&, int) override {}
  void PostsTrimmed(const PostStore&) override {}
  void PostsReplaced(const PostStore&) override {}
  void PostChanged(const PostStore&, int) override {}
  // The store tells only that the starred posts changed; what changed is found against the
  // rows as last announced, so that a star, an unstar or a read mark moves no other row and
  // the selected post stays selected.
  void StarredChanged(const PostStore& store) override;

 private:
  struct Shown {
    Text project, address;
    bool read;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> Current() const;

  PostStore& store_;
  std::vector<Shown> shown_;
};

}  // namespace qw
