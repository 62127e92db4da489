// TestButton: the expression is tried on a worker while the window keeps handling events.
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "app/event_table.h"
#include "app_fixture.h"
#include "discuz/regex_presets.h"
#include "handlers/trial.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "text/codepage.h"

namespace qw {
namespace {

using test::LoopbackServer;
using namespace std::chrono_literals;

class TrialQt : public ::testing::Test {
 protected:
  void SetUp() override {
    BindEvents(app_.window, DefaultEventHandlers(context_));
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
    app_.ops.SetCurrentTab(3);
  }

  // A real click at TestButton's centre; returns when its handler has returned, having
  // measured the longest time the window's thread went without handling a timer.
  int ClickTestButtonMeasuringTheLongestStall() {
    QWidget* button = app_.window.Button(Control::TestButton);
    QPoint centre = button->mapTo(&app_.window, button->rect().center());
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    clock.start();
    tick.start();
    QTest::mouseClick(app_.window.windowHandle(), Qt::LeftButton, {}, centre);
    qint64 now = clock.elapsed();
    return static_cast<int>(std::max(longest, now - last));
  }

  AppWindow app_;
  AppContext context_{app_.ops};
  LoopbackServer server_;
};

// A window that does the test's work on its own thread would freeze for the whole slow
// answer (3 s) and the search after it; one that keeps answering goes without its timers for
// well under a second, however busy the machine. The stall itself is measured in Release by
// round_bench.
TEST_F(TrialQt, ABigPageOrARunawayExpressionNeverFreezesTheWindow) {
  // About 2 MB: the real list page sixty times over.
  Text list = test::ReadFixture("forumdisplay_inajax_gbk.html");
  Text big;
  while (big.size() < 2 * 1024 * 1024) big += list;
  server_.Answer("/big?inajax=1", LoopbackServer::Response(big));
  server_.Answer("/as?inajax=1", LoopbackServer::Response(std::string(2 * 1024 * 1024, 'a') + "b"));
  for (const char* target : {"/big?inajax=1", "/as?inajax=1"}) server_.Delay(target, 3s);
  struct Case {
    const char* target;
    const char* expression;
    const char* title;
  } cases[] = {
      {"/big", RegexPresets()[0], "共 1200 条记录"},
      {"/big", RegexPresets()[3], "共 1200 条记录"},
      {"/as", "(a+)+$", "共 0 条记录"},
      {"/as", "(a|aa)+$", "共 0 条记录"},
  };
  for (const Case& c : cases) {
    app_.messages.clear();
    app_.ops.SetText(Control::ListUrlEdit, server_.Url(c.target));
    app_.ops.SetText(Control::RegexCombo, c.expression);
    int stall = ClickTestButtonMeasuringTheLongestStall();
    ASSERT_EQ(app_.messages.size(), 1u) << c.target;
    EXPECT_EQ(app_.messages[0].second, Gbk(c.title)) << c.expression;
    EXPECT_LT(stall, 1000) << c.expression;
  }
}

// Against a forum that does not answer, the test shows that it works (the status bar, the
// busy cursor, TestButton reading 取 消); a click on 取 消 ends it at once: the request is
// dropped (the server sees its connection closed), no second test starts, and nothing of the
// cancelled test reaches the window.
TEST_F(TrialQt, AClickOnCancelEndsATestOfASilentForumAtOnce) {
  server_.Stall("/slow?inajax=1");
  app_.ops.SetText(Control::ListUrlEdit, server_.Url("/slow"));
  app_.ops.SetText(Control::RegexCombo, "(x)");
  app_.ops.SetText(Control::PageTextView, "before");
  QWidget* button = app_.window.Button(Control::TestButton);
  bool working = false;
  QElapsedTimer sinceCancel;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (working || server_.Requests().empty()) return;
    working = true;
    EXPECT_EQ(Utf8(app_.ops.GetText(Control::TestButton)), "取 消");
    EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), TrialRunningMessage());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(server_.OpenConnections(), 1);
    sinceCancel.start();
    ClickThroughWindow(button);  // 取 消
  });
  poll.start();
  ClickThroughWindow(button);  // returns once the test has ended
  poll.stop();
  ASSERT_TRUE(working);
  // Far within the fetch's time-out of 60 s, however busy the machine.
  EXPECT_TRUE(server_.WaitIdle(10s));
  EXPECT_LT(sinceCancel.elapsed(), 10000);
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(app_.messages.empty());
  EXPECT_EQ(app_.ops.GetText(Control::PageTextView), "before");
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), TrialCancelledMessage());
  EXPECT_EQ(Utf8(app_.ops.GetText(Control::TestButton)), "测试正则");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(context_.trialRunning);
  // Nothing of it comes later either.
  QTest::qWait(100);
  EXPECT_TRUE(app_.messages.empty());
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), TrialCancelledMessage());
}

// While the result's box is open, the status bar already says how the test went.
TEST_F(TrialQt, TheStatusBarSaysTheResultWhileItsBoxIsOpen) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response("<a href=\"1\">A</a>"));
  app_.ops.SetText(Control::ListUrlEdit, server_.Url("/l"));
  app_.ops.SetText(Control::RegexCombo, "<a href=\"(.*?)\">(.*?)</a>");
  Text statusAtTheBox;
  app_.ops.SetMessageBoxHook(
      [&](const Text&, const Text&) { statusAtTheBox = app_.ops.StatusText(kStatusMessagePart); });
  ClickThroughWindow(app_.window.Button(Control::TestButton));
  EXPECT_EQ(statusAtTheBox, Gbk("测试完成！"));
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), statusAtTheBox);
}

TEST_F(TrialQt, AClickWithoutAnExpressionAsksForOneAndFetchesNothing) {
  server_.Answer("/l?inajax=1", LoopbackServer::Response("<a href=\"1\">A</a>"));
  app_.ops.SetText(Control::ListUrlEdit, server_.Url("/l"));
  app_.ops.SetText(Control::RegexCombo, "");
  ClickTestButtonMeasuringTheLongestStall();
  EXPECT_EQ(app_.ops.StatusText(kStatusMessagePart), NoExpressionMessage());
  EXPECT_TRUE(app_.messages.empty());
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace qw
