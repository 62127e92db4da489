// PostList shows the post store's rows, newest first.
#pragma once

#include <span>

#include "lists/project_list.h"
#include "store/post_store.h"
#include "window/window_ops.h"

namespace qw {

enum PostColumn {
  kPostSiteColumn = 0,
  kPostTitleColumn = 1,
  kPostAddressColumn = 2,
  kPostTimeColumn = 3,
  kPostStateColumn = 4,
};

// PostList's five columns with their headers and widths.
std::span<const ColumnSpec> PostListColumns();

// Inserts the post's row at the position the store gave it.
void ShowNewPost(WindowOps& window, int row, const Post& post);
// Removes the rows past the store's, as a trim leaves it.
void DropTrimmedPosts(WindowOps& window, const PostStore& store);

}  // namespace qw
