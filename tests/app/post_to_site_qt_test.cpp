// POST到网站 chosen and its address typed with the mouse and the keyboard, then saved.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include "app/event_table.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "store/settings_file.h"
#include "text/codepage.h"

namespace qw {
namespace {

// A left click through the window system at the point of the window.
void ClickAt(MainWindow& window, QPoint at) {
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}
void ClickAtCentre(MainWindow& window, QWidget* control) {
  ClickAt(window, control->mapTo(&window, control->rect().center()));
}

TEST(PostToSiteQt, ChoosingItAndTypingTheAddressThenSavingWritesBothKeys) {
  TempDir dir;
  AppWindow app;
  AppContext context(app.ops);
  context.settingsPath = dir.path() / "wzconfig.inf";
  BindEvents(app.window, DefaultEventHandlers(context));
  app.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));
  MainWindow& w = app.window;

  QTabBar* tabs = w.MainTabs()->tabBar();
  ClickAt(w, tabs->mapTo(&w, tabs->tabRect(kEditorTab).center()));
  ASSERT_EQ(w.MainTabs()->currentIndex(), kEditorTab);

  // Chosen with the field still empty: said at once.
  ClickAtCentre(w, w.ControlWidget(Control::PostRadio));
  EXPECT_TRUE(app.ops.IsTicked(Control::PostRadio));
  EXPECT_FALSE(app.ops.IsTicked(Control::BalloonRadio));
  EXPECT_EQ(
      app.ops.StatusText(kStatusMessagePart),
      Gbk("  POST到网站：POST地址为空，请填写 http:// 或 https:// 开头的地址，新帖不会发送！"));

  const std::string address = "http://127.0.0.1:8080/in.php?a=1&b=2";
  ClickAtCentre(w, w.ControlWidget(Control::PostUrlEdit));
  for (char c : address) QTest::keyClick(w.windowHandle(), c);
  EXPECT_EQ(app.ops.GetText(Control::PostUrlEdit), address);

  ClickAtCentre(w, w.Button(Control::SaveConfigButton));
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart),
            Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：0"));
  EXPECT_EQ(ReadSetting(context.settingsPath, Gbk("配置"), Gbk("提醒")), "2");
  EXPECT_EQ(ReadSetting(context.settingsPath, Gbk("配置"), Gbk("POST地址")), address);
}

}  // namespace
}  // namespace qw
