// Monitoring driven through the Qt window: real mouse clicks on RunButton, rounds against a
// loopback forum, and the window's thread handling events while the runner calls in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/event_table.h"
#include "app/main_window.h"
#include "app/qt_window.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "handlers/run_control.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/extract_posts.h"
#include "monitor_fixture.h"
#include "store/settings_file.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::LoopbackServer;

// "At once", told apart from a wait of 10 s or more on a machine that may be busy.
constexpr auto kAtOnce = 2s;

// The Qt window, remembering every status text that actually reached it, in order.
class StatusRecordingWindow : public QtWindow {
 public:
  using QtWindow::QtWindow;
  void SetStatusText(int part, const Text& text) override {
    // Recorded on the window's thread as it lands: a dropped call leaves no trace.
    RunOnWindowThread([&] {
      if (part == kStatusMessagePart) history.push_back(text);
      QtWindow::SetStatusText(part, text);
    });
  }
  std::vector<Text> history;  // window's thread only
};

struct MonitoredApp {
  MonitoredApp() {
    ops.SetMessageBoxHook(
        [this](const Text& text, const Text& title) { messages.emplace_back(text, title); });
    ops.SetBrowserHook([](const Text&) {});
  }
  MainWindow window;
  StatusRecordingWindow ops{window};
  std::vector<std::pair<Text, Text>> messages;  // text, title
};

// Handles the window's events until done() holds or the limit passes.
bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void ProcessFor(std::chrono::milliseconds time) {
  ProcessUntil([] { return false; }, time);
}

std::string AnchorPage(int id) {
  return "<root><a href=\"t.php?tid=" + std::to_string(id) + "\">post-" + std::to_string(id) +
         "</a></root>";
}

std::string ProjectTarget(int number) { return "/p" + std::to_string(number) + "?inajax=1"; }

class RunControlQtTest : public testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.path() / "wzconfig.inf";
    context_.runControl = run_.get();
    run_->SetRoundEnded([this](const std::vector<Post>&) { ++roundsEnded_; });
    BindEvents(app_.window, DefaultEventHandlers(context_));
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
  }
  void AddProjects(int count) {
    for (int i = 0; i < count; ++i) {
      Project p;
      p.siteName = "site" + std::to_string(i);
      p.url = server_.Url("/p" + std::to_string(i));
      p.gbk = Text("1");
      p.expression = R"re(<a href="(.*?)">(.*?)</a>)re";
      context_.projects.Append(p);
      server_.Answer(ProjectTarget(i), LoopbackServer::Response(AnchorPage(i)));
    }
    test::CheckedBefore(context_.projects, context_.posts);
    TypeInterval("4");  // 4 × 25 ms
  }
  // Replaces IntervalEdit's text by typing, as the user would: only an edit reaches the core.
  void TypeInterval(const char* seconds) {
    auto* edit = qobject_cast<QLineEdit*>(app_.window.ControlWidget(Control::IntervalEdit));
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(seconds));
    ASSERT_EQ(context_.projects.watch.interval, seconds);
  }
  void ClickRun() { ClickThroughWindow(app_.window.Button(Control::RunButton)); }
  Text Caption() { return app_.ops.GetText(Control::RunButton); }
  // A round starts with its request for project 0.
  size_t RoundsStarted() {
    size_t n = 0;
    for (const std::string& r : server_.Requests()) n += r.rfind("GET " + ProjectTarget(0), 0) == 0;
    return n;
  }
  bool WaitForRounds(size_t n) {
    return ProcessUntil([&] { return RoundsStarted() >= n; }, 5s);
  }

  LoopbackServer server_;  // outlives the runner, whose fetch may be waiting on it
  test::TempDir dir_;
  MonitoredApp app_;
  AppContext context_{app_.ops};
  int roundsEnded_ = 0;  // told on the window's thread
  std::unique_ptr<RunControl> run_ =
      std::make_unique<RunControl>(app_.ops, context_.projects, context_.posts, context_.fetcher,
                                   MonitorTimings{.projectPauseMs = 0, .msPerSecond = 25});
};

TEST_F(RunControlQtTest, NoProjectsShowsTheMessageAndTheEditorTab) {
  ClickRun();
  ASSERT_EQ(app_.messages.size(), 1u);
  EXPECT_EQ(app_.messages[0].first, Gbk("当前需监控的网址列表为空，请先添加！"));
  EXPECT_EQ(app_.messages[0].second, Gbk("信息："));
  EXPECT_EQ(app_.ops.CurrentTab(), 3);
  EXPECT_EQ(Caption(), Gbk("开 始"));
  ProcessFor(50ms);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(app_.ops.history.empty());
}

TEST_F(RunControlQtTest, CaptionsStatusTextsAndStartTimes) {
  AddProjects(3);
  app_.ops.SetCurrentTab(0);
  auto start = Clock::now();
  ClickRun();
  EXPECT_EQ(Caption(), Gbk("暂 停"));
  EXPECT_EQ(app_.ops.CurrentTab(), 1);
  ASSERT_FALSE(app_.ops.history.empty());
  EXPECT_EQ(app_.ops.history[0], Gbk(" 正在启动..."));

  // Every project at once, then each again an interval of 100 ms after its last check began:
  // never earlier.
  ASSERT_TRUE(WaitForRounds(2));
  EXPECT_GE(Clock::now() - start, 100ms);
  ASSERT_TRUE(WaitForRounds(3));
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_GE(Shown(app_.window, Control::PostList).RowCount(), 3);  // one post from each project

  // Pause: nothing of the runner reaches the window afterwards, and nothing more is fetched
  // but the one request that may already be on its way, where a runner that went on would
  // fetch three pages every 100 ms.
  app_.ops.SetCurrentTab(2);
  ClickRun();
  EXPECT_EQ(Caption(), Gbk("继 续"));
  EXPECT_EQ(app_.ops.CurrentTab(), 1);
  EXPECT_EQ(app_.ops.history.back(), Gbk(" 已暂停！"));
  size_t statuses = app_.ops.history.size();
  size_t requests = server_.Requests().size();
  ProcessFor(500ms);
  EXPECT_LE(server_.Requests().size(), requests + 1);
  EXPECT_EQ(app_.ops.history.size(), statuses);
  requests = server_.Requests().size();

  // Continue.
  ClickRun();
  EXPECT_EQ(Caption(), Gbk("暂 停"));
  ASSERT_GT(app_.ops.history.size(), statuses);
  EXPECT_EQ(app_.ops.history[statuses], Gbk(" 正在载入上次进度..."));
  ASSERT_TRUE(ProcessUntil([&] { return server_.Requests().size() > requests; }, 5s));
}

// With an interval of 10 s, a first check that waited for it would come seconds late. A
// continue goes on with what was due: what was checked just before the pause waits for its
// interval, where a new round would fetch it again at once.
TEST_F(RunControlQtTest, TheFirstChecksComeAtOnceAndAContinueFetchesNothingNotDue) {
  AddProjects(3);
  TypeInterval("400");
  auto clicked = Clock::now();
  ClickRun();
  ASSERT_TRUE(WaitForRounds(1));
  EXPECT_LT(Clock::now() - clicked, kAtOnce);
  ASSERT_TRUE(ProcessUntil([&] { return roundsEnded_ == 1; }, 5s));

  ClickRun();  // pause
  const size_t requests = server_.Requests().size();
  ClickRun();  // continue
  ProcessFor(1s);
  EXPECT_EQ(server_.Requests().size(), requests);
}

// A pause that waited for the stalled fetch would wait for its time-out of 60 s.
TEST_F(RunControlQtTest, PauseDuringAStalledFetchReturnsAtOnceAndDropsTheRound) {
  AddProjects(2);
  server_.Stall(ProjectTarget(1));
  ClickRun();
  ASSERT_TRUE(ProcessUntil([&] { return server_.Requests().size() >= 2; }, 5s));
  // Project 0's post is in; the round now hangs on project 1.
  ASSERT_TRUE(
      ProcessUntil([&] { return Shown(app_.window, Control::PostList).RowCount() == 1; }, 5s));
  ProcessFor(20ms);
  const Text pageText = app_.ops.GetText(Control::PageTextView);

  auto pauseStart = Clock::now();
  ClickRun();
  EXPECT_LT(Clock::now() - pauseStart, kAtOnce);
  EXPECT_EQ(Caption(), Gbk("继 续"));
  size_t statuses = app_.ops.history.size();
  EXPECT_EQ(app_.ops.history.back(), Gbk(" 已暂停！"));
  // The stalled fetch is given up: its connection closes long before the time-out.
  EXPECT_TRUE(server_.WaitIdle(kAtOnce));
  ProcessFor(300ms);
  EXPECT_EQ(app_.ops.history.size(), statuses);
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), Gbk(" 已暂停！"));
  EXPECT_EQ(Shown(app_.window, Control::PostList).RowCount(), 1);
  EXPECT_EQ(app_.ops.GetText(Control::PageTextView), pageText);

  // Continuing goes on with what was due: project 1, whose check was given up, comes first.
  const size_t requests = server_.Requests().size();
  ClickRun();
  ASSERT_TRUE(ProcessUntil([&] { return server_.Requests().size() > requests; }, 5s));
  EXPECT_EQ(server_.Requests()[requests].rfind("GET " + ProjectTarget(1), 0), 0u);
}

// The user moves a watched project to another address of the same board (sorted by the
// time of posting) through the window: what it found stays found, and only the thread that is
// new since is reported.
TEST_F(RunControlQtTest, AnAddressChangedThroughTheEditorReportsNothingAgain) {
  Project p;
  p.siteName = "site";
  p.url = server_.Url("/l");
  p.gbk = Text("1");
  p.expression = R"re(<a href="(.*?)">(.*?)</a>)re";
  context_.projects.Append(p);
  server_.Answer("/l?inajax=1", LoopbackServer::Response(AnchorPage(1) + AnchorPage(2)));
  server_.Answer("/l?orderby=dateline&inajax=1",
                 LoopbackServer::Response(AnchorPage(3) + AnchorPage(2) + AnchorPage(1)));
  TypeInterval("4");
  ClickRun();
  ASSERT_TRUE(ProcessUntil([&] { return roundsEnded_ >= 1; }, 5s));  // the first check
  ClickRun();                                                        // pause
  ASSERT_EQ(Shown(app_.window, Control::PostList).RowCount(), 0);

  // 修改 on the project's row, the address extended, 测试正则, 提 交.
  app_.ops.SetCurrentTab(2);
  ListView* list = app_.window.ProjectList();
  const QPoint row = list->RowRect(0).center();
  ClickThroughWindow(list->viewport(), row);
  ClickThroughWindow(list->viewport(), row, Qt::RightButton);
  QMenu* menu = app_.window.RuleMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  QAction* edit = app_.window.RuleMenuAction(RuleMenuItem::EditProject);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(edit).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
  QPlainTextEdit* address = app_.window.ListUrlEdit();
  address->setFocus();
  address->moveCursor(QTextCursor::End);
  QTest::keyClicks(address, QStringLiteral("?orderby=dateline"));
  ClickThroughWindow(app_.window.Button(Control::TestButton));
  ASSERT_TRUE(app_.window.Button(Control::SubmitButton)->isEnabled());
  ClickThroughWindow(app_.window.Button(Control::SubmitButton));
  ASSERT_EQ(context_.projects.Count(), 1);
  EXPECT_EQ(context_.projects.At(0)->url, server_.Url("/l?orderby=dateline"));

  const int ended = roundsEnded_;
  ClickRun();  // continue
  ASSERT_TRUE(ProcessUntil([&] { return roundsEnded_ > ended; }, 5s));
  ASSERT_EQ(Shown(app_.window, Control::PostList).RowCount(), 1);
  EXPECT_EQ(Shown(app_.window, Control::PostList).Cell(0, kPostTitleColumn), "post-3");
}

TEST_F(RunControlQtTest, DestroyingRunControlDuringAStalledFetchEndsCleanly) {
  AddProjects(2);
  server_.Stall(ProjectTarget(1));
  ClickRun();
  ASSERT_TRUE(ProcessUntil([&] { return server_.Requests().size() >= 2; }, 5s));
  ASSERT_TRUE(
      ProcessUntil([&] { return Shown(app_.window, Control::PostList).RowCount() == 1; }, 5s));
  size_t statuses = app_.ops.history.size();

  // On the window's thread, without an event loop running: the destructor handles the
  // window's events itself while the runner winds down.
  auto destroyStart = Clock::now();
  context_.runControl = nullptr;
  run_.reset();
  EXPECT_LT(Clock::now() - destroyStart, kAtOnce);  // not the fetch's time-out of 60 s
  ProcessFor(100ms);
  EXPECT_EQ(Shown(app_.window, Control::PostList).RowCount(), 1);
  EXPECT_EQ(app_.ops.history.size(), statuses);
  ClickRun();  // RunButton without a runner does nothing
  EXPECT_EQ(Caption(), Gbk("暂 停"));
}

TEST(ProgramMonitoring, NewThreadBetweenTwoRoundsReachesPostListAndTheSavedMarker) {
  LoopbackServer server;
  test::TempDir dir;
  const std::string listTarget = "/forum.php?mod=forumdisplay&fid=2";
  const std::string fetchTarget = listTarget + "&inajax=1";
  const Text expression =
      R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re";
  test::WriteBytes(
      dir.path() / "wzconfig.inf",
      Gbk("[配置]\r\n软件名=论坛新帖助手\r\n项目数=1\r\n频率=20\r\n[1]\r\nwebname=测试论坛\r\n"
          "url=") +
          server.Url(listTarget) + "\r\nisgbk=1\r\nregular=" + expression + "\r\n");
  const Bytes firstPage = test::ReadFixture("forumdisplay_inajax_gbk.html");
  const Text newTitle = Gbk("新主题：端到端测试");
  const Bytes secondPage = test::WithNewThread(firstPage, 99, newTitle);
  ASSERT_FALSE(secondPage.empty());
  server.Answer(fetchTarget, LoopbackServer::Response(firstPage));

  MonitoredApp app;
  AppContext context(app.ops);
  // The program's own waits, shortened: 20 × 125 ms between checks, which leaves the test
  // the time to change the page between them.
  RunControl run(app.ops, context.projects, context.posts, context.fetcher,
                 {.projectPauseMs = 0, .msPerSecond = 125});
  context.runControl = &run;
  int roundsEnded = 0;
  run.SetRoundEnded([&roundsEnded](const std::vector<Post>&) { ++roundsEnded; });
  BindEvents(app.window, DefaultEventHandlers(context));
  OnMainWindowCreated(context, dir.path());
  ASSERT_EQ(context.projects.Count(), 1);
  app.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));

  ClickThroughWindow(app.window.Button(Control::RunButton));
  EXPECT_EQ(app.ops.GetText(Control::RunButton), Gbk("暂 停"));
  ASSERT_TRUE(ProcessUntil([&] { return roundsEnded >= 1; }, 5s));
  server.Answer(fetchTarget, LoopbackServer::Response(secondPage));
  // The project's first check learns the page without reporting it.
  EXPECT_EQ(Shown(app.window, Control::PostList).RowCount(), 0);
  EXPECT_EQ(Shown(app.window, Control::ProjectList).Cell(0, kLastTitleColumn),
            "\xbb\xd8\xb7\xc3\xb2\xe2\xca\xd4 new thread after first visit #034744");
  // The first check's page, then the step after it that learns page 2; round 2 only after the
  // page changed.
  ASSERT_TRUE(ProcessUntil([&] { return server.Requests().size() >= 2; }, 5s));
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(server.Requests()[1].find("&page=2&inajax=1 "), std::string::npos);

  ASSERT_TRUE(ProcessUntil([&] { return roundsEnded >= 2; }, 10s));
  ASSERT_EQ(Shown(app.window, Control::PostList).RowCount(), 1);
  EXPECT_EQ(Shown(app.window, Control::PostList).Cell(0, kPostSiteColumn), Gbk("测试论坛"));
  EXPECT_EQ(Shown(app.window, Control::PostList).Cell(0, kPostTitleColumn), newTitle);
  // The thread's own address, less the list page it was found on.
  EXPECT_EQ(Shown(app.window, Control::PostList).Cell(0, kPostAddressColumn),
            server.Url("/forum.php?mod=viewthread&tid=99"));
  EXPECT_EQ(Shown(app.window, Control::ProjectList).Cell(0, kLastTitleColumn), newTitle);

  ClickThroughWindow(app.window.Button(Control::SaveConfigButton));
  EXPECT_EQ(ReadSetting(context.settingsPath, "1", "title"), newTitle);
  EXPECT_EQ(ReadSetting(context.settingsPath, "1", "regular"), expression);
  EXPECT_EQ(ReadSetting(context.settingsPath, Gbk("配置"), Gbk("频率")), "20");
}

}  // namespace
}  // namespace qw
