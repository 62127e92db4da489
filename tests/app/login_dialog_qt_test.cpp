// 登录论坛… through the window system: the button on the tab 操作 and the project list's menu
// open the dialog, which logs in to a recorded Discuz forum on a loopback server.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/event_table.h"
#include "app/login_dialog.h"
#include "app_fixture.h"
#include "discuz/regex_presets.h"
#include "handlers/editor.h"
#include "handlers/forum_login.h"
#include "support/discuz_forum.h"
#include "support/loopback_server.h"
#include "text/codepage.h"

namespace qw {
namespace {

using test::LoopbackServer;
using test::MembersForum;

class LoginDialogQt : public ::testing::Test {
 protected:
  void SetUp() override {
    BindEvents(app_.window, DefaultEventHandlers(context_));
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    Project p;
    p.siteName = Gbk("会员区");
    p.url = forum_.ListAddress();
    p.gbk = Text("0");
    p.expression = RegexPresets()[3];
    context_.projects.Append(p);
    context_.settingsPath = dir_.path() / "wzconfig.inf";
  }
  void TearDown() override { app_.window.RuleMenu()->close(); }

  // Keys typed into whatever has the focus in the dialog's window.
  static void Type(LoginDialog* dialog, const QString& text) {
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, dialog->windowHandle(), Qt::Key_unknown, QString(c), {});
  }
  LoginDialog* OpenedDialog() {
    LoginDialog* dialog = nullptr;
    const bool shown = QTest::qWaitFor([&] {
      dialog = app_.window.findChild<LoginDialog*>();
      return dialog && dialog->isVisible();
    });
    if (!shown || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
    return dialog;
  }
  Text Status() { return app_.ops.StatusText(kStatusMessagePart); }

  TempDir dir_;
  LoopbackServer server_;
  MembersForum forum_{server_};
  AppWindow app_;
  AppContext context_{app_.ops};
};

TEST_F(LoginDialogQt, TheEditorsButtonLogsInWithKeysAndClicksAndKeepsTheCookies) {
  FillEditor(context_, 0);
  ClickThroughWindow(app_.window.LoginButton());
  LoginDialog* dialog = OpenedDialog();
  ASSERT_NE(dialog, nullptr);
  QPointer<LoginDialog> alive(dialog);
  EXPECT_TRUE(dialog->windowTitle().contains(QStringLiteral("会员区")));
  EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dialog->AnswerEdit()->isEnabled());

  // The user name, Tab to the password, a wrong one, Enter.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->UserEdit()->hasFocus(); }));
  Type(dialog, QString::fromUtf8(MembersForum::kUser));
  QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
  EXPECT_TRUE(dialog->PasswordEdit()->hasFocus());
  Type(dialog, QStringLiteral("not-it"));
  QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->MessageLabel()->text().contains(QStringLiteral("用户名或密码不对")))
      << dialog->MessageLabel()->text().toStdString();
  EXPECT_TRUE(dialog->LoginButton()->isEnabled());
  EXPECT_EQ(context_.projects.At(0)->cookie, "");
  EXPECT_EQ(Status().find("not-it"), Text::npos);

  // The password is selected for another try; the right one, and a click on 登录.
  EXPECT_TRUE(dialog->PasswordEdit()->hasFocus());
  Type(dialog, QString::fromUtf8(MembersForum::kPassword));
  EXPECT_EQ(dialog->PasswordEdit()->text(), QString::fromUtf8(MembersForum::kPassword));
  ClickThroughWindow(dialog->LoginButton());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }));
  EXPECT_EQ(context_.projects.At(0)->cookie, forum_.MemberCookie());
  EXPECT_EQ(context_.editorCookie.cookie, forum_.MemberCookie());
  EXPECT_EQ(Status().rfind(Gbk(" 登录成功：项目“会员区”"), 0), 0u) << Utf8(Status());
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);  // form and post, twice
  EXPECT_NE(requests[3].find("username=%E6%B5%8B%E8%AF%95%E5%91%98"), std::string::npos)
      << requests[3];
}

TEST_F(LoginDialogQt, TheProjectMenuOpensItForTheSelectedProjectAndCancelChangesNothing) {
  ListView* list = app_.window.ProjectList();
  app_.ops.SetCurrentTab(2);
  const QPoint row = list->RowRect(0).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row);
  QMenu* menu = app_.window.RuleMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const QPoint item =
      menu->actionGeometry(app_.window.RuleMenuAction(RuleMenuItem::LogIn)).center();
  QTest::mouseMove(menu, item);
  QTest::mouseClick(menu, Qt::LeftButton, {}, item);

  LoginDialog* dialog = OpenedDialog();
  ASSERT_NE(dialog, nullptr);
  QPointer<LoginDialog> alive(dialog);
  EXPECT_TRUE(dialog->windowTitle().contains(QStringLiteral("会员区")));
  // Nothing typed: it asks for the name instead of going to the forum.
  ClickThroughWindow(dialog->LoginButton());
  EXPECT_EQ(dialog->MessageLabel()->text(), QStringLiteral("请填写用户名。"));
  ClickThroughWindow(dialog->CancelButton());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(context_.projects.At(0)->cookie, "");
}

// Against a forum that does not answer, the dialog says it is logging in and the cursor is
// busy; 取消 stops the login at once (the server sees its connection closed), closes the
// dialog and keeps nothing.
TEST_F(LoginDialogQt, CancelStopsALoginToASilentForumAtOnce) {
  server_.Stall(forum_.LoginPageTarget());
  FillEditor(context_, 0);
  ClickThroughWindow(app_.window.LoginButton());
  LoginDialog* dialog = OpenedDialog();
  ASSERT_NE(dialog, nullptr);
  QPointer<LoginDialog> alive(dialog);
  dialog->UserEdit()->setText(QString::fromUtf8(MembersForum::kUser));
  dialog->PasswordEdit()->setText(QString::fromUtf8(MembersForum::kPassword));
  bool working = false;
  QElapsedTimer sinceCancel;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (working || server_.Requests().empty()) return;
    working = true;
    EXPECT_EQ(dialog->MessageLabel()->text(), QStringLiteral("正在登录…"));
    EXPECT_FALSE(dialog->LoginButton()->isEnabled());
    EXPECT_TRUE(dialog->CancelButton()->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    sinceCancel.start();
    ClickThroughWindow(dialog->CancelButton());
  });
  poll.start();
  ClickThroughWindow(dialog->LoginButton());  // returns once the login has ended
  poll.stop();
  ASSERT_TRUE(working);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }));
  EXPECT_TRUE(server_.WaitIdle(std::chrono::seconds(10)));  // far within its 20 s time-out
  EXPECT_LT(sinceCancel.elapsed(), 10000);
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(context_.projects.At(0)->cookie, "");
  EXPECT_EQ(context_.editorCookie.cookie, "");
  EXPECT_EQ(Status(), Gbk(" ") + LoginCancelledMessage());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace qw
