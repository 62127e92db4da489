#include "app/event_table.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/widgets.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "lists/project_list.h"
#include "store/settings_file.h"
#include "text/codepage.h"

namespace qw {
namespace {

class EventTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto record = [this](const char* name) { return [this, name] { fired_.push_back(name); }; };
    EventHandlers h;
    h.onRunButtonClicked = record("OnRunButtonClicked");
    h.startMonitoring = record("StartMonitoring");
    h.saveProjects = record("SaveProjects");
    h.loadProjects = record("LoadProjects");
    h.openPost = record("OpenPost");
    h.showPostHint = record("ShowPostHint");
    h.showRuleMenu = record("ShowRuleMenu");
    h.showPostMenu = record("ShowPostMenu");
    h.copyPostTitle = record("CopyPostTitle");
    h.copyPostAddress = record("CopyPostAddress");
    h.markPostRead = record("MarkPostRead");
    h.starPost = record("StarPost");
    h.markAllPostsRead = record("MarkAllPostsRead");
    h.openFavourite = record("OpenFavourite");
    h.showFavouritesMenu = record("ShowFavouritesMenu");
    h.copyFavouriteTitle = record("CopyFavouriteTitle");
    h.copyFavouriteAddress = record("CopyFavouriteAddress");
    h.markFavouriteRead = record("MarkFavouriteRead");
    h.unstarPost = record("UnstarPost");
    h.newProject = record("NewProject");
    h.editProject = record("EditProject");
    h.deleteProjectRow = record("DeleteProjectRow");
    h.openProjectPage = record("OpenProjectPage");
    h.onChangeRule = record("OnChangeRule");
    h.submitProject = record("SubmitProject");
    h.testExpression = record("RunTrial");
    h.intervalEdited = [this](const Text& text) { fired_.push_back("IntervalEdited " + text); };
    h.alertModeChosen = [this](AlertMode mode) {
      fired_.push_back("AlertModeChosen " + std::to_string(static_cast<int>(mode)));
    };
    h.postAddressEdited = [this](const Text& address) {
      fired_.push_back("PostAddressEdited " + address);
    };
    BindEvents(app_.window, h);
    app_.window.show();
    app_.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app_.window));
  }

  // A key pressed in the window, at the control that has the focus.
  void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(app_.window.windowHandle(), static_cast<Qt::Key>(key), modifiers);
  }

  void Click(Control button, Qt::MouseButton which = Qt::LeftButton) {
    QTest::mouseClick(app_.window.Button(button), which);
  }

  // Picks a RuleMenu item with the mouse from the open pop-up.
  void Choose(QMenu* menu, QAction* action, Qt::MouseButton which) {
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, which, {}, at);
  }
  void Choose(RuleMenuItem item, Qt::MouseButton which) {
    Choose(app_.window.RuleMenu(), app_.window.RuleMenuAction(item), which);
  }
  void Choose(PostMenuItem item, Qt::MouseButton which) {
    Choose(app_.window.PostMenu(), app_.window.PostMenuAction(item), which);
  }
  void ChooseFavourite(PostMenuItem item, Qt::MouseButton which) {
    Choose(app_.window.FavouritesMenu(), app_.window.FavouritesMenuAction(item), which);
  }

  AppWindow app_;
  std::vector<std::string> fired_;
};

TEST_F(EventTableTest, EveryEventReachesItsHandler) {
  MainWindow& w = app_.window;
  struct Case {
    const char* event;
    std::function<void()> act;
    std::vector<std::string> expected;
  };
  QWidget* postView = w.PostList()->viewport();
  QWidget* projectView = w.ProjectList()->viewport();
  QWidget* favouritesView = w.FavouritesList()->viewport();
  const Case cases[] = {
      {"RunButton click", [&] { Click(Control::RunButton); }, {"OnRunButtonClicked"}},
      {"SaveConfigButton click", [&] { Click(Control::SaveConfigButton); }, {"SaveProjects"}},
      {"LoadConfigButton click",
       [&] { w.Button(Control::LoadConfigButton)->click(); },
       {"LoadProjects"}},
      {"PostList left click",
       [&] {
         w.MainTabs()->setCurrentIndex(1);
         QTest::mouseClick(postView, Qt::LeftButton, {}, QPoint(50, 50));
       },
       {"ShowPostHint"}},
      {"PostList double click",
       [&] {
         QTest::mouseDClick(postView, Qt::LeftButton, {}, {50, 50});
       },
       {"OpenPost"}},
      {"PostList right click",
       [&] {
         QTest::mouseClick(postView, Qt::RightButton, {}, {50, 50});
       },
       {"ShowPostMenu"}},
      {"PostMenu 标为已读",
       [&] { Choose(PostMenuItem::MarkRead, Qt::LeftButton); },
       {"MarkPostRead"}},
      {"PostMenu 全部标为已读",
       [&] { Choose(PostMenuItem::MarkAllRead, Qt::RightButton); },
       {"MarkAllPostsRead"}},
      {"PostMenu 打开", [&] { Choose(PostMenuItem::Open, Qt::LeftButton); }, {"OpenPost"}},
      {"PostMenu 复制标题",
       [&] { Choose(PostMenuItem::CopyTitle, Qt::LeftButton); },
       {"CopyPostTitle"}},
      {"PostMenu 复制地址",
       [&] { Choose(PostMenuItem::CopyAddress, Qt::RightButton); },
       {"CopyPostAddress"}},
      {"PostMenu 收藏", [&] { Choose(PostMenuItem::Star, Qt::LeftButton); }, {"StarPost"}},
      {"FavouritesList double click",
       [&] {
         w.MainTabs()->setCurrentIndex(4);
         QTest::mouseDClick(favouritesView, Qt::LeftButton, {}, {50, 50});
       },
       {"OpenFavourite"}},
      {"FavouritesList right click",
       [&] {
         QTest::mouseClick(favouritesView, Qt::RightButton, {}, {50, 50});
       },
       {"ShowFavouritesMenu"}},
      {"FavouritesList left click",
       [&] {
         QTest::mouseClick(favouritesView, Qt::LeftButton, {}, {50, 50});
       },
       {}},
      {"FavouritesMenu 打开",
       [&] { ChooseFavourite(PostMenuItem::Open, Qt::LeftButton); },
       {"OpenFavourite"}},
      {"FavouritesMenu 复制标题",
       [&] { ChooseFavourite(PostMenuItem::CopyTitle, Qt::LeftButton); },
       {"CopyFavouriteTitle"}},
      {"FavouritesMenu 复制地址",
       [&] { ChooseFavourite(PostMenuItem::CopyAddress, Qt::LeftButton); },
       {"CopyFavouriteAddress"}},
      {"FavouritesMenu 标为已读",
       [&] { ChooseFavourite(PostMenuItem::MarkRead, Qt::RightButton); },
       {"MarkFavouriteRead"}},
      {"FavouritesMenu 取消收藏",
       [&] { ChooseFavourite(PostMenuItem::Star, Qt::LeftButton); },
       {"UnstarPost"}},
      {"FavouritesMenu 全部标为已读",
       [&] { ChooseFavourite(PostMenuItem::MarkAllRead, Qt::LeftButton); },
       {"MarkAllPostsRead"}},
      {"ProjectList right click",
       [&] {
         w.MainTabs()->setCurrentIndex(2);
         QTest::mouseClick(projectView, Qt::RightButton, {}, QPoint(300, 300));
       },
       {"ShowRuleMenu"}},
      {"ProjectList left click",
       [&] { QTest::mouseClick(projectView, Qt::LeftButton, {}, QPoint(300, 300)); },
       {}},
      {"RuleMenu 新建项目, left button",
       [&] { Choose(RuleMenuItem::NewProject, Qt::LeftButton); },
       {"NewProject"}},
      {"RuleMenu 编辑项目, right button",
       [&] { Choose(RuleMenuItem::EditProject, Qt::RightButton); },
       {"EditProject"}},
      {"RuleMenu 删除行, left button",
       [&] { Choose(RuleMenuItem::DeleteRow, Qt::LeftButton); },
       {"DeleteProjectRow"}},
      {"RuleMenu 打开网址, right button",
       [&] { Choose(RuleMenuItem::OpenPage, Qt::RightButton); },
       {"OpenProjectPage"}},
      {"ListUrlEdit typed",
       [&] {
         w.MainTabs()->setCurrentIndex(3);
         w.ListUrlEdit()->setFocus();
         QTest::keyClick(w.ListUrlEdit(), Qt::Key_H);
       },
       {"OnChangeRule"}},
      {"ListUrlEdit set by the program",
       [&] { w.ListUrlEdit()->setPlainText(QStringLiteral("http://a/")); },
       {"OnChangeRule"}},
      {"RegexCombo typed",
       [&] { QTest::keyClick(w.RegexCombo()->lineEdit(), Qt::Key_A); },
       {"OnChangeRule"}},
      {"RegexCombo preset chosen", [&] { w.RegexCombo()->setCurrentIndex(1); }, {}},
      {"SubmitButton click",
       [&] {
         w.Button(Control::SubmitButton)->setEnabled(true);
         Click(Control::SubmitButton);
       },
       {"SubmitProject"}},
      {"TestButton click", [&] { Click(Control::TestButton); }, {"RunTrial"}},
      {"GbkCheck click",
       [&] {
         auto* check = w.findChild<QAbstractButton*>(QStringLiteral("GbkCheck"));
         QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
       },
       {}},
      {"PostRadio ticked by the program",
       [&] { app_.ops.SetTicked(Control::PostRadio, true); },
       {}},
      {"PostRadio click",
       [&] {
         w.MainTabs()->setCurrentIndex(3);
         QTest::mouseClick(w.ControlWidget(Control::PostRadio), Qt::LeftButton, {}, QPoint(5, 12));
       },
       {"AlertModeChosen 2"}},
      {"NoAlertRadio click",
       [&] {
         QTest::mouseClick(w.ControlWidget(Control::NoAlertRadio), Qt::LeftButton, {},
                           QPoint(5, 12));
       },
       {"AlertModeChosen 0"}},
      {"BalloonRadio click",
       [&] {
         QTest::mouseClick(w.ControlWidget(Control::BalloonRadio), Qt::LeftButton, {},
                           QPoint(5, 12));
       },
       {"AlertModeChosen 1"}},
      {"PostRadio chosen with the arrow keys",
       [&] {
         w.ControlWidget(Control::BalloonRadio)->setFocus();
         Press(Qt::Key_Right);
       },
       {"AlertModeChosen 2"}},
      {"PostUrlEdit set by the program",
       [&] { app_.ops.SetText(Control::PostUrlEdit, "http://a/"); },
       {}},
      {"PostUrlEdit typed",
       [&] { QTest::keyClick(w.ControlWidget(Control::PostUrlEdit), 'x'); },
       {"PostAddressEdited http://a/x"}},
      {"IntervalEdit set by the program",
       [&] { app_.ops.SetText(Control::IntervalEdit, "28"); },
       {}},
      {"IntervalEdit typed",
       [&] { QTest::keyClick(w.ControlWidget(Control::IntervalEdit), '0'); },
       {"IntervalEdited 280"}},
      {"IntervalEdit typed again",
       [&] { QTest::keyClick(w.ControlWidget(Control::IntervalEdit), '5'); },
       {"IntervalEdited 2805"}},
      // The keys, pressed in the window.
      {"F5", [&] { Press(Qt::Key_F5); }, {"OnRunButtonClicked"}},
      {"Ctrl+S", [&] { Press(Qt::Key_S, Qt::ControlModifier); }, {"SaveProjects"}},
      {"Ctrl+S while saving is disabled",
       [&] {
         w.Button(Control::SaveConfigButton)->setEnabled(false);
         Press(Qt::Key_S, Qt::ControlModifier);
         w.Button(Control::SaveConfigButton)->setEnabled(true);
       },
       {}},
      {"Enter in IntervalEdit",
       [&] {
         w.ControlWidget(Control::IntervalEdit)->setFocus();
         Press(Qt::Key_Return);
       },
       {"StartMonitoring"}},
      {"Delete in ProjectList",
       [&] {
         w.MainTabs()->setCurrentIndex(2);
         w.ProjectList()->setFocus();
         Press(Qt::Key_Delete);
       },
       {"DeleteProjectRow"}},
      {"Delete in PostList",
       [&] {
         w.MainTabs()->setCurrentIndex(1);
         w.PostList()->setFocus();
         Press(Qt::Key_Delete);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    fired_.clear();
    c.act();
    EXPECT_EQ(fired_, c.expected);
  }
  // The clicks really happened: the checkbox and the edit changed.
  EXPECT_FALSE(app_.ops.IsTicked(Control::GbkCheck));
  EXPECT_EQ(app_.ops.GetText(Control::IntervalEdit), "2805");
}

TEST(ProgramHandlers, ClicksOnTheListsAndTheSaveButton) {
  TempDir dir;
  AppWindow app;
  AppContext context(app.ops);
  context.settingsPath = dir.path() / "wzconfig.inf";
  BindEvents(app.window, DefaultEventHandlers(context));
  app.window.show();

  // PostList, left click: the hint.
  app.ops.SetCurrentTab(1);
  QTest::mouseClick(app.window.PostList()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart), Gbk(" 双击可打开帖子！  右键更多操作.."));

  // ProjectList, right click with no row under the cursor: the rule menu beside the cursor.
  app.ops.SetCurrentTab(2);
  QCursor::setPos(250, 200);
  QTest::mouseClick(app.window.ProjectList()->viewport(), Qt::RightButton, {}, QPoint(60, 60));
  QMenu* menu = app.window.RuleMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  EXPECT_EQ(menu->pos(), QPoint(253, 203));
  menu->close();

  // SaveConfigButton: the projects go to the file.
  Project project;
  project.siteName = Gbk("示例论坛");
  project.url = "http://bbs.example.com/forum-2-1.html";
  context.projects.Append(project);
  QTest::mouseClick(app.window.Button(Control::SaveConfigButton), Qt::LeftButton);
  EXPECT_EQ(ReadSetting(context.settingsPath, Gbk("配置"), Gbk("项目数")), "1");
  EXPECT_EQ(ReadSetting(context.settingsPath, Gbk("配置"), Gbk("频率")), "280");
  EXPECT_EQ(ReadSetting(context.settingsPath, "1", "webname"), Gbk("示例论坛"));
  EXPECT_EQ(ReadSetting(context.settingsPath, "1", "url"), "http://bbs.example.com/forum-2-1.html");
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart),
            Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：1"));

  // LoadConfigButton (hidden; only the program can press it): the file comes back.
  context.projects.ReplaceAll({});
  app.window.Button(Control::LoadConfigButton)->click();
  EXPECT_EQ(Shown(app.window, Control::ProjectList).RowCount(), 1);
  EXPECT_EQ(Shown(app.window, Control::ProjectList).Cell(0, kSiteNameColumn), Gbk("示例论坛"));
  EXPECT_EQ(context.projects.Count(), 1);
}

// The interval lives in the core: what the user types reaches it through the edit's event, a
// save writes it as typed, and the program's own setting of the text is no edit.
TEST(ProgramHandlers, TheIntervalTypedReachesTheCoreAndTheSave) {
  TempDir dir;
  AppWindow app;
  AppContext context(app.ops);
  context.settingsPath = dir.path() / "wzconfig.inf";
  BindEvents(app.window, DefaultEventHandlers(context));
  app.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));
  QWidget* edit = app.window.ControlWidget(Control::IntervalEdit);
  ASSERT_EQ(context.projects.watch.interval, "280");

  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QStringLiteral("75"));
  EXPECT_EQ(context.projects.watch.interval, "75");
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);  // an undo is the user's edit too
  EXPECT_NE(app.ops.GetText(Control::IntervalEdit), "75");
  EXPECT_EQ(context.projects.watch.interval, app.ops.GetText(Control::IntervalEdit));
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QStringLiteral("75"));
  app.ops.SetText(Control::IntervalEdit, "9");
  EXPECT_EQ(context.projects.watch.interval, "75");
  QTest::mouseClick(app.window.Button(Control::SaveConfigButton), Qt::LeftButton);
  EXPECT_EQ(test::ReadBytes(context.settingsPath), test::GbkLines("[配置]\n项目数=0\n频率=75\n"));

  // Emptied with the keyboard: saved empty, as typed.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(context.projects.watch.interval, "");
  QTest::mouseClick(app.window.Button(Control::SaveConfigButton), Qt::LeftButton);
  EXPECT_EQ(test::ReadBytes(context.settingsPath), test::GbkLines("[配置]\n项目数=0\n频率=\n"));
}

TEST(ProgramHandlers, SaveButtonTakesARealClickAtItsCentre) {
  // Through the window system, at window coordinates: whatever stacks above the button at
  // that point would take the click instead.
  TempDir dir;
  AppWindow app;
  AppContext context(app.ops);
  context.settingsPath = dir.path() / "wzconfig.inf";
  BindEvents(app.window, DefaultEventHandlers(context));
  app.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));
  QWindow* window = app.window.windowHandle();
  ASSERT_NE(window, nullptr);

  Project project;
  project.siteName = Gbk("示例论坛");
  context.projects.Append(project);
  QPushButton* save = app.window.Button(Control::SaveConfigButton);
  QPoint centre = save->mapTo(&app.window, save->rect().center());
  ASSERT_FALSE(std::filesystem::exists(context.settingsPath));
  QTest::mouseClick(window, Qt::LeftButton, {}, centre);
  ASSERT_TRUE(std::filesystem::exists(context.settingsPath));
  EXPECT_EQ(ReadSetting(context.settingsPath, Gbk("配置"), Gbk("项目数")), "1");
  EXPECT_EQ(ReadSetting(context.settingsPath, "1", "webname"), Gbk("示例论坛"));
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart),
            Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：1"));
}

TEST(ProgramHandlers, WelcomePageLinksGoThroughTheAddressGuard) {
  AppWindow app;
  AppContext context(app.ops);
  BindEvents(app.window, DefaultEventHandlers(context));
  emit app.window.WelcomeView()->anchorClicked(
      QUrl(QStringLiteral("https://github.com/quillwatch/quillwatch/wiki")));
  emit app.window.WelcomeView()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
  ASSERT_EQ(app.opened.size(), 1u);
  EXPECT_EQ(app.opened[0], "https://github.com/quillwatch/quillwatch/wiki");
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart), RefusedAddressMessage("file:///etc/passwd"));
}

}  // namespace
}  // namespace qw
