// Makes the pictures of the user guide in the README by using the program as a user does,
// off screen, against a captured Discuz thread list served on 127.0.0.1:
//   guide_pictures OUT_DIR
// It writes guide-editor.png (a forum filled in and tested), guide-test.png (the test's
// result), guide-posts.png (monitoring under way) and guide-projects.png (the forum list with
// its menu). It fails when a step does not show what the guide says it shows.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/event_table.h"
#include "app/list_model.h"
#include "app/main_window.h"
#include "app/qt_window.h"
#include "app/startup.h"
#include "handlers/app_context.h"
#include "handlers/run_control.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace {

QString outDir;

bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "guide_pictures: %s\n", what);
  return ok;
}

bool Save(const QPixmap& picture, const char* name) {
  QString path = QDir(outDir).filePath(QString::fromLatin1(name));
  return Check(picture.save(path), name);
}

void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {}) {
  QTest::mouseClick(widget, button, {}, at.isNull() ? widget->rect().center() : at);
}

// Types the text as a user does: letters from the keyboard, Chinese through the input method.
void Type(QWidget* widget, const char* utf8) {
  widget->setFocus();
  QString text = QString::fromUtf8(utf8);
  bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (ascii) {
    QTest::keyClicks(widget, text);
    return;
  }
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(widget, &typed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  outDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outDir);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  qw::UseFormFont(application);

  qw::test::LoopbackServer forum;
  const std::string list = "/forum.php?mod=forumdisplay&fid=2";
  forum.Answer(list + "&inajax=1", qw::test::LoopbackServer::Response(
                                       qw::test::ReadFixture("forumdisplay_inajax_gbk.html"),
                                       "Content-Type: text/xml; charset=gbk\r\n"));
  qw::test::TempDir programDirectory;

  qw::MainWindow window;
  qw::QtWindow ops(window);
  qw::AppContext app(ops);
  qw::RunControl runControl(ops, app.projects, app.posts, app.fetcher);
  app.runControl = &runControl;
  qw::BindEvents(window, qw::DefaultEventHandlers(app));
  qw::OnMainWindowCreated(app, programDirectory.path());
  window.show();
  if (!Check(QTest::qWaitForWindowExposed(&window), "the window is not shown")) return 1;

  // A new forum: right click on the empty forum list, 新建, then the editor.
  ops.SetCurrentTab(2);
  qw::ListView* projects = window.ProjectList();
  Click(projects->viewport(), Qt::RightButton, QPoint(100, 100));
  QMenu* menu = window.RuleMenu();
  if (!Check(QTest::qWaitFor([&] { return menu->isVisible(); }), "no menu")) return 1;
  menu->close();
  window.RuleMenuAction(qw::RuleMenuItem::NewProject)->trigger();
  Type(window.ControlWidget(qw::Control::SiteNameEdit), "示例论坛");
  Type(window.ListUrlEdit(), forum.Url(list).c_str());
  Click(window.ControlWidget(qw::Control::GbkCheck));  // the page is in GBK
  window.RegexCombo()->setCurrentIndex(3);             // the preset for current Discuz

  // Test the expression: the result comes in a message box.
  QPixmap result;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    result = box->grab();
    box->accept();
  });
  poll.start(50);
  Click(window.Button(qw::Control::TestButton));
  poll.stop();
  if (!Check(!result.isNull(), "the test showed no result")) return 1;
  if (!Check(window.Button(qw::Control::SubmitButton)->isEnabled(), "submit stays disabled"))
    return 1;
  ops.SetCurrentTab(3);
  if (!Save(window.grab(), "guide-editor.png") || !Save(result, "guide-test.png")) return 1;

  // Submit it as a new row and start monitoring.
  Click(window.Button(qw::Control::SubmitButton));
  if (!Check(projects->model()->rowCount() == 1, "the forum was not added")) return 1;
  // A short interval, so that the walk need not wait a minute for the second check; the
  // picture shows it as it is.
  Type(window.ControlWidget(qw::Control::IntervalEdit), "3");
  Click(window.Button(qw::Control::RunButton));
  qw::ListView* posts = window.PostList();
  // The first check learns the list without reporting it.
  const qw::Text roundEnded = qw::Gbk("本轮执行完毕");
  if (!Check(QTest::qWaitFor([&] { return ops.StatusText(1).find(roundEnded) != qw::Text::npos; },
                             10000),
             "the first round did not end") ||
      !Check(posts->model()->rowCount() == 0, "the first check reported posts"))
    return 1;
  // Three threads posted since, found by the next check.
  std::string page = qw::test::ReadFixture("forumdisplay_inajax_gbk.html");
  for (auto [tid, title] : {std::pair{97, "周末一起去爬山吗？"},
                            {98, "新手求助：正则怎么写"},
                            {99, "【公告】论坛升级通知"}})
    page = qw::test::WithNewThread(page, tid, qw::Gbk(title));
  if (!Check(!page.empty(), "no page with new threads")) return 1;
  forum.Answer(list + "&inajax=1",
               qw::test::LoopbackServer::Response(page, "Content-Type: text/xml; charset=gbk\r\n"));
  if (!Check(QTest::qWaitFor([&] { return posts->model()->rowCount() == 3; }, 20000),
             "no new posts after the page changed")) {
    std::fprintf(stderr, "%d posts; status: %s / %s\n", posts->model()->rowCount(),
                 ops.StatusText(1).c_str(), ops.GetText(qw::Control::RunButton).c_str());
    return 1;
  }
  QTest::qWait(300);
  if (!Save(window.grab(), "guide-posts.png")) return 1;
  Click(window.Button(qw::Control::RunButton));  // pause

  // The forum list with its menu open on the row.
  ops.SetCurrentTab(2);
  QPoint row = projects->RowRect(0).center();
  QCursor::setPos(projects->viewport()->mapToGlobal(row));  // the menu opens beside it
  Click(projects->viewport(), Qt::LeftButton, row);
  Click(projects->viewport(), Qt::RightButton, row);
  if (!Check(QTest::qWaitFor([&] { return menu->isVisible(); }), "no menu on the row")) return 1;
  QTest::qWait(100);
  QPixmap withMenu = window.grab();
  {
    QPainter painter(&withMenu);
    painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
  }
  menu->close();
  return Save(withMenu, "guide-projects.png") ? 0 : 1;
}
