// The habits of a feed reader in the window, used with real clicks and keys through the
// window system: sorting by a header, a project chosen and a search above 最新更新, the star
// mark, 标为未读, the keys, tooltips of cut-off cells and the first post under the list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <string>
#include <vector>

#include "app/event_table.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr int kPostsTab = 1;
constexpr int kProjectsTab = 2;
constexpr int kFavouritesTab = 4;

Post At(const char* project, int n, const std::string& titleUtf8) {
  return {.project = project,
          .site = Gbk("站"),
          .title = Gbk(titleUtf8),
          .address = "http://h/t?tid=" + std::to_string(n)};
}

class ReaderListsQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindEvents(app_.window, DefaultEventHandlers(context_));
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    app_.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app_.window));
    const QPoint nowhere(5, app_.window.height() - 5);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
      if (QGuiApplication::mouseButtons() & b)
        QTest::mouseRelease(app_.window.windowHandle(), b, {}, nowhere);
  }
  void TearDown() override {
    for (QMenu* menu :
         {app_.window.PostMenu(), app_.window.FavouritesMenu(), app_.window.RuleMenu()})
      menu->close();
  }

  // The texts of a column as the view shows them, top to bottom.
  static std::vector<std::string> Column(ListView* view, int column) {
    std::vector<std::string> texts;
    for (int r = 0; r < view->model()->rowCount(); ++r)
      texts.push_back(view->model()->index(r, column).data().toString().toStdString());
    return texts;
  }
  void ClickHeader(ListView* view, int column) {
    QHeaderView* header = view->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    ClickThroughWindow(header->viewport(), at);
  }
  void ClickRow(ListView* view, int row, Qt::MouseButton button = Qt::LeftButton) {
    ClickThroughWindow(view->viewport(), view->RowRect(row).center(), button);
  }
  void DoubleClickRow(ListView* view, int row) {
    const QPoint at = view->viewport()->mapTo(&app_.window, view->RowRect(row).center());
    QTest::mouseDClick(app_.window.windowHandle(), Qt::LeftButton, {}, at);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(app_.window.windowHandle(), key, modifiers);
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(app_.window.windowHandle(), *c);
  }
  // Clicks the item in the open menu the way a user does.
  void ChooseFromMenu(QMenu* menu, QAction* action) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QPoint centre = menu->actionGeometry(action).center();
    QTest::mouseMove(menu->windowHandle(), centre);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  }
  void Choose(ListView* view, int row, QMenu* menu, QAction* action) {
    ClickRow(view, row, Qt::RightButton);
    ChooseFromMenu(menu, action);
  }
  // Opens the chooser above PostList with a click and clicks its item in the row.
  void ChooseProject(int row) {
    QComboBox* chooser = app_.window.PostProjectChooser();
    ClickThroughWindow(chooser);
    QAbstractItemView* list = chooser->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    ClickThroughWindow(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
    ASSERT_EQ(chooser->currentIndex(), row);
  }

  AppWindow app_;
  AppContext context_{app_.ops};
};

// A click on a header sorts the list; what the user then does to a row acts on the post
// that row shows, in PostList, 我的收藏 and ProjectList alike.
TEST_F(ReaderListsQtTest, AClickOnAHeaderSortsAndEveryActionKeepsItsPost) {
  context_.posts.Add({At("p", 1, "b 二"), At("p", 2, "c 三"), At("p", 3, "a 一")});
  app_.ops.SetCurrentTab(kPostsTab);
  ListView* posts = app_.window.PostList();
  const std::vector<std::string> natural{"b 二", "c 三", "a 一"};
  EXPECT_EQ(Column(posts, kPostTitleColumn), natural);
  ClickHeader(posts, kPostTitleColumn);
  EXPECT_EQ(Column(posts, kPostTitleColumn), (std::vector<std::string>{"a 一", "b 二", "c 三"}));
  DoubleClickRow(posts, 0);
  EXPECT_EQ(app_.opened, std::vector<Text>{"http://h/t?tid=3"});
  Choose(posts, 2, app_.window.PostMenu(), app_.window.PostMenuAction(PostMenuItem::Star));
  ASSERT_EQ(context_.posts.Starred().size(), 1u);
  EXPECT_EQ(context_.posts.Starred()[0].address, "http://h/t?tid=2");
  ClickRow(posts, 1);
  EXPECT_EQ(app_.ops.SelectedRow(Control::PostList), 0);  // b, the store's first row
  ClickHeader(posts, kPostTitleColumn);                   // descending
  EXPECT_EQ(Column(posts, kPostTitleColumn), (std::vector<std::string>{"★ c 三", "b 二", "a 一"}));
  EXPECT_EQ(app_.ops.SelectedRow(Control::PostList), 0);  // still b
  ClickHeader(posts, kPostTitleColumn);                   // the list's own order again
  EXPECT_EQ(Column(posts, kPostTitleColumn), (std::vector<std::string>{"b 二", "★ c 三", "a 一"}));

  // 我的收藏, sorted by its title: 标为已读 on the first row marks that post.
  context_.posts.Star(0);
  app_.ops.SetCurrentTab(kFavouritesTab);
  ListView* favourites = app_.window.FavouritesList();
  EXPECT_EQ(Column(favourites, kPostTitleColumn), (std::vector<std::string>{"b 二", "c 三"}));
  ClickHeader(favourites, kPostTitleColumn);
  ClickHeader(favourites, kPostTitleColumn);  // descending
  EXPECT_EQ(Column(favourites, kPostTitleColumn), (std::vector<std::string>{"c 三", "b 二"}));
  Choose(favourites, 0, app_.window.FavouritesMenu(),
         app_.window.FavouritesMenuAction(PostMenuItem::MarkRead));
  EXPECT_TRUE(context_.posts.Shown()[1].read);   // c
  EXPECT_FALSE(context_.posts.Shown()[0].read);  // b

  // ProjectList by its unread counts, as numbers: 9 before 10. 编辑项目 on the first row.
  Project nine, ten;
  nine.siteName = Gbk("九");
  nine.id = "nine";
  ten.siteName = Gbk("十");
  ten.id = "ten";
  context_.projects.ReplaceAll({ten, nine});
  for (int n = 0; n < 19; ++n) context_.posts.Add({At(n < 10 ? "ten" : "nine", 100 + n, "x")});
  app_.ops.SetCurrentTab(kProjectsTab);
  ListView* projects = app_.window.ProjectList();
  EXPECT_EQ(Column(projects, kUnreadColumn), (std::vector<std::string>{"10", "9"}));
  ClickHeader(projects, kUnreadColumn);
  EXPECT_EQ(Column(projects, kUnreadColumn), (std::vector<std::string>{"9", "10"}));
  Choose(projects, 0, app_.window.RuleMenu(),
         app_.window.RuleMenuAction(RuleMenuItem::EditProject));
  EXPECT_EQ(app_.ops.GetText(Control::SiteNameEdit), Gbk("九"));
}

// The chooser and the search box above 最新更新 look through every post the database keeps,
// not only the 300 PostList shows.
TEST_F(ReaderListsQtTest, AChosenProjectAndASearchNarrowPostListAmongEveryPostKept) {
  TempDir dir;
  ASSERT_EQ(context_.posts.Open(dir.path() / "posts.db"), "");
  Project a, b;
  a.siteName = Gbk("甲");
  a.id = "a";
  b.siteName = Gbk("乙");
  b.id = "b";
  context_.projects.ReplaceAll({a, b});
  // 400 posts, turn about; "sale" in the oldest ten titles and in every 50th.
  for (int n = 0; n < 400; ++n)
    context_.posts.Add(
        {At(n % 2 ? "b" : "a", n, (n < 10 || n % 50 == 0) ? "Sale " + std::to_string(n) : "帖")});
  context_.posts.Trim();
  app_.ops.SetCurrentTab(kPostsTab);
  ListView* posts = app_.window.PostList();
  QComboBox* chooser = app_.window.PostProjectChooser();
  ASSERT_EQ(chooser->count(), 3);
  EXPECT_EQ(chooser->currentText(), QStringLiteral("全部"));
  EXPECT_EQ(chooser->itemText(2), QStringLiteral("乙"));
  EXPECT_EQ(posts->model()->rowCount(), kMaxPostRows);

  ChooseProject(2);  // 乙: its 200 posts, the oldest too
  ASSERT_EQ(posts->model()->rowCount(), 200);
  EXPECT_EQ(Shown(app_.window, Control::PostList).Cell(199, kPostAddressColumn),
            "http://h/t?tid=1");

  ClickThroughWindow(app_.window.PostSearchEdit());
  Type("sALe");  // searched once the typing pauses
  ASSERT_TRUE(QTest::qWaitFor([&] { return posts->model()->rowCount() < 200; }));
  EXPECT_EQ(Column(posts, kPostTitleColumn),
            (std::vector<std::string>{"Sale 9", "Sale 7", "Sale 5", "Sale 3", "Sale 1"}));
  // Opened from the search, the oldest post counts as read; its project's count follows.
  DoubleClickRow(posts, 4);
  EXPECT_EQ(app_.opened, std::vector<Text>{"http://h/t?tid=1"});
  EXPECT_EQ(context_.posts.UnreadCount("b"), 199);
  EXPECT_EQ(Shown(app_.window, Control::ProjectList).Cell(1, kUnreadColumn), "199");

  ChooseProject(0);  // 全部: every project's
  EXPECT_EQ(Column(posts, kPostTitleColumn).size(), 17u);
  EXPECT_EQ(Column(posts, kPostTitleColumn).front(), "Sale 350");
  // A new post that matches comes on top; one that does not stays out.
  context_.posts.Add({At("a", 500, "帖"), At("a", 501, "sale 新")});
  EXPECT_EQ(Column(posts, kPostTitleColumn).front(), "sale 新");
  EXPECT_EQ(Column(posts, kPostTitleColumn).size(), 18u);

  // Emptied, the search box gives back the list as it was.
  ClickThroughWindow(app_.window.PostSearchEdit());
  Key(Qt::Key_End);
  for (int i = 0; i < 4; ++i) Key(Qt::Key_Backspace);
  EXPECT_EQ(app_.window.PostSearchEdit()->text(), QString());
  Key(Qt::Key_Return);  // at once
  EXPECT_EQ(posts->model()->rowCount(), kMaxPostRows + 2);
  EXPECT_EQ(Column(posts, kPostTitleColumn).front(), "帖");
}

TEST_F(ReaderListsQtTest, StarMarkAndMarkUnreadInBothLists) {
  context_.posts.Add({At("p", 1, "一"), At("p", 2, "二")});
  context_.posts.MarkAllRead();
  app_.ops.SetCurrentTab(kPostsTab);
  ListView* posts = app_.window.PostList();
  Choose(posts, 1, app_.window.PostMenu(), app_.window.PostMenuAction(PostMenuItem::Star));
  EXPECT_EQ(Column(posts, kPostTitleColumn), (std::vector<std::string>{"一", "★ 二"}));
  Choose(posts, 0, app_.window.PostMenu(), app_.window.PostMenuAction(PostMenuItem::MarkUnread));
  EXPECT_TRUE(Shown(app_.window, Control::PostList).State(0).bold);
  EXPECT_TRUE(posts->model()->index(0, kPostTitleColumn).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(context_.posts.UnreadCount(), 1);

  app_.ops.SetCurrentTab(kFavouritesTab);
  ListView* favourites = app_.window.FavouritesList();
  EXPECT_EQ(Column(favourites, kPostTitleColumn), std::vector<std::string>{"二"});  // no mark
  Choose(favourites, 0, app_.window.FavouritesMenu(),
         app_.window.FavouritesMenuAction(PostMenuItem::MarkUnread));
  EXPECT_TRUE(Shown(app_.window, Control::FavouritesList).State(0).bold);
  EXPECT_TRUE(Shown(app_.window, Control::PostList).State(1).bold);
  EXPECT_EQ(context_.posts.UnreadCount(), 2);
  EXPECT_EQ(app_.window.PostMenuAction(PostMenuItem::MarkUnread)->text(),
            QStringLiteral("标为未读(&W)"));
}

TEST_F(ReaderListsQtTest, KeysOpenPostsAndMenusSwitchTabsAndQuit) {
  context_.posts.Add({At("p", 1, "一"), At("p", 2, "二")});
  app_.ops.SetCurrentTab(kPostsTab);
  ListView* posts = app_.window.PostList();
  ClickRow(posts, 1);
  ASSERT_EQ(QApplication::focusWidget(), posts);
  Key(Qt::Key_Return);
  EXPECT_EQ(app_.opened, std::vector<Text>{"http://h/t?tid=2"});
  Key(Qt::Key_Up);
  Key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(app_.opened, (std::vector<Text>{"http://h/t?tid=2", "http://h/t?tid=1"}));

  // Shift+F10 and the menu key: the focused list's menu, beside its current row.
  Key(Qt::Key_F10, Qt::ShiftModifier);
  QMenu* menu = app_.window.PostMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  const QPoint row = posts->viewport()->mapToGlobal(posts->RowRect(0).bottomLeft());
  EXPECT_LT((menu->pos() - row).manhattanLength(), 40)
      << menu->pos().x() << "," << menu->pos().y() << " row " << row.x() << "," << row.y();
  ChooseFromMenu(menu, app_.window.PostMenuAction(PostMenuItem::CopyTitle));
  EXPECT_EQ(app_.ops.ClipboardText(), "一");

  app_.ops.SetCurrentTab(kProjectsTab);
  Project project;
  project.siteName = "s";
  context_.projects.ReplaceAll({project});
  ListView* projects = app_.window.ProjectList();
  ClickRow(projects, 0);
  Key(Qt::Key_Menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_.window.RuleMenu()->isVisible(); }));
  app_.window.RuleMenu()->close();

  // Tabs round the ends, forward and back.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int tab;
  };
  const Step steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 3},
                        {Qt::Key_PageDown, Qt::ControlModifier, 4},
                        {Qt::Key_Tab, Qt::ControlModifier, 0},
                        {Qt::Key_PageUp, Qt::ControlModifier, 4},
                        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
                        {Qt::Key_PageUp, Qt::ControlModifier, 2}};
  for (const Step& s : steps) {
    Key(s.key, s.modifiers);
    EXPECT_EQ(app_.ops.CurrentTab(), s.tab)
        << QKeySequence(s.key | s.modifiers).toString().toStdString();
  }

  // Ctrl+Q closes as closing does: the guard asks, and may keep the window open.
  int asked = 0;
  bool agree = false;
  app_.window.SetCloseGuard([&] {
    ++asked;
    EXPECT_TRUE(app_.window.Quitting());
    return agree;
  });
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(app_.window.isVisible());
  agree = true;
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(app_.window.isVisible());
  EXPECT_FALSE(app_.window.Quitting());
}

TEST_F(ReaderListsQtTest, ACutOffCellShowsItsWholeTextAsItsTooltip) {
  const std::string longSite(40, 'w');
  Post cut = At("p", 1, "短");
  cut.site = longSite;
  context_.posts.Add({cut, At("p", 2, "短")});
  app_.ops.SetCurrentTab(kPostsTab);
  ListView* posts = app_.window.PostList();
  const QModelIndex longCell = posts->model()->index(0, kPostSiteColumn);
  const QModelIndex shortCell = posts->model()->index(1, kPostSiteColumn);
  EXPECT_TRUE(posts->CutOff(longCell));
  EXPECT_FALSE(posts->CutOff(shortCell));
  EXPECT_FALSE(posts->CutOff(posts->model()->index(0, kPostTitleColumn)));
  auto hover = [&](const QModelIndex& index) {
    const QPoint at = posts->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, posts->viewport()->mapToGlobal(at));
    QApplication::sendEvent(posts->viewport(), &help);
  };
  hover(longCell);
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text().toStdString(), longSite);
  hover(shortCell);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// A post whose first post was fetched shows it under the list, as plain text, while it is
// selected; the list takes the room back for a post without one.
TEST_F(ReaderListsQtTest, TheSelectedPostsFirstPostShowsUnderTheList) {
  Post withText = At("p", 1, "一");
  withText.firstPost = "<p>第一行<br>第二行</p><p><a href=\"http://i/1.jpg\">[图片]</a></p>";
  context_.posts.Add({withText, At("p", 2, "二")});
  app_.ops.SetCurrentTab(kPostsTab);
  ListView* posts = app_.window.PostList();
  QPlainTextEdit* pane = app_.window.FirstPostView();
  const QRect whole = posts->geometry();
  EXPECT_FALSE(pane->isVisible());
  ClickRow(posts, 0);
  ASSERT_TRUE(pane->isVisible());
  EXPECT_TRUE(pane->isReadOnly());
  EXPECT_EQ(pane->toPlainText().toStdString(), "第一行\n第二行\n[图片]");
  EXPECT_LT(posts->geometry().bottom(), pane->geometry().top());
  EXPECT_EQ(pane->geometry().bottom(), whole.bottom());
  EXPECT_EQ(app_.window.childAt(pane->mapTo(&app_.window, pane->rect().center())),
            pane->viewport());
  ClickRow(posts, 1);
  EXPECT_FALSE(pane->isVisible());
  EXPECT_EQ(posts->geometry(), whole);
  // Fetched later, it shows once it comes.
  context_.posts.SetFirstPost("p", "http://h/t?tid=2", "<p>后来</p>");
  ASSERT_TRUE(pane->isVisible());
  EXPECT_EQ(pane->toPlainText().toStdString(), "后来");
}

}  // namespace
}  // namespace qw
