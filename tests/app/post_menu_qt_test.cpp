// The menus of PostList and 我的收藏's list, used with real clicks through the window system.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "app/event_table.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "lists/post_list.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr Control kPosts = Control::PostList;
constexpr Control kFavourites = Control::FavouritesList;
constexpr int kFavouritesTab = 4;

class PostMenuQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindEvents(app_.window, DefaultEventHandlers(context_));
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    // Clicks sent straight to widgets elsewhere in the test program can leave a button down
    // as far as the window system knows; let it go where it does nothing (the status label).
    const QPoint nowhere(5, app_.window.height() - 5);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
      if (QGuiApplication::mouseButtons() & b)
        QTest::mouseRelease(app_.window.windowHandle(), b, {}, nowhere);
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    context_.posts.Add({{.project = "http://h/l",
                         .site = Gbk("站一"),
                         .title = Gbk("Q&amp;A 一"),
                         .address = "http://h/t?tid=1&amp;page=2"},
                        {.project = "http://h/l",
                         .site = Gbk("站一"),
                         .title = Gbk("二"),
                         .address = "http://h/t?tid=2"},
                        {.project = "http://h/l",
                         .site = Gbk("站一"),
                         .title = Gbk("三"),
                         .address = "http://h/t?tid=3"}});
  }
  void TearDown() override {
    app_.window.PostMenu()->close();
    app_.window.FavouritesMenu()->close();
  }

  ListView* List(Control list) {
    return list == kFavourites ? app_.window.FavouritesList() : app_.window.PostList();
  }
  QMenu* Menu(Control list) {
    return list == kFavourites ? app_.window.FavouritesMenu() : app_.window.PostMenu();
  }
  QAction* Action(Control list, PostMenuItem item) {
    return list == kFavourites ? app_.window.FavouritesMenuAction(item)
                               : app_.window.PostMenuAction(item);
  }

  // Right-clicks the row through the window at window coordinates, then clicks the item in the
  // pop-up the same way.
  void Choose(Control list, int row, PostMenuItem item) {
    app_.ops.SetCurrentTab(list == kFavourites ? kFavouritesTab : 1);
    ListView* view = List(list);
    QPoint at = view->RowRect(row).center();
    ClickThroughWindow(view->viewport(), at, Qt::RightButton);
    QMenu* menu = Menu(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_NE(menu->windowHandle(), nullptr);
    QPoint centre = menu->actionGeometry(Action(list, item)).center();
    QTest::mouseMove(menu->windowHandle(), centre);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  }

  AppWindow app_;
  AppContext context_{app_.ops};
};

TEST_F(PostMenuQtTest, TheMenusNameTheirItems) {
  auto texts = [](QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
      out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  };
  EXPECT_EQ(texts(app_.window.PostMenu()),
            (std::vector<std::string>{"打开(&O)", "复制标题(&T)", "复制地址(&C)", "标为已读(&R)",
                                      "标为未读(&W)", "收藏(&S)", "-", "全部标为已读(&A)"}));
  EXPECT_EQ(texts(app_.window.FavouritesMenu()),
            (std::vector<std::string>{"打开(&O)", "复制标题(&T)", "复制地址(&C)", "标为已读(&R)",
                                      "标为未读(&W)", "取消收藏(&U)", "-", "全部标为已读(&A)"}));
}

TEST_F(PostMenuQtTest, EachItemActsOnTheRightClickedRowOfEitherList) {
  // Row 1 and row 2 of PostList starred: 我的收藏 shows 三 (row 0), then 二 (row 1).
  Choose(kPosts, 1, PostMenuItem::Star);
  Choose(kPosts, 2, PostMenuItem::Star);
  ASSERT_EQ(Shown(app_.window, kFavourites).RowCount(), 2);
  EXPECT_EQ(Shown(app_.window, kFavourites).Cell(0, kPostTitleColumn), Gbk("三"));
  EXPECT_EQ(Shown(app_.window, kFavourites).Cell(1, kPostTitleColumn), Gbk("二"));
  EXPECT_EQ(List(kFavourites)->model()->index(0, kPostSiteColumn).data().toString().toStdString(),
            "站一");

  struct Case {
    Control list;
    int row;
    PostMenuItem item;
    std::string clipboard;  // afterwards
    std::vector<Text> opened;
  };
  const Case cases[] = {
      {kPosts, 0, PostMenuItem::CopyTitle, "Q&A 一", {}},
      {kPosts, 0, PostMenuItem::CopyAddress, "http://h/t?tid=1&page=2", {}},
      {kPosts, 0, PostMenuItem::Open, "http://h/t?tid=1&page=2", {"http://h/t?tid=1&page=2"}},
      {kFavourites, 1, PostMenuItem::CopyTitle, "二", {"http://h/t?tid=1&page=2"}},
      {kFavourites, 0, PostMenuItem::CopyAddress, "http://h/t?tid=3", {"http://h/t?tid=1&page=2"}},
      {kFavourites,
       0,
       PostMenuItem::Open,
       "http://h/t?tid=3",
       {"http://h/t?tid=1&page=2", "http://h/t?tid=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ControlName(c.list)) + " row " + std::to_string(c.row) + " " +
                 Action(c.list, c.item)->text().toStdString());
    Choose(c.list, c.row, c.item);
    EXPECT_EQ(app_.ops.ClipboardText(), c.clipboard);
    EXPECT_EQ(app_.opened, c.opened);
  }
  // Opened: 一 in PostList and 三 in both lists are read now.
  EXPECT_FALSE(Shown(app_.window, kPosts).State(0).bold);
  EXPECT_TRUE(Shown(app_.window, kPosts).State(1).bold);
  EXPECT_FALSE(Shown(app_.window, kPosts).State(2).bold);
  EXPECT_FALSE(Shown(app_.window, kFavourites).State(0).bold);

  // 标为已读 on 二 in 我的收藏: PostList follows.
  Choose(kFavourites, 1, PostMenuItem::MarkRead);
  EXPECT_FALSE(Shown(app_.window, kFavourites).State(1).bold);
  EXPECT_FALSE(Shown(app_.window, kPosts).State(1).bold);
  EXPECT_EQ(context_.posts.UnreadCount(), 0);

  // 取消收藏 on 三: it leaves 我的收藏 only.
  Choose(kFavourites, 0, PostMenuItem::Star);
  ASSERT_EQ(Shown(app_.window, kFavourites).RowCount(), 1);
  EXPECT_EQ(Shown(app_.window, kFavourites).Cell(0, kPostTitleColumn), Gbk("二"));
  EXPECT_EQ(Shown(app_.window, kPosts).RowCount(), 3);
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), Gbk(" 已取消收藏"));
}

TEST_F(PostMenuQtTest, ADoubleClickOnAStarredPostOpensIt) {
  context_.posts.MarkAllRead();
  Choose(kPosts, 1, PostMenuItem::Star);
  app_.ops.SetCurrentTab(kFavouritesTab);
  ListView* view = List(kFavourites);
  QPoint at = view->viewport()->mapTo(&app_.window, view->RowRect(0).center());
  QTest::mouseDClick(app_.window.windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_EQ(app_.opened, (std::vector<Text>{"http://h/t?tid=2"}));
}

}  // namespace
}  // namespace qw
