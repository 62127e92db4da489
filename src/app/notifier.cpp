#include "app/notifier.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/main_window.h"
#include "app/widget_text.h"
#include "app/widgets.h"
#include "handlers/run_control.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr size_t kPostsNamed = 5;

class SystemTrayIcon : public Tray {
 public:
  SystemTrayIcon() {
    icon_.setIcon(QApplication::windowIcon().isNull()
                      ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)
                      : QApplication::windowIcon());
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit Clicked();
    });
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &Tray::MessageClicked);
  }
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  void Show(QMenu* menu) override {
    icon_.setContextMenu(menu);
    icon_.show();
  }
  void SetToolTip(const QString& tip) override { icon_.setToolTip(tip); }
  void ShowMessage(const QString& title, const QString& message) override {
    icon_.showMessage(title, message, icon_.icon());
  }

 private:
  QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<Tray> SystemTray() { return std::make_unique<SystemTrayIcon>(); }

Notifier::Notifier(MainWindow& window, AppContext& app, std::unique_ptr<Tray> tray,
                   std::function<void()> alert)
    : window_(window), app_(app), tray_(std::move(tray)), alert_(std::move(alert)) {
  if (!alert_) alert_ = [this] { QApplication::alert(&window_); };
  title_ = app_.window.GetText(Control::MainWindow);
  app_.posts.AddListener(this);
  if (tray_->Available()) {
    menu_ = new QMenu(&window_);
    connect(menu_->addAction(QString::fromUtf8("显示窗口(&S)")), &QAction::triggered, this,
            [this] { BringWindowForward(); });
    connect(menu_->addAction(QString::fromUtf8("开始/暂停(&P)")), &QAction::triggered, this,
            [this] {
              if (app_.runControl) app_.runControl->OnRunButtonClicked();
            });
    menu_->addSeparator();
    connect(menu_->addAction(QString::fromUtf8("退出(&X)")), &QAction::triggered, this,
            [this] { window_.close(); });
    connect(tray_.get(), &Tray::Clicked, this, [this] { BringWindowForward(); });
    connect(tray_.get(), &Tray::MessageClicked, this, [this] { BringWindowForward(); });
    tray_->Show(menu_);
  }
  ShowCount();
}

Notifier::~Notifier() { app_.posts.RemoveListener(this); }

QString Notifier::BalloonText(const std::vector<Post>& found) {
  QStringList lines;
  for (size_t i = 0; i < found.size() && i < kPostsNamed; ++i)
    lines << ToQString(found[i].site) + QStringLiteral("：") + PageTextToQString(found[i].title);
  if (found.size() > kPostsNamed)
    lines << QString::fromUtf8("等 %1 条新帖").arg(static_cast<qulonglong>(found.size()));
  return lines.join(QLatin1Char('\n'));
}

void Notifier::RoundEnded(const std::vector<Post>& found) {
  if (found.empty()) return;
  const AlertMode mode = app_.projects.watch.alert;
  if (mode == AlertMode::None) return;
  if (mode == AlertMode::Balloon && tray_->Available())
    tray_->ShowMessage(ToQString(title_), BalloonText(found));
  if (window_.isMinimized() || !window_.isActiveWindow()) alert_();
}

void Notifier::ShowCount() {
  const int unread = app_.posts.UnreadCount();
  const Text count = unread > 0 ? JoinTexts({"(", IntToText(unread), ") "}) : Text();
  if (app_.window.GetText(Control::MainWindow) != count + title_)
    app_.window.SetText(Control::MainWindow, count + title_);
  if (tray_->Available()) {
    QString tip = unread > 0 ? QString::fromUtf8("%1 条未读帖子").arg(unread)
                             : QString::fromUtf8("没有未读帖子");
    if (app_.posts.WriteFailing())
      tip += QString::fromUtf8("\n找到的帖子没能存进帖子数据库，只在本次运行中记得");
    tray_->SetToolTip(tip);
  }
}

void Notifier::BringWindowForward() {
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
  window_.MainTabs()->setCurrentIndex(kPostTab);
}

void Notifier::PostsAdded(const PostStore&, int) { ShowCount(); }
void Notifier::PostsTrimmed(const PostStore&) {}
void Notifier::PostsReplaced(const PostStore&) { ShowCount(); }
void Notifier::PostChanged(const PostStore&, int) { ShowCount(); }
// A post no row shows (a search's, or one marked unread) changes the count too.
void Notifier::PostUpdated(const PostStore&, const Post&) { ShowCount(); }

}  // namespace qw
