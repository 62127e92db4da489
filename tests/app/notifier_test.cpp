// New posts told while the window is not in front: one balloon per round that found some,
// the unread count in the title and the tray's tooltip, the taskbar's hint; reading a post
// takes it off the count, and the count is back after a restart.
#include "app/notifier.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/event_table.h"
#include "app/list_model.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "app/window_state.h"
#include "app_fixture.h"
#include "handlers/list_actions.h"
#include "handlers/settings_actions.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "platform/platform.h"
#include "support/one_pass.h"
#include "support/scoped_environment.h"
#include "text/codepage.h"

#ifndef _WIN32
#include "support/full_disk.h"
#endif

namespace qw {
namespace {

using test::LoopbackServer;

class FakeTray : public Tray {
 public:
  bool Available() const override { return available; }
  void Show(QMenu* shownMenu) override { menu = shownMenu; }
  void SetToolTip(const QString& tip) override { toolTip = tip; }
  void ShowMessage(const QString& title, const QString& message) override {
    messages.push_back(title + QLatin1Char('|') + message);
  }
  void SetWarning(bool shown) override { warning = shown; }
  QMenu* menu = nullptr;
  bool warning = false;
  QString toolTip;
  std::vector<QString> messages;
  bool available = true;
};

// Picks an item of the tray's menu as a user does: the menu pops up and the item is clicked.
void ClickMenuItem(QMenu* menu, QAction* action) {
  ASSERT_NE(action, nullptr);
  menu->popup(QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const QPoint at = menu->actionGeometry(action).center();
  QTest::mouseMove(menu, at);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
}

class NotifierTest : public testing::Test {
 protected:
  void SetUp() override {
    auto tray = std::make_unique<FakeTray>();
    tray_ = tray.get();
    app_.ops.SetText(Control::MainWindow, Gbk("论坛哨兵 v1.0"));
    notifier_ =
        std::make_unique<Notifier>(app_.window, context_, std::move(tray), [this] { ++alerts_; });
    BindEvents(app_.window, DefaultEventHandlers(context_));
    test::AddProject(context_.projects, server_, 0);
    test::CheckedBefore(context_.projects, context_.posts);
  }
  // One round on a worker, as monitoring runs it, with this thread handling the window.
  void Round() {
    std::atomic<bool> done = false;
    std::thread worker([&] {
      test::CheckEveryProjectOnce(
          app_.ops, context_.projects, context_.posts, context_.fetcher, {}, {.projectPauseMs = 0},
          [this](const std::vector<Post>& found) { notifier_->RoundEnded(found); });
      done = true;
    });
    // The window's calls from the worker are carried out here, on this thread.
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 60000);
    worker.join();
    ASSERT_TRUE(ended);
  }
  void Serve(std::initializer_list<int> ids) {
    server_.Answer(test::ProjectTarget(0),
                   LoopbackServer::Response(test::AnchorPage(Gbk("帖"), ids)));
  }
  QString Title() { return app_.window.windowTitle(); }

  AppWindow app_;
  AppContext context_{app_.ops};
  LoopbackServer server_;
  FakeTray* tray_ = nullptr;
  int alerts_ = 0;
  std::unique_ptr<Notifier> notifier_;
};

TEST_F(NotifierTest, OneBalloonPerRoundTheCountInTheTitleAndReadingTakesItOff) {
  EXPECT_EQ(Title(), QString::fromUtf8("论坛哨兵 v1.0"));
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("没有未读帖子"));
  ASSERT_NE(tray_->menu, nullptr);

  Serve({1, 2, 3});
  Round();
  ASSERT_EQ(tray_->messages.size(), 1u);
  EXPECT_EQ(tray_->messages[0], QString::fromUtf8("论坛哨兵 v1.0|site0：帖-1\nsite0：帖-2\n"
                                                  "site0：帖-3"));
  EXPECT_EQ(alerts_, 1);  // the window is not the active one
  EXPECT_EQ(Title(), QString::fromUtf8("(3) 论坛哨兵 v1.0"));
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("3 条未读帖子"));

  Round();  // nothing new: no balloon, no hint
  EXPECT_EQ(tray_->messages.size(), 1u);
  EXPECT_EQ(alerts_, 1);

  // A double click on the top post, as the desktop delivers it, opens it and reads it.
  app_.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
  app_.ops.SetCurrentTab(1);
  ListView* list = app_.window.PostList();
  const QPoint row = list->RowRect(0).center();
  ASSERT_TRUE(Shown(app_.window, Control::PostList).State(0).bold);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
  ASSERT_EQ(app_.opened.size(), 1u);
  EXPECT_FALSE(Shown(app_.window, Control::PostList).State(0).bold);
  EXPECT_TRUE(list->model()->index(1, 1).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(Title(), QString::fromUtf8("(2) 论坛哨兵 v1.0"));

  // 不提醒: neither balloon nor hint, the count all the same.
  app_.ops.SetCurrentTab(3);
  QTest::mouseClick(app_.window.ControlWidget(Control::NoAlertRadio), Qt::LeftButton, {},
                    QPoint(5, 12));
  ASSERT_EQ(context_.projects.watch.alert, AlertMode::None);
  Serve({4, 1, 2, 3});
  Round();
  EXPECT_EQ(tray_->messages.size(), 1u);
  EXPECT_EQ(alerts_, 1);
  EXPECT_EQ(Title(), QString::fromUtf8("(3) 论坛哨兵 v1.0"));

  MarkAllPostsRead(context_);
  EXPECT_EQ(Title(), QString::fromUtf8("论坛哨兵 v1.0"));
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("没有未读帖子"));
}

// A project whose check failed is told by the tray's tooltip until it answers again.
TEST_F(NotifierTest, TheTrayTellsHowManyProjectsAreFailing) {
  Round();  // no page served: 404
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("没有未读帖子\n1 个项目出了问题"));
  EXPECT_EQ(notifier_->FailingProjects(), 1);
  EXPECT_TRUE(tray_->warning);  // the icon wears the mark
  Serve({1});
  Round();
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("1 条未读帖子"));
  EXPECT_EQ(notifier_->FailingProjects(), 0);
  EXPECT_FALSE(tray_->warning);
}

// A click on a balloon that named one post opens the window at that post, wherever newer
// posts have pushed it since; one that named several opens 最新更新.
TEST_F(NotifierTest, ABalloonClickOpensTheWindowAtThePostItNamed) {
  Serve({1});
  Round();
  ASSERT_EQ(tray_->messages.size(), 1u);
  // Two more found without a balloon while it was up.
  context_.projects.watch.alert = AlertMode::None;
  Serve({2, 3, 1});
  Round();
  ASSERT_EQ(tray_->messages.size(), 1u);
  ASSERT_EQ(context_.posts.Shown().size(), 3u);
  ASSERT_EQ(context_.posts.Shown()[2].title, Gbk("帖-1"));
  app_.ops.SetCurrentTab(3);
  ASSERT_FALSE(app_.window.isVisible());

  emit tray_->MessageClicked();
  EXPECT_TRUE(app_.window.isVisible());
  EXPECT_EQ(app_.ops.CurrentTab(), kPostTab);
  EXPECT_EQ(app_.ops.SelectedRow(Control::PostList), 2);

  context_.projects.watch.alert = AlertMode::Balloon;
  Serve({4, 5, 2, 3, 1});
  Round();
  ASSERT_EQ(tray_->messages.size(), 2u);
  app_.window.hide();
  app_.ops.SetCurrentTab(2);
  app_.ops.SelectRow(Control::PostList, -1);
  emit tray_->MessageClicked();
  EXPECT_TRUE(app_.window.isVisible());
  EXPECT_EQ(app_.ops.CurrentTab(), kPostTab);
  EXPECT_EQ(app_.ops.SelectedRow(Control::PostList), -1);
}

TEST_F(NotifierTest, TheTrayMenuMarksEveryPostRead) {
  Serve({1, 2, 3});
  Round();
  ASSERT_EQ(Title(), QString::fromUtf8("(3) 论坛哨兵 v1.0"));
  ClickMenuItem(tray_->menu, notifier_->MenuAction(Notifier::MenuItem::MarkAllRead));
  EXPECT_EQ(notifier_->MenuAction(Notifier::MenuItem::MarkAllRead)->text(),
            QString::fromUtf8("全部标为已读"));
  EXPECT_EQ(Title(), QString::fromUtf8("论坛哨兵 v1.0"));
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("没有未读帖子"));
  EXPECT_FALSE(Shown(app_.window, Control::PostList).State(0).bold);
}

// Closing the window can hide it in the tray: the user's choice, kept in the window's state
// file. The first time ever a balloon says where it went. The tray's 退出 still quits, and
// still asks about unsaved projects.
class TrayClosing : public testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.path() / "wzconfig.inf";
    Project project;
    project.siteName = "a";
    project.url = "http://127.0.0.1:9/f";
    context_.projects.Append(project);
    SaveProjects(context_);
  }
  std::unique_ptr<Notifier> Start(FakeTray** tray) {
    auto made = std::make_unique<FakeTray>();
    *tray = made.get();
    auto notifier = std::make_unique<Notifier>(app_.window, context_, std::move(made), [] {});
    GuardClosing(app_.window, context_, notifier.get());
    app_.window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    return notifier;
  }
  bool CloseAsTheDesktopDoes() { return app_.window.windowHandle()->close(); }

  TempDir dir_;
  AppWindow app_;
  AppContext context_{app_.ops};
};

TEST_F(TrayClosing, ChosenClosingHidesTheWindowAndTheTrayQuitStillAsks) {
  FakeTray* tray = nullptr;
  auto notifier = Start(&tray);
  const auto state = WindowStatePath(context_.settingsPath);
  QAction* choice = notifier->MenuAction(Notifier::MenuItem::CloseToTray);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->text(), QString::fromUtf8("关闭窗口时最小化到托盘"));
  EXPECT_TRUE(choice->isCheckable());
  EXPECT_FALSE(choice->isChecked());  // closing quits until the user says otherwise

  ClickMenuItem(tray->menu, choice);
  EXPECT_TRUE(choice->isChecked());
  EXPECT_TRUE(ReadTrayChoices(state).closeToTray);

  EXPECT_FALSE(CloseAsTheDesktopDoes());
  EXPECT_FALSE(app_.window.isVisible());
  ASSERT_EQ(tray->messages.size(), 1u);
  EXPECT_EQ(tray->messages[0],
            QString::fromUtf8("Quillwatch|Quillwatch 仍在托盘中运行，双击图标打开窗口"));
  EXPECT_TRUE(ReadTrayChoices(state).toldOfTray);

  emit tray->Clicked();  // the icon, clicked: the window is back
  EXPECT_TRUE(app_.window.isVisible());
  EXPECT_FALSE(CloseAsTheDesktopDoes());
  EXPECT_FALSE(app_.window.isVisible());
  EXPECT_EQ(tray->messages.size(), 1u);  // told once

  // 退出 with unsaved projects: asked, and 取消 keeps the program.
  context_.projects.Remove(0);
  QAction* quit = notifier->MenuAction(Notifier::MenuItem::Quit);
  {
    BoxAnswer answer{QString::fromUtf8("取消")};
    ClickMenuItem(tray->menu, quit);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Text(), QString::fromUtf8("论坛列表有未保存的更改，退出前保存到配置文件吗？"));
  }
  const std::string before = ReadBytes(state);
  EXPECT_EQ(before.find("geometry"), std::string::npos);  // nothing closed the window yet
  {
    BoxAnswer answer{QString::fromUtf8("不保存")};
    ClickMenuItem(tray->menu, quit);
    ASSERT_TRUE(answer.Answered());
  }
  // Closed for real: the window's state was kept on the way out, the choice with it.
  EXPECT_NE(ReadBytes(state).find("geometry"), std::string::npos);
  EXPECT_TRUE(ReadTrayChoices(state).closeToTray);

  // The next start finds the choice made.
  notifier.reset();
  FakeTray* again = nullptr;
  notifier = Start(&again);
  EXPECT_TRUE(notifier->MenuAction(Notifier::MenuItem::CloseToTray)->isChecked());
  EXPECT_FALSE(CloseAsTheDesktopDoes());
  EXPECT_TRUE(again->messages.empty());  // already told
}

// Without a tray to go to, closing quits whatever the file says.
TEST_F(TrayClosing, WithoutATrayClosingQuits) {
  SaveTrayChoices(WindowStatePath(context_.settingsPath),
                  {.closeToTray = true, .toldOfTray = false});
  auto made = std::make_unique<FakeTray>();
  made->available = false;
  FakeTray* tray = made.get();
  Notifier notifier(app_.window, context_, std::move(made), [] {});
  GuardClosing(app_.window, context_, &notifier);
  app_.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
  EXPECT_TRUE(CloseAsTheDesktopDoes());
  EXPECT_FALSE(app_.window.isVisible());
  EXPECT_TRUE(tray->messages.empty());
}

#ifndef _WIN32
// 登录时启动 in the tray's menu writes the desktop's autostart entry for this very program, and
// takes it away again.
TEST_F(TrayClosing, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  const std::string config = (dir_.path() / "config").string();
  test::ScopedEnvironment variable("XDG_CONFIG_HOME", config.c_str());
  FakeTray* tray = nullptr;
  auto notifier = Start(&tray);
  QAction* item = notifier->MenuAction(Notifier::MenuItem::StartAtLogin);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString::fromUtf8("登录时启动"));
  EXPECT_FALSE(item->isChecked());
  const auto entry = dir_.path() / "config" / "autostart" / "quillwatch.desktop";

  ClickMenuItem(tray->menu, item);
  EXPECT_TRUE(item->isChecked());
  const std::string text = ReadBytes(entry);
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  EXPECT_NE(text.find("\nExec=\"" + program + "\"\n"), std::string::npos) << text;

  ClickMenuItem(tray->menu, item);
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(std::filesystem::exists(entry));
}
#endif

#ifndef _WIN32
// Found posts the database could not keep would be reported again after a restart: the tray
// says so until a write succeeds.
TEST_F(NotifierTest, TheTrayTellsWhileFoundPostsCannotBeKept) {
  TempDir dir;
  ASSERT_EQ(context_.posts.Open(dir.path() / "posts.db"), "");
  const QString notKept = QString::fromUtf8("找到的帖子没能存进帖子数据库");
  {
    test::FullDisk full;
    ASSERT_TRUE(full.Ok());
    // Twenty titles of 4 KB outgrow what the files may take.
    server_.Answer(test::ProjectTarget(0),
                   LoopbackServer::Response(test::AnchorPage(
                       std::string(4000, 'x'),
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})));
    Round();
  }
  EXPECT_TRUE(tray_->toolTip.startsWith(QString::fromUtf8("20 条未读帖子")))
      << tray_->toolTip.toStdString();
  EXPECT_TRUE(tray_->toolTip.contains(notKept)) << tray_->toolTip.toStdString();
  Serve({21});
  Round();
  EXPECT_EQ(tray_->toolTip, QString::fromUtf8("21 条未读帖子"));
}
#endif

// 同时气泡 beside POST到网站, ticked through the window: a round that finds posts shows the
// balloon and POSTs them; unticked, 提醒=2 POSTs without a balloon as it always did.
TEST_F(NotifierTest, WithBalloonsBesidePostARoundShowsTheBalloonAndPosts) {
  app_.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
  app_.ops.SetCurrentTab(kEditorTab);
  QWidget* both = app_.window.ControlWidget(Control::BalloonsTooCheck);
  EXPECT_FALSE(both->isEnabled());  // beside 气泡通知 it has nothing to add
  ClickThroughWindow(app_.window.ControlWidget(Control::PostRadio));
  ASSERT_TRUE(both->isEnabled());
  ClickThroughWindow(both);
  ASSERT_TRUE(context_.projects.watch.balloonsToo);
  ASSERT_EQ(context_.projects.watch.alert, AlertMode::Post);
  context_.projects.watch.postAddress = server_.Url("/in");
  server_.Answer("/in", LoopbackServer::Response("ok"));
  auto posts = [&] {
    int n = 0;
    for (const std::string& r : server_.Requests()) n += r.rfind("POST /in ", 0) == 0 ? 1 : 0;
    return n;
  };

  Serve({1, 2});
  Round();
  ASSERT_EQ(tray_->messages.size(), 1u);
  EXPECT_EQ(tray_->messages[0], QString::fromUtf8("论坛哨兵 v1.0|site0：帖-1\nsite0：帖-2"));
  EXPECT_EQ(posts(), 1);

  ClickThroughWindow(both);
  ASSERT_FALSE(context_.projects.watch.balloonsToo);
  Serve({3, 1, 2});
  Round();
  EXPECT_EQ(tray_->messages.size(), 1u);
  EXPECT_EQ(posts(), 2);
}

// A title with a watched word is named by a balloon even under 不提醒, and stands out in
// 最新更新; one with an excluded word is kept, read, and named nowhere.
TEST_F(NotifierTest, AWatchedWordIsNamedEvenWhenBalloonsAreOffAndStandsOut) {
  Project p = *context_.projects.At(0);
  p.watchWords = Gbk("帖-2");
  p.excludeWords = Gbk("帖-3");
  context_.projects.Replace(0, p);
  context_.projects.watch.alert = AlertMode::None;
  Serve({1, 2, 3});
  Round();
  ASSERT_EQ(tray_->messages.size(), 1u);
  EXPECT_EQ(tray_->messages[0], QString::fromUtf8("论坛哨兵 v1.0|【关注】site0：帖-2"));
  EXPECT_EQ(alerts_, 1);
  EXPECT_EQ(Title(), QString::fromUtf8("(2) 论坛哨兵 v1.0"));  // 帖-3 is not unread
  ListModel* model = app_.window.ListModelOf(Control::PostList);
  ASSERT_EQ(model->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    const std::string title = model->index(row, 1).data().toString().toStdString();
    SCOPED_TRACE(title);
    EXPECT_EQ(model->index(row, 1).data(Qt::ForegroundRole).isValid(), title == "帖-2");
    EXPECT_EQ(model->index(row, 1).data(Qt::FontRole).value<QFont>().bold(), title != "帖-3");
  }

  // With balloons, the watched post comes first and the excluded one stays unnamed.
  context_.projects.watch.alert = AlertMode::Balloon;
  Serve({4, 5, 1, 2, 3});
  Project q = *context_.projects.At(0);
  q.watchWords = Gbk("帖-5");
  q.excludeWords = Gbk("");
  context_.projects.Replace(0, q);
  Round();
  ASSERT_EQ(tray_->messages.size(), 2u);
  EXPECT_EQ(tray_->messages[1],
            QString::fromUtf8("论坛哨兵 v1.0|【关注】site0：帖-5\nsite0：帖-4"));
}

TEST(NotifierBalloon, NamesFiveThenHowManyInAll) {
  std::vector<Post> found;
  for (int i = 1; i <= 7; ++i)
    found.push_back({.site = Gbk("站"), .title = "T&amp;" + std::to_string(i)});
  const QStringList lines = Notifier::BalloonText(found).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], QString::fromUtf8("站：T&1"));  // as a browser shows the title
  EXPECT_EQ(lines[4], QString::fromUtf8("站：T&5"));
  EXPECT_EQ(lines[5], QString::fromUtf8("等 7 条新帖"));
}

TEST(NotifierRestart, TheUnreadCountIsBackBeforeAnyRound) {
  TempDir dir;
  {
    AppWindow app;
    AppContext context(app.ops);
    OnMainWindowCreated(context, dir.path());
    context.posts.Add(
        {{.project = "http://f/l", .site = "s", .title = "a", .address = "http://f/1"},
         {.project = "http://f/l", .site = "s", .title = "b", .address = "http://f/2"}});
  }
  AppWindow app;
  AppContext context(app.ops);
  OnMainWindowCreated(context, dir.path());
  auto tray = std::make_unique<FakeTray>();
  FakeTray* shown = tray.get();
  Notifier notifier(app.window, context, std::move(tray), [] {});
  EXPECT_EQ(app.window.windowTitle(), QString::fromUtf8("(2) Quillwatch (Discuz通用版) v1.0"));
  EXPECT_EQ(shown->toolTip, QString::fromUtf8("2 条未读帖子"));
  EXPECT_TRUE(Shown(app.window, Control::PostList).State(1).bold);
}

}  // namespace
}  // namespace qw
