// PostList shows the post store's rows, newest first; FavouritesList its starred posts, the
// latest starred first, in the same columns.
#pragma once

#include <span>

#include "lists/project_list.h"
#include "store/post_store.h"
#include "window/window_ops.h"

namespace qw {

enum PostColumn {
  kPostSiteColumn = 0,
  kPostTitleColumn = kPostListTitleColumn,
  kPostAddressColumn = 2,
  kPostTimeColumn = 3,
  kPostStateColumn = 4,
};

// PostList's five columns with their headers and widths (FavouritesList's too).
std::span<const ColumnSpec> PostListColumns();

// Keeps PostList in step with the store for as long as it lives. Use on the window's
// thread, as the store.
class PostListView : public PostStore::Listener {
 public:
  // Shows what the store holds now, then follows it.
  PostListView(WindowOps& window, PostStore& store);
  ~PostListView() override;
  PostListView(const PostListView&) = delete;
  PostListView& operator=(const PostListView&) = delete;

  void PostsAdded(const PostStore& store, int count) override;
  void PostsTrimmed(const PostStore& store) override;
  void PostsReplaced(const PostStore& store) override;
  void PostChanged(const PostStore& store, int row) override;

 private:
  WindowOps& window_;
  PostStore& store_;
};

// Keeps FavouritesList in step with the store's starred posts, as PostListView does PostList.
class FavouritesListView : public PostStore::Listener {
 public:
  FavouritesListView(WindowOps& window, PostStore& store);
  ~FavouritesListView() override;
  FavouritesListView(const FavouritesListView&) = delete;
  FavouritesListView& operator=(const FavouritesListView&) = delete;

  void PostsAdded(const PostStore&, int) override {}
  void PostsTrimmed(const PostStore&) override {}
  void PostsReplaced(const PostStore&) override {}
  void PostChanged(const PostStore&, int) override {}
  // The starred posts are few: the list is written afresh, keeping the selected post.
  void StarredChanged(const PostStore& store) override;

 private:
  WindowOps& window_;
  PostStore& store_;
};

}  // namespace qw
