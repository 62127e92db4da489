#include "lists/post_list.h"

namespace qw {
namespace {

constexpr ColumnSpec kColumns[kPostListColumns] = {
    {"站点", 110}, {"帖子标题", 400}, {"链接", 0}, {"更新时间", 120}, {"状态", 0}};

constexpr Control kList = Control::PostList;

void ShowPost(WindowOps& window, int row, const Post& post, Control list = kList) {
  window.SetCell(list, row, kPostSiteColumn, post.site);
  window.SetCell(list, row, kPostTitleColumn, post.title);
  window.SetCell(list, row, kPostAddressColumn, post.address);
  window.SetCell(list, row, kPostTimeColumn, post.time);
  window.SetRowBold(list, row, !post.read);  // unread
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

FavouritesListView::FavouritesListView(WindowOps& window, PostStore& store)
    : window_(window), store_(store) {
  StarredChanged(store);
  store_.AddListener(this);
}

FavouritesListView::~FavouritesListView() { store_.RemoveListener(this); }

void FavouritesListView::StarredChanged(const PostStore& store) {
  constexpr Control kFavourites = Control::FavouritesList;
  // The selection follows its post, by address, when the rows move.
  const Text selected =
      window_.Cell(kFavourites, window_.SelectedRow(kFavourites), kPostAddressColumn);
  window_.DeleteAllRows(kFavourites);
  int reselect = -1;
  for (const Post& post : store.Starred()) {
    const int row = window_.InsertRow(kFavourites, -1);
    ShowPost(window_, row, post, kFavourites);
    if (reselect < 0 && !selected.empty() && post.address == selected) reselect = row;
  }
  if (reselect >= 0) window_.SelectRow(kFavourites, reselect);
}

}  // namespace qw
