// The project editor and the list interactions driven with the mouse and the keyboard.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/event_table.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "discuz/regex_presets.h"
#include "handlers/app_context.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "store/settings_file.h"
#include "support/loopback_server.h"
#include "text/codepage.h"

namespace qw {
namespace {

using test::LoopbackServer;

constexpr Control kList = Control::ProjectList;
constexpr const char* kAnchors = R"re(<a href="(.*?)">(.*?)</a>)re";

class EditorQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindEvents(app_.window, DefaultEventHandlers(context_));
    QObject::connect(app_.window.RuleMenu(), &QMenu::aboutToShow, [this] { ++popups_; });
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    for (int i = 1; i <= 3; ++i) {
      std::string n = std::to_string(i);
      Project p;
      p.siteName = Gbk("论坛") + n;
      p.url = "http://bbs" + n + ".example.com/forum.php";
      p.lastTime = "3-" + n + " 9:0 0";
      p.gbk = Text("1");
      p.expression = kAnchors;
      context_.projects.Append(p);
    }
    context_.settingsPath = dir_.path() / "wzconfig.inf";
  }
  void TearDown() override { app_.window.RuleMenu()->close(); }

  QPoint RowCentre(ListView* list, int row) { return list->RowRect(row).center(); }

  void RightClickProjectList(QPoint at) {
    app_.ops.SetCurrentTab(2);
    QTest::mouseClick(app_.window.ProjectList()->viewport(), Qt::RightButton, {}, at);
  }

  // Right-clicks the row (or empty space when row is -1) and picks the item from the pop-up.
  void Choose(int row, RuleMenuItem item, Qt::MouseButton which) {
    ListView* list = app_.window.ProjectList();
    app_.ops.SetCurrentTab(2);
    if (row >= 0) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, row));
    int before = popups_;
    RightClickProjectList(row >= 0 ? RowCentre(list, row) : QPoint(60, 200));
    QMenu* menu = app_.window.RuleMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    ASSERT_EQ(popups_, before + 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* action = app_.window.RuleMenuAction(item);
    QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, which, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  }

  bool SubmitEnabled() { return app_.window.Button(Control::SubmitButton)->isEnabled(); }

  TempDir dir_;
  AppWindow app_;
  AppContext context_{app_.ops};
  int popups_ = 0;
};

TEST_F(EditorQtTest, RightClickOnARowOrOnEmptySpacePopsUpTheRuleMenu) {
  ListView* list = app_.window.ProjectList();
  for (QPoint at : {RowCentre(list, 1), QPoint(60, 200)}) {
    int before = popups_;
    RightClickProjectList(at);
    QMenu* menu = app_.window.RuleMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(popups_, before + 1);
    menu->close();
  }
}

TEST_F(EditorQtTest, RuleMenuItemsDoTheirJobs) {
  // 编辑项目 on row 2, chosen with the right button.
  Choose(1, RuleMenuItem::EditProject, Qt::RightButton);
  EXPECT_EQ(app_.ops.GetText(Control::SiteNameEdit), Gbk("论坛2"));
  EXPECT_EQ(app_.ops.GetText(Control::SaveToEdit), "2");
  EXPECT_EQ(app_.ops.GetText(Control::RegexCombo), kAnchors);
  EXPECT_TRUE(app_.ops.IsTicked(Control::GbkCheck));
  EXPECT_EQ(app_.ops.CurrentTab(), 3);

  // 新建项目 from empty space: the editor is emptied and comes to the front.
  Choose(-1, RuleMenuItem::NewProject, Qt::LeftButton);
  EXPECT_EQ(app_.ops.GetText(Control::SiteNameEdit), "");
  EXPECT_EQ(app_.ops.GetText(Control::SaveToEdit), "0");
  EXPECT_FALSE(app_.ops.IsTicked(Control::GbkCheck));
  EXPECT_EQ(app_.ops.CurrentTab(), 3);
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), Gbk(" 请编辑配置"));

  // 打开网址 on row 3.
  Choose(2, RuleMenuItem::OpenPage, Qt::LeftButton);
  EXPECT_EQ(app_.opened, (std::vector<Text>{"http://bbs3.example.com/forum.php"}));

  // 删除行 on row 1, confirmed: the others are numbered afresh, the store follows.
  BoxAnswer yes(QStringLiteral("是(Y)"));
  Choose(0, RuleMenuItem::DeleteRow, Qt::RightButton);
  ASSERT_EQ(Shown(app_.window, kList).RowCount(), 2);
  EXPECT_EQ(Shown(app_.window, kList).Cell(0, kNumberColumn), "1");
  EXPECT_EQ(Shown(app_.window, kList).Cell(1, kNumberColumn), "2");
  EXPECT_EQ(Shown(app_.window, kList).Cell(0, kSiteNameColumn), Gbk("论坛2"));
  EXPECT_EQ(context_.projects.Count(), 2);
  EXPECT_TRUE(yes.Answered());
}

TEST_F(EditorQtTest, TypingTheAddressDisablesSubmitAndPickingAPresetDoesNot) {
  QPushButton* submit = app_.window.Button(Control::SubmitButton);
  submit->setEnabled(true);
  QComboBox* combo = app_.window.RegexCombo();
  app_.ops.SetCurrentTab(3);

  // Picking preset 2 from the drop-down list with the mouse.
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  QPoint at = view->visualRect(view->model()->index(1, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
  EXPECT_EQ(app_.ops.GetText(Control::RegexCombo), RegexPresets()[1]);
  EXPECT_TRUE(submit->isEnabled());

  // Typing into the expression's edit field.
  combo->lineEdit()->setFocus();
  QTest::keyClick(combo->lineEdit(), 'x');
  EXPECT_FALSE(submit->isEnabled());

  // Typing into the address.
  submit->setEnabled(true);
  QTest::keyClicks(app_.window.ListUrlEdit(), QStringLiteral("/a"));
  EXPECT_FALSE(submit->isEnabled());

  // Other fields leave it alone.
  submit->setEnabled(true);
  QTest::keyClicks(app_.window.ControlWidget(Control::SiteNameEdit), QStringLiteral("abc"));
  EXPECT_TRUE(submit->isEnabled());
}

TEST_F(EditorQtTest, OnlyATestThatFindsPostsEnablesSubmit) {
  LoopbackServer server;
  server.Answer("/hit?inajax=1",
                LoopbackServer::Response("<a href=\"t1\">One</a><a href=\"t2\">Two</a>"));
  server.Answer("/miss?inajax=1", LoopbackServer::Response("<p>no threads here</p>"));
  app_.ops.SetCurrentTab(3);
  QPushButton* test = app_.window.Button(Control::TestButton);

  app_.ops.SetText(Control::RegexCombo, kAnchors);
  QPlainTextEdit* address = app_.window.ListUrlEdit();
  address->setFocus();
  QTest::keyClicks(address, QString::fromStdString(server.Url("/miss")));
  EXPECT_FALSE(SubmitEnabled());
  QTest::mouseClick(test, Qt::LeftButton);
  ASSERT_EQ(app_.messages.size(), 1u);
  EXPECT_EQ(app_.messages[0].second, Gbk("共 0 条记录"));
  EXPECT_FALSE(SubmitEnabled());

  address->clear();
  QTest::keyClicks(address, QString::fromStdString(server.Url("/hit")));
  QTest::mouseClick(test, Qt::LeftButton);
  ASSERT_EQ(app_.messages.size(), 2u);
  EXPECT_EQ(app_.messages[1].second, Gbk("共 2 条记录"));
  EXPECT_TRUE(SubmitEnabled());

  // A submit keeps it enabled; the new project is row 4 in the list and in the file.
  app_.ops.SetText(Control::SiteNameEdit, Gbk("回环论坛"));
  app_.ops.SetText(Control::SaveToEdit, "0");
  QTest::mouseClick(app_.window.Button(Control::SubmitButton), Qt::LeftButton);
  EXPECT_TRUE(SubmitEnabled());
  ASSERT_EQ(Shown(app_.window, kList).RowCount(), 4);
  EXPECT_EQ(Shown(app_.window, kList).Cell(3, kNumberColumn), "4");
  EXPECT_EQ(Shown(app_.window, kList).Cell(3, kUrlColumn), server.Url("/hit"));
  EXPECT_EQ(context_.projects.Count(), 4);
  EXPECT_EQ(ReadSetting(context_.settingsPath, "4", "webname"), Gbk("回环论坛"));
  EXPECT_EQ(ReadSetting(context_.settingsPath, "4", "url"), server.Url("/hit"));

  // Editing the address again takes the permission back.
  QTest::keyClick(address, 'x');
  EXPECT_FALSE(SubmitEnabled());
}

TEST_F(EditorQtTest, SubmitOverwritesTheNamedRowAndKeepsItsTime) {
  Choose(1, RuleMenuItem::EditProject, Qt::LeftButton);
  QWidget* site = app_.window.ControlWidget(Control::SiteNameEdit);
  site->setFocus();
  QTest::keyClicks(site, QStringLiteral("X"));
  app_.ops.SetTicked(Control::GbkCheck, false);
  app_.window.Button(Control::SubmitButton)->setEnabled(true);
  QTest::mouseClick(app_.window.Button(Control::SubmitButton), Qt::LeftButton);
  ASSERT_EQ(Shown(app_.window, kList).RowCount(), 3);
  EXPECT_EQ(Shown(app_.window, kList).Cell(1, kSiteNameColumn), Gbk("论坛2X"));
  EXPECT_EQ(Shown(app_.window, kList).Cell(1, kLastTimeColumn), "3-2 9:0 0");
  EXPECT_EQ(Shown(app_.window, kList).Cell(1, kGbkColumn), "0");
  EXPECT_EQ(ReadSetting(context_.settingsPath, "2", "webname"), Gbk("论坛2X"));
  EXPECT_EQ(ReadSetting(context_.settingsPath, "2", "lastT"), "3-2 9:0 0");
}

TEST_F(EditorQtTest, DoubleClickOnAPostOpensItsDecodedAddressAndRefusesScripts) {
  ListView* posts = app_.window.PostList();
  app_.ops.SetCurrentTab(1);
  const char* cells[] = {"http://bbs.example.com/thread.php?tid=5&amp;extra=page%3D1",
                         "javascript:alert(%22x%22)"};
  std::vector<Post> found;
  for (const char* cell : cells)
    found.push_back({.site = "site", .title = "title", .address = cell});
  context_.posts.Add(found);
  ASSERT_TRUE(QTest::qWaitFor([&] { return posts->isVisible() && RowCentre(posts, 1).y() > 0; }));
  // A double click as the desktop delivers it: the first click selects the row.
  auto doubleClick = [&](int row) {
    QTest::mouseClick(posts->viewport(), Qt::LeftButton, {}, RowCentre(posts, row));
    QTest::mouseDClick(posts->viewport(), Qt::LeftButton, {}, RowCentre(posts, row));
  };
  doubleClick(0);
  EXPECT_EQ(app_.opened,
            (std::vector<Text>{"http://bbs.example.com/thread.php?tid=5&extra=page=1"}));

  doubleClick(1);
  EXPECT_EQ(app_.opened.size(), 1u);
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart),
            RefusedAddressMessage("javascript:alert(\"x\")"));
}

}  // namespace
}  // namespace qw
