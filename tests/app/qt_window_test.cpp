#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/widget_text.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "text/codepage.h"
#include "window_contract.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;

class QtWindowUnderTest : public WindowUnderTest {
 public:
  QtWindowUnderTest() {
    QObject::connect(app_.window.RuleMenu(), &QMenu::aboutToShow, [this] { ++popups_; });
    QObject::connect(app_.window.PostMenu(), &QMenu::aboutToShow, [this] { ++postPopups_; });
    QObject::connect(app_.window.FavouritesMenu(), &QMenu::aboutToShow,
                     [this] { ++favouritesPopups_; });
  }
  ~QtWindowUnderTest() override {
    for (QMenu* menu :
         {app_.window.RuleMenu(), app_.window.PostMenu(), app_.window.FavouritesMenu()})
      menu->close();
  }
  WindowOps& Ops() override { return app_.ops; }
  std::vector<std::pair<Text, Text>> Messages() override { return app_.messages; }
  std::vector<Text> OpenedAddresses() override { return app_.opened; }
  int RuleMenuPopups() override { return popups_; }
  int PostMenuPopups() override { return postPopups_; }
  int FavouritesMenuPopups() override { return favouritesPopups_; }

 private:
  AppWindow app_;
  int popups_ = 0;
  int postPopups_ = 0;
  int favouritesPopups_ = 0;
};

std::unique_ptr<WindowUnderTest> MakeQtWindow() { return std::make_unique<QtWindowUnderTest>(); }

INSTANTIATE_TEST_SUITE_P(Qt, WindowContract, ::testing::Values(WindowFactory{"Qt", &MakeQtWindow}));

// Spins the window thread's events until done() holds or the time is up.
template <typename Done>
bool PumpUntil(Done done, int milliseconds = 5000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done() && Clock::now() < deadline) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Holds back the window thread's handling of calls from other threads, so that a test sees
// a caller that is waiting for it.
class HeldQtWindow : public QtWindow {
 public:
  using QtWindow::QtWindow;
  bool callArrived = false;
  // Read through the hand-over's lock: the caller's own steps before it called in (such as
  // looking up the virtual call) are then ordered before whatever the test does next.
  bool CallerWaits() const { return callArrived && WaitingCallers() == 1; }

  void Release() {
    held_ = false;
    QMetaObject::invokeMethod(this, "RunPendingCalls", Qt::QueuedConnection);
  }

 protected:
  bool event(QEvent* e) override {
    if (held_ && e->type() == QEvent::MetaCall) {
      callArrived = true;
      return true;
    }
    return QtWindow::event(e);
  }

 private:
  bool held_ = true;
};

TEST(QtWindow, CallFromAnotherThreadWaitsForTheWindowThread) {
  MainWindow window;
  HeldQtWindow ops(window);
  QLabel* part = window.Status()->Part(kStatusMessagePart);
  std::atomic<bool> returned{false};
  std::jthread worker([&] {
    ops.SetStatusText(kStatusMessagePart, Gbk(" 正在获取..."));
    returned = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return ops.CallerWaits(); }));
  // Arrived but not carried out yet: the widget is untouched and the caller still waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  EXPECT_EQ(part->text(), QString());
  ops.Release();
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  EXPECT_EQ(part->text(), QStringLiteral(" 正在获取..."));
}

TEST(QtWindow, DestroyingTheWindowLetsAWaitingCallerGo) {
  MainWindow window;
  auto ops = std::make_unique<HeldQtWindow>(window);
  WindowOps* caller = ops.get();
  std::atomic<bool> returned{false};
  Text text = "unset";
  std::jthread worker([caller, &text, &returned] {
    text = caller->GetText(Control::IntervalEdit);
    returned = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return ops->CallerWaits(); }));
  EXPECT_FALSE(returned);
  ops.reset();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(text, "");
}

TEST(QtWindow, WaitKeepsTheWindowResponsive) {
  AppWindow app;
  bool fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  auto start = Clock::now();
  EXPECT_TRUE(app.ops.Wait(80));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80));
  EXPECT_TRUE(fired);
}

TEST(QtWindow, WaitEndsWhenTheProgramQuits) {
  AppWindow app;
  bool fullTime = true;
  auto elapsed = Clock::duration::max();
  QTimer::singleShot(0, [&] {
    auto start = Clock::now();
    fullTime = app.ops.Wait(10000);
    elapsed = Clock::now() - start;
  });
  QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(fullTime);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(QtWindow, HandlePendingEventsRunsQueuedEvents) {
  AppWindow app;
  bool ran = false;
  QMetaObject::invokeMethod(
      &app.window, [&] { ran = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(ran);
  app.ops.HandlePendingEvents();
  EXPECT_TRUE(ran);
}

TEST(QtWindow, MessageBoxIsModalPlainTextWithTheDefaultTitle) {
  MainWindow window;
  QtWindow ops(window);  // no stand-in: the real box
  window.show();
  QString title, text;
  Qt::TextFormat format = Qt::RichText;
  QMessageBox::Icon icon = QMessageBox::Warning;
  int buttons = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  ops.MessageBox(Gbk("<b>粗体</b><img src=\"http://example.com/x.png\">"));
  EXPECT_EQ(title, QStringLiteral("信息："));
  EXPECT_EQ(text, QStringLiteral("<b>粗体</b><img src=\"http://example.com/x.png\">"));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
}

// Titles show as the forum's page shows them; the table still holds their bytes.
TEST(QtWindow, TitleCellsShowTheirReferencesDecoded) {
  AppWindow app;
  AppContext context(app.ops);
  const Text title = Gbk("Q&amp;A: &lt;b&gt; 中文 ") + "&#128512;&#54620; &amp;#39;";
  const QString decoded = QString::fromUtf8("Q&A: <b> 中文 😀한 &#39;");
  const QString asWritten =
      QString::fromUtf8("Q&amp;A: &lt;b&gt; 中文 &#128512;&#54620; &amp;#39;");
  const struct {
    Control list;
    int column;
    bool shownDecoded;
  } cases[] = {
      {Control::PostList, 1, true},     {Control::ProjectList, 3, true},
      {Control::PostList, 0, false},    {Control::PostList, 2, false},
      {Control::ProjectList, 1, false}, {Control::ProjectList, 9, false},
  };
  context.posts.Add({{.site = title, .title = title, .address = title}});
  Project project;
  project.siteName = project.lastTitle = project.expression = title;
  context.projects.Append(project);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ControlName(c.list)) + " " + std::to_string(c.column));
    ListView* view = c.list == Control::PostList ? app.window.PostList() : app.window.ProjectList();
    const QString shown = view->model()->index(0, c.column).data().toString();
    EXPECT_EQ(shown, c.shownDecoded ? decoded : asWritten);
    EXPECT_EQ(Shown(app.window, c.list).Cell(0, c.column), title);
  }
}

// A round sets every project's marker again; the list hears of a row only when it looks
// different, and then of that row alone.
TEST(QtWindow, ListsRedrawOnlyTheRowsThatChanged) {
  AppWindow app;
  AppContext context(app.ops);
  for (const char* name : {"a", "b", "c"}) {
    Project p;
    p.siteName = name;
    p.lastTitle = "t";
    context.projects.Append(p);
  }
  QAbstractItemModel* model = app.window.ProjectList()->model();
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  for (int i = 0; i < 3; ++i) context.projects.SetMarker(context.projects.HandleAt(i), "t", "");
  context.projects.SetProblem(context.projects.HandleAt(0), {});
  EXPECT_EQ(changed.count(), 0);
  context.projects.SetMarker(context.projects.HandleAt(1), "new", "12-12 01:02:03");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
  EXPECT_EQ(model->index(1, kLastTitleColumn).data().toString(), QStringLiteral("new"));
  EXPECT_EQ(reset.count(), 0);
}

// Unread posts in bold; a project's problem as a mark beside its name and as the row's tooltip.
TEST(QtWindow, ListRowsShowTheirStateAsBeforeTheTablesCame) {
  AppWindow app;
  AppContext context(app.ops);
  context.posts.Add(
      {{.title = "a", .address = "http://h/1"}, {.title = "b", .address = "http://h/2"}});
  context.posts.MarkRead(1);
  QAbstractItemModel* posts = app.window.PostList()->model();
  for (int column = 0; column < posts->columnCount(); ++column) {
    EXPECT_TRUE(posts->index(0, column).data(Qt::FontRole).value<QFont>().bold()) << column;
    EXPECT_FALSE(posts->index(1, column).data(Qt::FontRole).value<QFont>().bold()) << column;
  }
  Project p;
  p.siteName = "s";
  context.projects.Append(p);
  context.projects.Append(p);
  context.projects.SetProblem(context.projects.HandleAt(1),
                              {.kind = PageTrouble::Kind::NeedsLogin});
  QAbstractItemModel* projects = app.window.ProjectList()->model();
  for (int column = 0; column < projects->columnCount(); ++column) {
    SCOPED_TRACE(column);
    const bool marked = column == kSiteNameColumn;
    EXPECT_EQ(projects->index(1, column).data(Qt::DecorationRole).canConvert<QIcon>(), marked);
    EXPECT_FALSE(projects->index(0, column).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(projects->index(1, column).data(Qt::ToolTipRole).toString(),
              QString::fromUtf8("需要登录"));
    EXPECT_FALSE(projects->index(0, column).data(Qt::ToolTipRole).isValid());
  }
  EXPECT_EQ(projects->index(1, kNumberColumn).data().toString(), QStringLiteral("2"));
}

// The trial shows the titles it found in the message box: as the page shows them there too,
// while the core's text is left as it is.
TEST(QtWindow, MessageBoxShowsItsTextAsPageText) {
  const Text titles = Gbk("Q&amp;A &quot;中文&quot;\r\n") + "&#128512; &lt;b&gt;\r\n";
  const Text caption = Gbk("共 2 条记录 &amp;");
  MainWindow window;
  QtWindow ops(window);
  window.show();
  QString title, text;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  ops.MessageBox(titles, caption);
  EXPECT_EQ(text, QString::fromUtf8("Q&A \"中文\"\r\n😀 <b>\r\n"));
  EXPECT_EQ(title, QString::fromUtf8("共 2 条记录 &amp;"));

  AppWindow app;  // the stand-in gets the core's own text
  app.ops.MessageBox(titles, caption);
  ASSERT_EQ(app.messages.size(), 1u);
  EXPECT_EQ(app.messages[0], std::make_pair(titles, caption));
}

TEST(QtWindow, ForumTextsShowAsPlainText) {
  AppWindow app;
  const Text markup = "<b>bold</b><img src=\"http://example.com/a.png\">";
  app.ops.SetStatusText(kStatusMessagePart, markup);
  QLabel* part = app.window.Status()->Part(kStatusMessagePart);
  EXPECT_EQ(part->textFormat(), Qt::PlainText);
  EXPECT_EQ(part->text(), QString::fromStdString(markup));
  // Shown as plain text, the tags take room of their own.
  QLabel rich;
  rich.setTextFormat(Qt::RichText);
  rich.setText(QString::fromStdString(markup));
  EXPECT_GT(part->sizeHint().width(), rich.sizeHint().width());

  {
    AppContext context(app.ops);
    context.posts.Add({{.title = markup, .address = "http://h/1"}});
    EXPECT_EQ(app.window.PostList()->model()->index(0, kPostTitleColumn).data().toString(),
              QString::fromStdString(markup));
  }

  // A title holding the modified mark shows it as written.
  app.window.show();
  app.ops.SetText(Control::MainWindow, "Forum [*] watch");
  EXPECT_EQ(app.window.windowHandle()->title(), QStringLiteral("Forum [*] watch"));
  // A caption holding "&" keeps it instead of turning it into a shortcut.
  app.ops.SetText(Control::RunButton, "A&B");
  EXPECT_EQ(app.window.Button(Control::RunButton)->text(), QStringLiteral("A&&B"));
  EXPECT_TRUE(app.window.Button(Control::RunButton)->shortcut().isEmpty());
}

TEST(QtWindow, AnEditedTextIsReadFromTheControl) {
  // The bytes set stay with the control only until the user changes what it shows.
  AppWindow app;
  auto* siteName = app.window.findChild<QLineEdit*>(QStringLiteral("SiteNameEdit"));
  ASSERT_NE(siteName, nullptr);
  app.ops.SetText(Control::SiteNameEdit, "ab\x81\x30");
  siteName->end(false);
  QTest::keyClicks(siteName, QStringLiteral("c"));
  ASSERT_TRUE(siteName->text().endsWith(QLatin1Char('c')));
  EXPECT_EQ(app.ops.GetText(Control::SiteNameEdit), FromQString(siteName->text()));
  EXPECT_NE(app.ops.GetText(Control::SiteNameEdit), "ab\x81\x30");

  QPlainTextEdit* listUrl = app.window.ListUrlEdit();
  app.ops.SetText(Control::ListUrlEdit, "http://a.example/\r\nhttp://b.example/\xFF");
  // Shown as two lines, not with an empty line between them.
  EXPECT_EQ(listUrl->document()->blockCount(), 2);
  listUrl->moveCursor(QTextCursor::End);
  QTest::keyClicks(listUrl, QStringLiteral("x"));
  EXPECT_EQ(app.ops.GetText(Control::ListUrlEdit), FromQString(listUrl->toPlainText()));
  EXPECT_EQ(app.ops.GetText(Control::ListUrlEdit).back(), 'x');

  // Set again, the new bytes hold once more.
  app.ops.SetText(Control::SiteNameEdit, "ab\x81");
  EXPECT_EQ(app.ops.GetText(Control::SiteNameEdit), "ab\x81");
}

TEST(QtWindow, AHugeTextShowsItsStartInABoxAndReadsBackWhole) {
  // A page of megabytes: one line of 100,000 characters, then many short lines, with an odd
  // byte in front so that a cut at 64 KB would fall in the middle of a GBK character.
  AppWindow app;
  const Text han = Gbk("中");
  Text page = "a";
  for (int i = 0; i < 50000; ++i) page += han;
  page += "\r\n";
  while (page.size() < 2 * 1024 * 1024) page += "<tr><td>" + han + "</td></tr>\r\n";
  app.ops.SetCurrentTab(3);
  app.ops.SetText(Control::PageTextView, page);

  QString shown =
      app.window.findChild<QPlainTextEdit*>(QStringLiteral("PageTextView"))->toPlainText();
  const QString note = QString::fromUtf8("\n……（内容过长，以下省略）");
  ASSERT_TRUE(shown.endsWith(note));
  shown.chop(note.size());
  EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
  // The start, up to the last whole character within 64 KB (1 + 2 × 32767 bytes).
  EXPECT_EQ(shown.remove(QLatin1Char('\n')), ToQString(page.substr(0, 1 + 2 * 32767)));
  // The long line is shown in pieces of at most 4,000 characters.
  const QStringList lines = app.window.findChild<QPlainTextEdit*>(QStringLiteral("PageTextView"))
                                ->toPlainText()
                                .split(QLatin1Char('\n'));
  for (const QString& line : lines) EXPECT_LE(line.size(), 4000);
  // Nobody edited it: every byte reads back.
  EXPECT_EQ(app.ops.GetText(Control::PageTextView), page);
  // So does a one-line control's, longer than the edit itself can hold.
  app.ops.SetText(Control::SiteNameEdit, page.substr(0, 100001));
  EXPECT_EQ(app.ops.GetText(Control::SiteNameEdit), page.substr(0, 100001));
}

TEST(QtWindow, ThePageViewIsFilledWhenItsTabIsShown) {
  AppWindow app;
  auto* view = app.window.findChild<QPlainTextEdit*>(QStringLiteral("PageTextView"));
  app.ops.SetCurrentTab(1);
  app.ops.SetText(Control::PageTextView, "first page");
  app.ops.SetText(Control::PageTextView, Gbk("第二页"));
  EXPECT_EQ(view->toPlainText(), QString());  // nothing laid out while nobody can see it
  EXPECT_EQ(app.ops.GetText(Control::PageTextView), Gbk("第二页"));
  app.ops.SetCurrentTab(3);
  EXPECT_EQ(view->toPlainText(), QString::fromUtf8("第二页"));
  EXPECT_EQ(app.ops.GetText(Control::PageTextView), Gbk("第二页"));
  app.ops.SetText(Control::PageTextView, "third");  // in view: at once
  EXPECT_EQ(view->toPlainText(), QStringLiteral("third"));
}

TEST(QtWindow, RuleMenuPopsUpBesideTheCursor) {
  AppWindow app;
  app.window.show();
  QCursor::setPos(200, 150);
  app.ops.PopupRuleMenu();
  QMenu* menu = app.window.RuleMenu();
  ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
  EXPECT_EQ(menu->pos(), QCursor::pos() + QPoint(3, 3));
  menu->close();
}

}  // namespace
}  // namespace qw
