// POST到网站 chosen and its address typed with the mouse and the keyboard, then saved, and a
// round of the program sending what it found.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/event_table.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "handlers/run_control.h"
#include "monitor_fixture.h"
#include "store/settings_file.h"
#include "support/loopback_server.h"
#include "text/codepage.h"

namespace qw {
namespace {

using test::LoopbackServer;

class PostToSiteQt : public testing::Test {
 protected:
  void SetUp() override {
    context_.settingsPath = dir_.path() / "wzconfig.inf";
    context_.runControl = run_.get();
    BindEvents(app_.window, DefaultEventHandlers(context_));
    app_.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_.window));
  }

  // Picks POST到网站 on the 操作 tab and types the address into PostUrlEdit.
  void ChoosePostTo(const std::string& address) {
    QTabBar* tabs = app_.window.MainTabs()->tabBar();
    ClickThroughWindow(tabs, tabs->tabRect(kEditorTab).center());
    ASSERT_EQ(app_.window.MainTabs()->currentIndex(), kEditorTab);
    ClickThroughWindow(app_.window.ControlWidget(Control::PostRadio));
    ClickThroughWindow(app_.window.ControlWidget(Control::PostUrlEdit));
    for (char c : address) QTest::keyClick(app_.window.windowHandle(), c);
  }
  Text Status() { return app_.ops.StatusText(kStatusMessagePart); }

  LoopbackServer server_;  // outlives the runner, whose POST may be waiting on it
  TempDir dir_;
  AppWindow app_;
  AppContext context_{app_.ops};
  std::unique_ptr<RunControl> run_ =
      std::make_unique<RunControl>(app_.ops, context_.projects, context_.posts, context_.fetcher,
                                   MonitorTimings{.projectPauseMs = 0, .msPerSecond = 1000});
};

TEST_F(PostToSiteQt, ChoosingItAndTypingTheAddressThenSavingWritesBothKeys) {
  // Chosen with the field still empty: said at once.
  ChoosePostTo("");
  EXPECT_TRUE(app_.ops.IsTicked(Control::PostRadio));
  EXPECT_FALSE(app_.ops.IsTicked(Control::BalloonRadio));
  EXPECT_EQ(
      Status(),
      Gbk("  POST到网站：POST地址为空，请填写 http:// 或 https:// 开头的地址，新帖不会发送！"));

  const std::string address = "http://127.0.0.1:8080/in.php?a=1&b=2";
  ChoosePostTo(address);
  EXPECT_EQ(app_.ops.GetText(Control::PostUrlEdit), address);
  EXPECT_EQ(context_.projects.watch.alert, AlertMode::Post);
  EXPECT_EQ(context_.projects.watch.postAddress, address);
  ClickThroughWindow(app_.window.Button(Control::SaveConfigButton));
  EXPECT_EQ(Status(), Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：0"));
  EXPECT_EQ(ReadSetting(context_.settingsPath, Gbk("配置"), Gbk("提醒")), "2");
  EXPECT_EQ(ReadSetting(context_.settingsPath, Gbk("配置"), Gbk("POST地址")), address);
}

TEST_F(PostToSiteQt, StartedFromTheWindowARoundsNewThreadGoesToTheReceiver) {
  Project p;
  p.siteName = Gbk("论坛甲");
  p.url = server_.Url("/list");
  p.gbk = Text("1");
  p.expression = R"re(<a href="(.*?)">(.*?)</a>)re";
  p.catalog = Text("5");
  context_.projects.Append(p);
  test::CheckedBefore(context_.projects, context_.posts);
  server_.Answer("/list?inajax=1",
                 LoopbackServer::Response(Gbk("<root><a href=\"t.php?tid=8\">新帖</a></root>")));
  server_.Answer("/in", LoopbackServer::Response("ok"));
  ChoosePostTo(server_.Url("/in"));
  ClickThroughWindow(app_.window.Button(Control::RunButton));

  const Text sent = Gbk(" 已POST到网站：1 条新帖");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status().ends_with(sent); }, 10000)) << Utf8(Status());
  std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rfind("POST /in HTTP/1.1\r\n", 0), 0u);
  const std::string body = requests[1].substr(requests[1].find("\r\n\r\n") + 4);
  EXPECT_EQ(body, "[{\"site\":\"论坛甲\",\"title\":\"新帖\",\"address\":\"" +
                      server_.Url("/t.php?tid=8") + "\",\"time\":\"" +
                      context_.posts.Shown()[0].time +
                      "\",\"catalog\":\"5\",\"sort\":\"\",\"agree\":\"\"}]");
  ClickThroughWindow(app_.window.Button(Control::RunButton));  // 暂 停
  EXPECT_EQ(app_.ops.GetText(Control::RunButton), Gbk("继 续"));
}

}  // namespace
}  // namespace qw
