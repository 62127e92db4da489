// PostList shows the post store's rows, newest first.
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

// PostList's five columns with their headers and widths.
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

}  // namespace qw
