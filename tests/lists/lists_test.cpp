#include <gtest/gtest.h>

#include "lists/post_list.h"
#include "lists/project_list.h"
#include "window/memory_window.h"

namespace qw {
namespace {

Project Named(const char* name) {
  Project p;
  p.siteName = name;
  p.lastTitle = Text(name) + "-title";
  return p;
}

// Every row as "number name title".
std::vector<Text> Rows(WindowOps& window) {
  std::vector<Text> rows;
  for (int r = 0; r < window.RowCount(Control::ProjectList); ++r)
    rows.push_back(window.Cell(Control::ProjectList, r, kNumberColumn) + " " +
                   window.Cell(Control::ProjectList, r, kSiteNameColumn) + " " +
                   window.Cell(Control::ProjectList, r, kLastTitleColumn));
  return rows;
}

TEST(ProjectListView, ShowsTheStoreAndFollowsEveryChange) {
  MemoryWindow window;
  ProjectStore store;
  store.ReplaceAll({Named("a"), Named("b")});
  ProjectListView view(window, store);
  EXPECT_EQ(Rows(window), (std::vector<Text>{"1 a a-title", "2 b b-title"}));

  store.Append(Named("c"));
  store.Replace(0, Named("A"));
  store.SetMarker(store.HandleAt(1), "new", "12-12 01:02:03");
  EXPECT_EQ(Rows(window), (std::vector<Text>{"1 A A-title", "2 b new", "3 c c-title"}));
  EXPECT_EQ(window.Cell(Control::ProjectList, 1, kLastTimeColumn), "12-12 01:02:03");

  store.Remove(0);  // the rows below are numbered afresh
  EXPECT_EQ(Rows(window), (std::vector<Text>{"1 b new", "2 c c-title"}));
  store.ReplaceAll({Named("z")});
  EXPECT_EQ(Rows(window), (std::vector<Text>{"1 z z-title"}));
}

TEST(PostListView, ShowsTheStoreAndFollowsAddsAndTrims) {
  MemoryWindow window;
  PostStore store;
  store.Add({{.site = "s", .title = "old", .address = "http://h/1"}});
  PostListView view(window, store);
  store.Add({{.site = "s", .title = "new", .address = "http://h/2", .time = "12-12 01:02:03"},
             {.site = "s", .title = "middle", .address = "http://h/3"}});
  ASSERT_EQ(window.RowCount(Control::PostList), 3);
  const char* titles[] = {"new", "middle", "old"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(window.Cell(Control::PostList, r, kPostTitleColumn), titles[r]);
    EXPECT_EQ(window.Cell(Control::PostList, r, kPostAddressColumn), store.Shown()[r].address);
  }
  EXPECT_EQ(window.Cell(Control::PostList, 0, kPostTimeColumn), "12-12 01:02:03");
  store.Trim(1);
  ASSERT_EQ(window.RowCount(Control::PostList), 1);
  EXPECT_EQ(window.Cell(Control::PostList, 0, kPostTitleColumn), "new");
}

// Every FavouritesList row as "title address time", with "*" in front while it is unread.
std::vector<Text> FavouriteRows(WindowOps& window) {
  constexpr Control kList = Control::FavouritesList;
  std::vector<Text> rows;
  for (int r = 0; r < window.RowCount(kList); ++r)
    rows.push_back(Text(window.IsRowBold(kList, r) ? "*" : "") +
                   window.Cell(kList, r, kPostTitleColumn) + " " +
                   window.Cell(kList, r, kPostAddressColumn) + " " +
                   window.Cell(kList, r, kPostTimeColumn));
  return rows;
}

TEST(FavouritesListView, ShowsTheStarredPostsLatestFirstAndKeepsTheSelectedOne) {
  MemoryWindow window;
  PostStore store;
  store.Add({{.site = "s", .title = "a", .address = "http://h/1", .time = "t1"},
             {.site = "s", .title = "b", .address = "http://h/2", .time = "t2"},
             {.site = "s", .title = "c", .address = "http://h/3", .time = "t3"}});
  store.Star(1);
  FavouritesListView view(window, store);  // shows what is starred already
  EXPECT_EQ(FavouriteRows(window), (std::vector<Text>{"*b http://h/2 t2"}));
  EXPECT_EQ(window.Cell(Control::FavouritesList, 0, kPostSiteColumn), "s");

  window.SelectRow(Control::FavouritesList, 0);
  store.Star(2);
  store.Star(0);
  store.MarkRead(2);
  EXPECT_EQ(FavouriteRows(window),
            (std::vector<Text>{"*a http://h/1 t1", "c http://h/3 t3", "*b http://h/2 t2"}));
  EXPECT_EQ(window.SelectedRow(Control::FavouritesList), 2);  // still b
  store.Unstar(2);
  EXPECT_EQ(FavouriteRows(window), (std::vector<Text>{"*a http://h/1 t1", "c http://h/3 t3"}));
  EXPECT_EQ(window.SelectedRow(Control::FavouritesList), -1);
  EXPECT_EQ(window.RowCount(Control::PostList), 0);  // PostList is not this view's
}

}  // namespace
}  // namespace qw
