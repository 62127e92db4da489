#include "lists/post_list.h"

namespace qw {
namespace {

constexpr ColumnSpec kColumns[kPostListColumns] = {
    {"站点", 110}, {"帖子标题", 400}, {"链接", 0}, {"更新时间", 120}, {"状态", 0}};

constexpr Control kList = Control::PostList;

void ShowPost(WindowOps& window, int row, const Post& post) {
  window.SetCell(kList, row, kPostSiteColumn, post.site);
  window.SetCell(kList, row, kPostTitleColumn, post.title);
  window.SetCell(kList, row, kPostAddressColumn, post.address);
  window.SetCell(kList, row, kPostTimeColumn, post.time);
  window.SetRowBold(kList, row, !post.read);  // unread
}

}  // namespace

std::span<const ColumnSpec> PostListColumns() { return kColumns; }

PostListView::PostListView(WindowOps& window, PostStore& store) : window_(window), store_(store) {
  PostsReplaced(store);
  store_.AddListener(this);
}

PostListView::~PostListView() { store_.RemoveListener(this); }

void PostListView::PostsAdded(const PostStore& store, int count) {
  for (int row = 0; row < count; ++row)
    ShowPost(window_, window_.InsertRow(kList, row), store.Shown()[static_cast<size_t>(row)]);
}

void PostListView::PostsReplaced(const PostStore& store) {
  window_.DeleteAllRows(kList);
  for (const Post& post : store.Shown()) ShowPost(window_, window_.InsertRow(kList, -1), post);
}

void PostListView::PostsTrimmed(const PostStore& store) {
  for (int row = window_.RowCount(kList) - 1; row >= store.ShownCount(); --row)
    window_.DeleteRow(kList, row);
}

void PostListView::PostChanged(const PostStore& store, int row) {
  window_.SetRowBold(kList, row, !store.Shown()[static_cast<size_t>(row)].read);
}

}  // namespace qw
