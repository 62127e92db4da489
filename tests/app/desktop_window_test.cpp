// The window as a desktop program: it resizes and maximises, comes back as it was left,
// walks its editor with Tab, and asks before it throws the user's work away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <string>
#include <vector>

#include "app/event_table.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "app/window_state.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "handlers/settings_actions.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "store/settings_file.h"
#include "text/codepage.h"
#include "window/initial_state.h"

namespace qw {
namespace {

// The widget a mouse press went to first.
class PressWatcher : public QObject {
 public:
  PressWatcher() { qApp->installEventFilter(this); }
  ~PressWatcher() override { qApp->removeEventFilter(this); }
  QWidget* TakeReceiver() { return std::exchange(receiver_, nullptr); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && !receiver_)
      receiver_ = qobject_cast<QWidget*>(watched);
    return false;
  }

 private:
  QWidget* receiver_ = nullptr;
};

// The form's controls: the named widgets on the window, on a tab page or in a group box.
std::vector<QWidget*> FormControls(MainWindow& window) {
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    QWidget* parent = w->parentWidget();
    if (w->objectName().isEmpty() || !parent) continue;
    if (parent == &window || parent->inherits("QGroupBox") ||
        (parent->parentWidget() == window.MainTabs()))
      controls.push_back(w);
  }
  return controls;
}

std::string Name(const QWidget* w) { return w ? w->objectName().toStdString() : "nothing"; }

enum class Size { Form, Large, Maximised };

TEST(DesktopWindow, AtEverySizeEveryVisibleControlIsInsideAndTakesAClickAtItsCentre) {
  for (Size size : {Size::Form, Size::Large, Size::Maximised}) {
    AppWindow app;  // no handlers: a click does no more than the control itself does
    MainWindow& window = app.window;
    if (size == Size::Large) window.resize(1024, 768);
    if (size == Size::Maximised)
      window.showMaximized();
    else
      window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (size == Size::Maximised) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
      // The whole screen, frame included.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        return window.frameGeometry().size() == window.screen()->availableGeometry().size();
      }));
    }
    const QSize expected = size == Size::Form    ? QSize(679, 492)
                           : size == Size::Large ? QSize(1024, 768)
                                                 : window.size();
    ASSERT_EQ(window.size(), expected);
    if (size != Size::Form) {
      ASSERT_GT(std::min(window.width() - 679, window.height() - 492), 0);
    }
    SCOPED_TRACE(std::to_string(expected.width()) + "x" + std::to_string(expected.height()));

    PressWatcher watcher;
    int clicked = 0;
    for (int tab = 0; tab < kTabCount; ++tab) {
      window.MainTabs()->setCurrentIndex(tab);
      for (QWidget* w : FormControls(window)) {
        if (!w->isVisible()) continue;
        SCOPED_TRACE("tab " + std::to_string(tab) + ", " + Name(w));
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.rect().contains(inWindow));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow.center());
        QWidget* hit = watcher.TakeReceiver();
        EXPECT_TRUE(hit == w || (hit && w->isAncestorOf(hit))) << "taken by " << Name(hit);
        ++clicked;
      }
    }
    EXPECT_GT(clicked, 40);
    // The tab headers too, each bringing its page to the front.
    QTabBar* bar = window.MainTabs()->tabBar();
    for (int i = kTabCount - 1; i >= 0; --i) {
      ClickThroughWindow(bar, bar->tabRect(i).center());
      EXPECT_EQ(window.MainTabs()->currentIndex(), i);
    }
  }
}

// Brings the tab page holding `list` to the front.
void ShowPageOf(MainWindow& window, ListView* list) {
  for (int i = 0; i < window.MainTabs()->count(); ++i)
    if (window.MainTabs()->page(i) == list->parentWidget()) window.MainTabs()->setCurrentIndex(i);
  ASSERT_TRUE(list->isVisible());
}

// Once the header has laid out the columns the list shows: true when they fill its width
// exactly, which they do while the columns the user sizes leave room.
bool FillsTheList(ListView* list) {
  return QTest::qWaitFor([&] { return list->header()->length() == list->viewport()->width(); });
}

// Whether every column ends inside the list with no horizontal scroll bar to reach it.
void ExpectEveryColumnInSight(ListView* list) {
  QHeaderView* header = list->header();
  const int last = header->count() - 1;
  EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last),
            list->viewport()->width());
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

// The titles take the room the other columns leave, at any size of the window and whatever
// width the user gives the others, so the time column stays in sight; the others keep theirs.
TEST(DesktopWindow, TheTitleColumnTakesTheRoomTheOtherColumnsLeave) {
  AppWindow app;
  AppContext context(app.ops);
  MainWindow& window = app.window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Rows enough for a vertical scroll bar, which narrows the room.
  std::vector<Post> posts;
  for (int i = 0; i < 100; ++i)
    posts.push_back({.site = Gbk("站"),
                     .title = Gbk("标题"),
                     .address = "http://h/t.php?tid=" + std::to_string(i),
                     .time = "12-12 21:01:05"});
  context.posts.Add(posts);
  for (int row = 0; row < 100; ++row) context.posts.Star(row);
  const struct {
    QSize size;
    int site;  // as the user drags it
  } cases[] = {
      {{679, 492}, 110},   {{679, 492}, 260},  {{1024, 768}, 260},
      {{1600, 1000}, 700}, {{1600, 1000}, 60}, {{679, 492}, 110},
  };
  for (ListView* list : {window.PostList(), window.FavouritesList()}) {
    ShowPageOf(window, list);
    QHeaderView* header = list->header();
    for (const auto& c : cases) {
      SCOPED_TRACE(list->objectName().toStdString() + " " + std::to_string(c.size.width()) +
                   ", site " + std::to_string(c.site));
      window.resize(c.size);
      header->resizeSection(kPostSiteColumn, c.site);
      ASSERT_TRUE(FillsTheList(list));
      ASSERT_TRUE(list->verticalScrollBar()->isVisible());
      EXPECT_EQ(header->sectionSize(kPostSiteColumn), c.site);
      EXPECT_EQ(header->sectionSize(kPostTimeColumn), 120);
      EXPECT_EQ(header->sectionSize(kPostAddressColumn), 0);  // hidden columns stay hidden
      EXPECT_EQ(header->sectionSize(kPostStateColumn), 0);
      EXPECT_EQ(header->sectionSize(kPostTitleColumn), list->viewport()->width() - c.site - 120);
      ExpectEveryColumnInSight(list);
    }
  }
  // The forum list's address and expression share the room; the others keep their widths.
  ListView* projects = window.ProjectList();
  ShowPageOf(window, projects);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width()) + ", site " + std::to_string(c.site));
    window.resize(c.size);
    projects->header()->resizeSection(kSiteNameColumn, c.site / 2);
    ASSERT_TRUE(FillsTheList(projects));
    int room = projects->viewport()->width();
    for (int column = 0; column < projects->header()->count(); ++column)
      if (column != kUrlColumn && column != kRegexColumn)
        room -= projects->header()->sectionSize(column);
    EXPECT_EQ(projects->header()->sectionSize(kSiteNameColumn), c.site / 2);
    EXPECT_EQ(projects->header()->sectionSize(kUrlColumn), room - room / 2);
    EXPECT_EQ(projects->header()->sectionSize(kRegexColumn), room / 2);
    EXPECT_EQ(projects->header()->sectionSize(kLastTimeColumn), 80);
    ExpectEveryColumnInSight(projects);
  }
}

// Maximised, and with widths a state file gives, even ones written when the titles kept a
// width of their own: the titles still take what the others leave.
TEST(DesktopWindow, RestoredWidthsLeaveTheTimeColumnInSightMaximisedToo) {
  TempDir dir;
  const auto file = dir.path() / "quillwatch-window.ini";
  WriteBytes(file, "[columns]\nPostList=300 900 0 120 0\nFavouritesList=250 400 0 150 0\n");
  for (bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "normal");
    AppWindow app;
    MainWindow& window = app.window;
    RestoreWindowState(window, file);
    if (maximised) {
      window.showMaximized();
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    } else {
      window.show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
      ListView* list;
      int site, time;
    } lists[] = {{window.PostList(), 300, 120}, {window.FavouritesList(), 250, 150}};
    for (const auto& l : lists) {
      SCOPED_TRACE(l.list->objectName().toStdString());
      ShowPageOf(window, l.list);
      ASSERT_TRUE(FillsTheList(l.list));
      EXPECT_EQ(l.list->header()->sectionSize(kPostSiteColumn), l.site);
      EXPECT_EQ(l.list->header()->sectionSize(kPostTimeColumn), l.time);
      ExpectEveryColumnInSight(l.list);
      // A site column widened further takes its width from the titles alone.
      const int title = l.list->header()->sectionSize(kPostTitleColumn);
      l.list->header()->resizeSection(kPostSiteColumn, l.site + 50);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return l.list->header()->sectionSize(kPostTitleColumn) == title - 50; }));
      EXPECT_EQ(l.list->header()->sectionSize(kPostTimeColumn), l.time);
      ExpectEveryColumnInSight(l.list);
    }
  }
}

// What one run leaves, the next one finds: a second window reads the file.
TEST(DesktopWindow, SizePlaceTabAndColumnWidthsComeBackAfterARestart) {
  TempDir dir;
  const auto file = WindowStatePath(dir.path() / "wzconfig.inf");
  EXPECT_EQ(file, dir.path() / "quillwatch-window.ini");
  for (bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "normal");
    std::vector<int> postWidths, projectWidths;
    {
      AppWindow first;
      MainWindow& w = first.window;
      w.move(30, 40);
      w.resize(760, 530);
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      w.MainTabs()->setCurrentIndex(2);
      w.PostList()->header()->resizeSection(0, 150);  // as the user drags them
      w.PostList()->header()->resizeSection(3, 140);
      w.ProjectList()->header()->resizeSection(4, 99);
      if (maximised) {
        w.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }));
      }
      postWidths = w.ColumnWidths(Control::PostList);
      projectWidths = w.ColumnWidths(Control::ProjectList);
      SaveWindowState(w, file);
    }
    AppWindow second;
    MainWindow& w = second.window;
    RestoreWindowState(w, file);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.isMaximized(), maximised);
    EXPECT_EQ(w.MainTabs()->currentIndex(), 2);
    EXPECT_EQ(w.ColumnWidths(Control::PostList), postWidths);
    EXPECT_EQ(w.ColumnWidths(Control::ProjectList), projectWidths);
    EXPECT_EQ(w.ProjectList()->header()->sectionSize(4), 99);
    if (maximised) {
      // Back to normal, it takes the size it had before it was maximised.
      EXPECT_EQ(w.normalGeometry().size(), QSize(760, 530));
      continue;
    }
    EXPECT_EQ(w.pos(), QPoint(30, 40));
    EXPECT_EQ(w.size(), QSize(760, 530));
    EXPECT_EQ(w.PostList()->header()->sectionSize(0), 150);
    EXPECT_EQ(w.PostList()->header()->sectionSize(3), 140);
    EXPECT_EQ(w.ProjectList()->header()->sectionSize(4), 99);
  }
}

TEST(DesktopWindow, AMissingOrDamagedStateFileLeavesTheFormAsItIs) {
  TempDir dir;
  const auto file = dir.path() / "quillwatch-window.ini";
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
  } cases[] = {
      {"missing", nullptr},
      {"not text", "\x01\x02\xff\xfe[[[=\n\x00garbage"},
      {"damaged values",
       "[window]\ngeometry=@ByteArray(not a geometry)\ntab=twelve\n[columns]\n"
       "PostList=1 2 x 4 5\nProjectList=10 20\n"},
      {"out of range", "[window]\ntab=9\n[columns]\nPostList=-5 99999 300 20 400\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file);
    if (c.content) WriteBytes(file, c.content);
    AppWindow app;
    RestoreWindowState(app.window, file);
    app.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));
    EXPECT_EQ(app.window.pos(), QPoint(50, 50));
    EXPECT_EQ(app.window.size(), QSize(679, 492));
    EXPECT_EQ(app.window.MainTabs()->currentIndex(), 0);
    EXPECT_EQ(app.window.ColumnWidths(Control::ProjectList),
              (std::vector<int>{20, 90, 150, 80, 80, 16, 16, 16, 30, 150, 36, 150, 0}));
    const std::vector<int> posts = app.window.ColumnWidths(Control::PostList);
    if (std::string(c.name) == "out of range") {
      // Widths are held within bounds; the columns the form hides stay hidden, and the titles
      // take what the others leave.
      EXPECT_EQ(posts, (std::vector<int>{0, 400, 0, 20, 0}));
    } else {
      EXPECT_EQ(posts, (std::vector<int>{110, 400, 0, 120, 0}));
    }
  }
}

TEST(DesktopWindow, APlaceOffEveryScreenIsPulledBackOntoOne) {
  TempDir dir;
  const auto file = dir.path() / "quillwatch-window.ini";
  {
    AppWindow first;
    first.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window));
    first.window.move(5000, 4000);  // a second screen since unplugged
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.window.pos() == QPoint(5000, 4000); }));
    SaveWindowState(first.window, file);
  }
  AppWindow second;
  RestoreWindowState(second.window, file);
  second.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window));
  const QRect screen = second.window.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(second.window.frameGeometry().topLeft()))
      << second.window.x() << "," << second.window.y();
}

// Tab walks the editor's fields down the left column, then to the page text beside it. The
// radio buttons of 提醒方式 are one stop (the arrow keys move between them); disabled fields
// are passed over.
TEST(DesktopWindow, TabMovesThroughTheEditorInReadingOrder) {
  AppWindow app;
  MainWindow& w = app.window;
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.MainTabs()->setCurrentIndex(3);
  ASSERT_TRUE(app.ops.IsDisabled(Control::SubmitButton));  // until a test found posts
  // 同时气泡 waits, disabled, until POST到网站 is chosen.
  const char* expected[] = {
      "SiteNameEdit", "GbkCheck",       "ListUrlEdit",      "LastPostEdit", "ProjectIntervalEdit",
      "RegexCombo",   "WatchWordsEdit", "ExcludeWordsEdit", "SaveToEdit",   "TestButton",
      "LoginButton",  "NoAlertRadio",   "PostUrlEdit",      "CatalogEdit",  "SortEdit",
      "AgreeEdit",    "PageTextView"};
  w.ControlWidget(Control::SiteNameEdit)->setFocus();
  std::vector<std::string> walked{Name(QApplication::focusWidget())};
  for (size_t i = 1; i < std::size(expected); ++i) {
    QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box's own edit field stands for the box.
    if (focus && focus->parentWidget() == w.RegexCombo()) focus = w.RegexCombo();
    walked.push_back(Name(focus));
  }
  EXPECT_EQ(walked, std::vector<std::string>(std::begin(expected), std::end(expected)));
  // The address field took no tab character on the way.
  EXPECT_EQ(app.ops.GetText(Control::ListUrlEdit), "");
}

class AskingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.path() / "wzconfig.inf";
    for (const char* name : {"论坛1", "论坛2", "论坛3"}) {
      Project p;
      p.siteName = Gbk(name);
      p.url = "http://bbs.example.com/forum.php";
      context_.projects.Append(p);
    }
    SaveProjects(context_);
    ASSERT_FALSE(context_.projects.HasUnsavedChanges());
    BindEvents(app_.window, DefaultEventHandlers(context_));
    GuardClosing(app_.window, context_);
    app_.window.show();
    app_.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app_.window));
  }

  TempDir dir_;
  AppWindow app_;
  AppContext context_{app_.ops};
};

TEST_F(AskingWindow, DeleteOnAProjectAsksAndOnlyYesDeletesIt) {
  ListView* list = app_.window.ProjectList();
  const struct {
    const char* answer;
    int rowsAfter;
  } cases[] = {{"否(N)", 3}, {"是(Y)", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    app_.window.activateWindow();  // back from the question box
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app_.window));
    app_.ops.SetCurrentTab(2);
    const QRect row = list->RowRect(1);
    ClickThroughWindow(list->viewport(), row.center());
    ASSERT_EQ(app_.ops.SelectedRow(Control::ProjectList), 1);
    BoxAnswer answer{QString::fromUtf8(c.answer)};
    QTest::keyClick(app_.window.windowHandle(), Qt::Key_Delete);
    ASSERT_TRUE(answer.Answered());
    EXPECT_TRUE(answer.Text().contains(QStringLiteral("论坛2"))) << answer.Text().toStdString();
    EXPECT_EQ(Shown(app_.window, Control::ProjectList).RowCount(), c.rowsAfter);
    EXPECT_EQ(context_.projects.Count(), c.rowsAfter);
    EXPECT_EQ(Shown(app_.window, Control::ProjectList).Cell(0, 1), Gbk("论坛1"));
  }
  EXPECT_EQ(Shown(app_.window, Control::ProjectList).Cell(1, 1), Gbk("论坛3"));
}

TEST_F(AskingWindow, ClosingWithUnsavedChangesAsksSaveDiscardOrCancel) {
  const auto settings = context_.settingsPath;
  const auto state = WindowStatePath(settings);
  const std::string saved = ReadBytes(settings);
  const struct {
    const char* answer;
    bool closed;
    const char* projectsInFile;
  } cases[] = {{"取消", false, "3"}, {"不保存", true, "3"}, {"保存", true, "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteBytes(settings, saved);
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    context_.projects.Remove(0);  // an unsaved change
    BoxAnswer answer{QString::fromUtf8(c.answer)};
    EXPECT_EQ(app_.window.windowHandle()->close(), c.closed);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Text(), QString::fromUtf8("论坛列表有未保存的更改，退出前保存到配置文件吗？"));
    EXPECT_EQ(app_.window.isVisible(), !c.closed);
    EXPECT_EQ(ReadSetting(settings, Gbk("配置"), Gbk("项目数")), c.projectsInFile);
    // The window's state is kept on any close, in its own file.
    EXPECT_EQ(std::filesystem::exists(state), c.closed);
    std::filesystem::remove(state);
    context_.projects.ReplaceAll({Project{}, Project{}, Project{}});
  }
}

// 监控频率 typed (and maybe used) but not saved would be lost at the next start: closing asks
// as it does for projects.
TEST_F(AskingWindow, ClosingWithAnUnsavedIntervalAsks) {
  const auto settings = context_.settingsPath;
  const std::string saved = ReadBytes(settings);
  const struct {
    const char* answer;
    bool alsoProjects;
    bool closed;
    const char* question;
    const char* intervalInFile;
  } cases[] = {
      {"取消", false, false, "监控频率有未保存的更改，退出前保存到配置文件吗？", "280"},
      {"不保存", false, true, "监控频率有未保存的更改，退出前保存到配置文件吗？", "280"},
      {"保存", true, true, "论坛列表和监控频率有未保存的更改，退出前保存到配置文件吗？", "45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteBytes(settings, saved);
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    auto* edit = qobject_cast<QLineEdit*>(app_.window.ControlWidget(Control::IntervalEdit));
    ClickThroughWindow(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("45"));
    ASSERT_EQ(context_.projects.watch.interval, "45");
    if (c.alsoProjects) context_.projects.Remove(0);
    BoxAnswer answer{QString::fromUtf8(c.answer)};
    EXPECT_EQ(app_.window.windowHandle()->close(), c.closed);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Text(), QString::fromUtf8(c.question));
    EXPECT_EQ(ReadSetting(settings, Gbk("配置"), Gbk("频率")), c.intervalInFile);
    // Typed back to what the file holds, it is no change.
    if (!c.closed) {
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("280"));
      BoxAnswer none{QStringLiteral("取消")};
      EXPECT_TRUE(app_.window.windowHandle()->close());
      EXPECT_FALSE(none.Answered());
    }
  }
}

TEST_F(AskingWindow, ClosingWithNothingUnsavedAsksNothing) {
  const std::string saved = ReadBytes(context_.settingsPath);
  context_.projects.SetMarker(context_.projects.HandleAt(0), Gbk("新帖"), "");  // a round's marker
  BoxAnswer answer{QStringLiteral("取消")};
  EXPECT_TRUE(app_.window.windowHandle()->close());
  EXPECT_FALSE(answer.Answered());
  EXPECT_FALSE(app_.window.isVisible());
  EXPECT_EQ(ReadBytes(context_.settingsPath), saved);
}

// 保存 that fails keeps the window open: closing would lose the changes.
TEST_F(AskingWindow, AFailedSaveKeepsTheWindowOpen) {
  context_.settingsPath = dir_.path() / "missing-folder" / "wzconfig.inf";
  context_.projects.Remove(0);
  BoxAnswer answer{QStringLiteral("保存")};
  EXPECT_FALSE(app_.window.windowHandle()->close());
  ASSERT_TRUE(answer.Answered());
  EXPECT_TRUE(app_.window.isVisible());
  EXPECT_TRUE(context_.projects.HasUnsavedChanges());
  EXPECT_FALSE(app_.ops.StatusText(kStatusMessagePart).empty());
}

}  // namespace
}  // namespace qw
