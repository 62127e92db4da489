#include "handlers/list_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

constexpr Control kPosts = Control::PostList;
constexpr Control kFavourites = Control::FavouritesList;

// Titles and addresses as a page writes them: markup characters as references.
std::vector<Post> ThreePosts() {
  return {{.project = "http://h/list",
           .site = Gbk("站"),
           .title = Gbk("Q&amp;A 新帖"),
           .address = "http://h/t.php?tid=1&amp;extra=page%3D1"},
          {.project = "http://h/list",
           .site = Gbk("站"),
           .title = "plain",
           .address = "http://h/t.php?tid=2"},
          {.project = "http://h/list",
           .site = Gbk("站"),
           .title = "&#128512; smile",
           .address = "http://h/t.php?tid=3"}};
}

// One post menu item chosen on the selected row of a list, and what it leaves behind.
struct MenuCase {
  const char* item;
  std::function<void(AppContext&, Control)> choose;
  std::string clipboard;  // UTF-8
  std::vector<Text> opened;
  bool readAfter;
};

// 打开, 复制标题, 复制地址 and 标为已读 act the same on PostList and FavouritesList.
TEST(PostMenu, EachItemActsOnTheSelectedPostOfEitherList) {
  const MenuCase cases[] = {
      {"打开",
       [](AppContext& a, Control l) { OpenPost(a, l); },
       "before",
       {"http://h/t.php?tid=1&extra=page=1"},
       true},
      {"复制标题", [](AppContext& a, Control l) { CopyPostTitle(a, l); }, "Q&A 新帖", {}, false},
      {"复制地址",
       [](AppContext& a, Control l) { CopyPostAddress(a, l); },
       "http://h/t.php?tid=1&extra=page%3D1",
       {},
       false},
      {"标为已读", [](AppContext& a, Control l) { MarkPostRead(a, l); }, "before", {}, true},
  };
  for (const Control list : {kPosts, kFavourites}) {
    for (const MenuCase& c : cases) {
      SCOPED_TRACE(std::string(ControlName(list)) + " " + c.item);
      MemoryWindow window;
      AppContext app(window);
      app.posts.Add(ThreePosts());
      StarPost(app);  // nothing selected: nothing starred
      EXPECT_EQ(window.ListShown(kFavourites)->RowCount(), 0);
      for (int row : {2, 0}) {
        window.SelectRow(kPosts, row);
        StarPost(app);
      }
      window.SelectRow(kPosts, -1);
      window.SetClipboardText("before");
      c.choose(app, list);  // nothing selected: nothing happens
      EXPECT_EQ(window.ClipboardText(), "before");
      EXPECT_TRUE(window.OpenedAddresses().empty());
      EXPECT_EQ(app.posts.UnreadCount(), 3);

      // The first post: PostList's row 0 and, starred last, FavouritesList's row 0.
      window.SelectRow(list, 0);
      c.choose(app, list);
      EXPECT_EQ(window.ClipboardText(), c.clipboard);
      EXPECT_EQ(window.OpenedAddresses(), c.opened);
      EXPECT_EQ(app.posts.UnreadCount(), c.readAfter ? 2 : 3);
      // Both lists show the read mark of the same post.
      EXPECT_EQ(window.ListShown(kPosts)->State(0).bold, !c.readAfter);
      EXPECT_EQ(window.ListShown(kFavourites)->State(0).bold, !c.readAfter);
      EXPECT_TRUE(window.ListShown(kPosts)->State(1).bold);
      EXPECT_TRUE(window.ListShown(kFavourites)->State(1).bold);
    }
  }
}

TEST(PostMenu, CopyingTellsTheStatusBarAndATitleCopiesAsTheListShowsIt) {
  MemoryWindow window;
  AppContext app(window);
  app.posts.Add(ThreePosts());
  window.SelectRow(kPosts, 2);
  CopyPostTitle(app);
  EXPECT_EQ(window.ClipboardText(), "\xF0\x9F\x98\x80 smile");  // a character GBK lacks
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), " 已复制帖子标题");
  CopyPostAddress(app);
  EXPECT_EQ(window.ClipboardText(), "http://h/t.php?tid=3");
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), " 已复制帖子地址");
}

TEST(Favourites, StarringPutsThePostOnTopOnceAndUnstarringTakesItOffThatListOnly) {
  MemoryWindow window;
  AppContext app(window);
  app.posts.Add(ThreePosts());
  ShowFavouritesMenu(app);
  EXPECT_EQ(window.FavouritesMenuPopups(), 1);
  EXPECT_EQ(window.PostMenuPopups(), 0);

  for (int row : {1, 2}) {
    window.SelectRow(kPosts, row);
    StarPost(app);
    EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), " 已收藏，可在“我的收藏”里找到");
  }
  StarPost(app);  // again
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), " 这个帖子已在“我的收藏”里");
  ASSERT_EQ(window.ListShown(kFavourites)->RowCount(), 2);
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(0, 1), "&#128512; smile");
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(1, 1), "plain");
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(1, 0), Gbk("站"));
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(1, 2), "http://h/t.php?tid=2");

  UnstarPost(app);  // nothing selected in FavouritesList
  EXPECT_EQ(window.ListShown(kFavourites)->RowCount(), 2);
  window.SelectRow(kFavourites, 0);
  UnstarPost(app);
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), " 已取消收藏");
  ASSERT_EQ(window.ListShown(kFavourites)->RowCount(), 1);
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(0, 1), "plain");
  EXPECT_EQ(window.ListShown(kPosts)->RowCount(), 3);  // still found and shown
  window.SelectRow(kPosts, 2);
  StarPost(app);  // and can be starred again, on top
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(0, 1), "&#128512; smile");
}

// A double click when no browser can be started says so in the status bar (not only on the
// standard error); once one can, the post opens.
TEST(PostMenu, ABrowserThatCannotBeStartedIsSaidInTheStatusBar) {
  MemoryWindow window;
  AppContext app(window);
  app.posts.Add(ThreePosts());
  window.SelectRow(kPosts, 1);
  window.SetBrowserFails(true);
  OpenPost(app);
  EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)),
            " 无法打开浏览器：桌面没有设置默认浏览器，或者浏览器启动失败");
  EXPECT_TRUE(window.OpenedAddresses().empty());
  window.SetBrowserFails(false);
  window.SetStatusText(kStatusMessagePart, "before");
  OpenPost(app);
  EXPECT_EQ(window.OpenedAddresses(), (std::vector<Text>{"http://h/t.php?tid=2"}));
  EXPECT_EQ(window.StatusText(kStatusMessagePart), "before");
}

TEST(Favourites, StarredPostsAreBackAfterARestartEvenWhenTrimmedFromTheList) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  {
    MemoryWindow window;
    AppContext app(window);
    ASSERT_EQ(app.posts.Open(file), "");
    app.posts.Add(ThreePosts());
    for (int row : {2, 0}) {
      window.SelectRow(kPosts, row);
      StarPost(app);
    }
    window.SelectRow(kFavourites, 1);
    MarkPostRead(app, kFavourites);
    app.posts.Trim(1);
  }
  MemoryWindow window;
  AppContext app(window);
  EXPECT_EQ(window.ListShown(kFavourites)->RowCount(), 0);
  ASSERT_EQ(app.posts.Open(file), "");
  ASSERT_EQ(window.ListShown(kFavourites)->RowCount(), 2);
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(0, 1), Gbk("Q&amp;A 新帖"));
  EXPECT_TRUE(window.ListShown(kFavourites)->State(0).bold);
  EXPECT_EQ(window.ListShown(kFavourites)->Cell(1, 1), "&#128512; smile");
  EXPECT_FALSE(window.ListShown(kFavourites)->State(1).bold);
  window.SelectRow(kFavourites, 1);
  OpenPost(app, kFavourites);
  EXPECT_EQ(window.OpenedAddresses(), (std::vector<Text>{"http://h/t.php?tid=3"}));
}

}  // namespace
}  // namespace qw
