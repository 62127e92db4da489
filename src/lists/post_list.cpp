#include "lists/post_list.h"

namespace qw {
namespace {

constexpr ColumnSpec kColumns[kPostListColumns] = {
    {"站点", 110}, {"帖子标题", 400}, {"链接", 0}, {"更新时间", 120}, {"状态", 0}};

constexpr Control kList = Control::PostList;

}  // namespace

std::span<const ColumnSpec> PostListColumns() { return kColumns; }

void ShowNewPost(WindowOps& window, int row, const Post& post) {
  row = window.InsertRow(kList, row);
  window.SetCell(kList, row, kPostSiteColumn, post.site);
  window.SetCell(kList, row, kPostTitleColumn, post.title);
  window.SetCell(kList, row, kPostAddressColumn, post.address);
  window.SetCell(kList, row, kPostTimeColumn, post.time);
}

void DropTrimmedPosts(WindowOps& window, const PostStore& store) {
  for (int row = window.RowCount(kList) - 1; row >= store.ShownCount(); --row)
    window.DeleteRow(kList, row);
}

}  // namespace qw
