#include "app/notifier.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/widget_text.h"
#include "app/widgets.h"
#include "app/window_state.h"
#include "handlers/list_actions.h"
#include "handlers/run_control.h"
#include "lists/trouble_text.h"
#include "monitor/title_rules.h"
#include "platform/platform.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr size_t kPostsNamed = 5;

class SystemTrayIcon : public Tray {
 public:
  SystemTrayIcon() {
    plain_ = QApplication::windowIcon().isNull()
                 ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)
                 : QApplication::windowIcon();
    icon_.setIcon(plain_);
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
    icon_.showMessage(title, message, plain_);
  }
  void SetWarning(bool warning) override { icon_.setIcon(warning ? Warned() : plain_); }

 private:
  // The program's icon with a red dot and "!" in its lower right corner.
  QIcon Warned() {
    if (warned_.isNull()) {
      constexpr int kSize = 64;
      QPixmap pixmap = plain_.pixmap(kSize, kSize);
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      const QRect dot(kSize / 2, kSize / 2, kSize / 2, kSize / 2);
      painter.setPen(QPen(Qt::white, 3));
      painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
      painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
      QFont font = painter.font();
      font.setBold(true);
      font.setPixelSize(kSize / 3);
      painter.setFont(font);
      painter.drawText(dot, Qt::AlignCenter, QStringLiteral("!"));
      warned_ = QIcon(pixmap);
    }
    return warned_;
  }

  QSystemTrayIcon icon_;
  QIcon plain_, warned_;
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
    const auto add = [this](const char* caption, auto slot) {
      QAction* action = menu_->addAction(QString::fromUtf8(caption));
      connect(action, &QAction::triggered, this, slot);
      actions_.push_back(action);
      return action;
    };
    add("显示窗口(&S)", [this] { BringWindowForward(); });
    add("开始/暂停(&P)", [this] {
      if (app_.runControl) app_.runControl->OnRunButtonClicked();
    });
    add("全部标为已读", [this] { MarkAllPostsRead(app_); });
    menu_->addSeparator();
    QAction* closeToTray =
        add("关闭窗口时最小化到托盘", [this](bool checked) { SetCloseToTray(checked); });
    closeToTray->setCheckable(true);
    if (!app_.settingsPath.empty())
      closeToTray->setChecked(ReadTrayChoices(WindowStatePath(app_.settingsPath)).closeToTray);
    QAction* startAtLogin = add("登录时启动", [this](bool checked) { SetStartAtLogin(checked); });
    startAtLogin->setCheckable(true);
    startAtLogin->setChecked(platform::StartsAtLogin("quillwatch"));
    startAtLogin->setVisible(platform::kStartAtLoginSupported);
    menu_->addSeparator();
    add("退出(&X)", [this] { Quit(); });
    connect(tray_.get(), &Tray::Clicked, this, [this] { BringWindowForward(); });
    connect(tray_.get(), &Tray::MessageClicked, this, [this] { OpenBalloon(); });
    tray_->Show(menu_);
  }
  ShowCount();
}

Notifier::~Notifier() { app_.posts.RemoveListener(this); }

QString Notifier::BalloonText(const std::vector<Post>& found) {
  QStringList lines;
  for (size_t i = 0; i < found.size() && i < kPostsNamed; ++i)
    lines << (found[i].watched ? QString::fromUtf8("【关注】") : QString()) +
                 ToQString(found[i].site) + QStringLiteral("：") +
                 PageTextToQString(found[i].title);
  if (found.size() > kPostsNamed)
    lines << QString::fromUtf8("等 %1 条新帖").arg(static_cast<qulonglong>(found.size()));
  return lines.join(QLatin1Char('\n'));
}

void Notifier::RoundEnded(const std::vector<Post>& found) {
  ShowCount();
  if (found.empty()) return;
  // Which posts the balloon names is the core's word: watched ones always.
  const std::vector<Post> named = BalloonPosts(found, app_.projects.watch);
  if (!named.empty() && tray_->Available()) {
    balloonPost_.reset();
    if (named.size() == 1) balloonPost_.emplace(named[0].project, named[0].address);
    tray_->ShowMessage(ToQString(title_), BalloonText(named));
  }
  if (app_.projects.watch.alert == AlertMode::None && named.empty()) return;
  if (window_.isMinimized() || !window_.isActiveWindow()) alert_();
}

void Notifier::ShowCount() {
  const int unread = app_.posts.UnreadCount();
  const Text count = unread > 0 ? JoinTexts({"(", IntToText(unread), ") "}) : Text();
  if (app_.window.GetText(Control::MainWindow) != count + title_)
    app_.window.SetText(Control::MainWindow, count + title_);
  const int failing = FailingProjectCount(app_.projects);
  if ((failing > 0) != (failing_ > 0)) tray_->SetWarning(failing > 0);
  failing_ = failing;
  if (tray_->Available()) {
    QString tip = unread > 0 ? QString::fromUtf8("%1 条未读帖子").arg(unread)
                             : QString::fromUtf8("没有未读帖子");
    if (app_.posts.WriteFailing())
      tip += QString::fromUtf8("\n找到的帖子没能存进帖子数据库，只在本次运行中记得");
    if (failing_ > 0) tip += QString::fromUtf8("\n%1 个项目出了问题").arg(failing_);
    tray_->SetToolTip(tip);
  }
}

void Notifier::BringWindowForward() {
  BringToFront(window_);
  window_.MainTabs()->setCurrentIndex(kPostTab);
}

void Notifier::OpenBalloon() {
  BringWindowForward();
  if (!balloonPost_) return;
  const std::deque<Post>& shown = app_.posts.Shown();
  for (size_t row = 0; row < shown.size(); ++row) {
    if (shown[row].project == balloonPost_->first && shown[row].address == balloonPost_->second) {
      app_.window.SelectRow(Control::PostList, static_cast<int>(row));
      return;
    }
  }
}

bool Notifier::HideInsteadOfClosing() {
  if (quitting_ || actions_.empty() || !tray_->Available()) return false;
  if (!MenuAction(MenuItem::CloseToTray)->isChecked()) return false;
  window_.hide();
  if (app_.settingsPath.empty()) return true;
  const std::filesystem::path file = WindowStatePath(app_.settingsPath);
  TrayChoices choices = ReadTrayChoices(file);
  if (!choices.toldOfTray) {
    tray_->ShowMessage(QStringLiteral("Quillwatch"),
                       QString::fromUtf8("Quillwatch 仍在托盘中运行，双击图标打开窗口"));
    choices.toldOfTray = true;
    SaveTrayChoices(file, choices);
  }
  return true;
}

QAction* Notifier::MenuAction(MenuItem item) const {
  const auto at = static_cast<size_t>(item);
  return at < actions_.size() ? actions_[at] : nullptr;
}

void Notifier::Quit() {
  quitting_ = true;
  const bool closed = window_.close();
  quitting_ = false;
  // A hidden window's close ends no event loop by itself.
  if (closed) QCoreApplication::quit();
}

void Notifier::SetCloseToTray(bool on) {
  if (app_.settingsPath.empty()) return;
  const std::filesystem::path file = WindowStatePath(app_.settingsPath);
  TrayChoices choices = ReadTrayChoices(file);
  choices.closeToTray = on;
  SaveTrayChoices(file, choices);
}

void Notifier::SetStartAtLogin(bool on) {
  std::string error;
  const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdU16String();
  if (platform::SetStartAtLogin("quillwatch", "Quillwatch", program, on, &error)) return;
  MenuAction(MenuItem::StartAtLogin)->setChecked(platform::StartsAtLogin("quillwatch"));
  app_.window.SetStatusText(kStatusMessagePart, Gbk(std::string(" 没能设置登录时启动：") + error));
}

void Notifier::PostsAdded(const PostStore&, int) { ShowCount(); }
void Notifier::PostsTrimmed(const PostStore&) {}
void Notifier::PostsReplaced(const PostStore&) { ShowCount(); }
void Notifier::PostChanged(const PostStore&, int) { ShowCount(); }
// A post no row shows (a search's, or one marked unread) changes the count too.
void Notifier::PostUpdated(const PostStore&, const Post&) { ShowCount(); }

}  // namespace qw
