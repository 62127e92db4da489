// Telling the user of new posts while the window is not in front: the unread count in the
// window's title and the tray icon's tooltip, one balloon per round that found something,
// and the taskbar's hint. The count comes from the post store, so it follows reading, marking
// read and a restart alike.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "handlers/app_context.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace qw {

class MainWindow;

// The desktop's notification area, or a stand-in for tests.
class Tray : public QObject {
  Q_OBJECT

 public:
  virtual bool Available() const = 0;
  virtual void Show(QMenu* menu) = 0;
  virtual void SetToolTip(const QString& tip) = 0;
  virtual void ShowMessage(const QString& title, const QString& message) = 0;
  // The icon with a warning mark while some project is failing, the plain one otherwise.
  virtual void SetWarning(bool warning) = 0;

 signals:
  void Clicked();
  void MessageClicked();
};

// QSystemTrayIcon, when the desktop has a tray.
std::unique_ptr<Tray> SystemTray();

class Notifier : public QObject, public PostStore::Listener {
  Q_OBJECT

 public:
  // Takes the window's title as it is now as the one the count goes in front of. alert is
  // the taskbar's hint (QApplication::alert on the window unless a test replaces it).
  Notifier(MainWindow& window, AppContext& app, std::unique_ptr<Tray> tray,
           std::function<void()> alert = {});
  ~Notifier() override;

  // A round ran to its end with these posts found, newest first. The tooltip then says how
  // many projects' last checks failed.
  void RoundEnded(const std::vector<Post>& found);

  // The projects whose last check failed, as the tooltip last said: what the tray's icon may
  // show too.
  int FailingProjects() const { return failing_; }

  // Asked when the window is closed: true when it went to the tray instead, as the user chose
  // (never while the tray's 退出 is quitting, nor without a tray). The first time ever, a
  // balloon says where it went.
  bool HideInsteadOfClosing();

  // The tray menu's items that tests click.
  enum class MenuItem { Show, RunPause, MarkAllRead, CloseToTray, StartAtLogin, Quit };
  QAction* MenuAction(MenuItem item) const;

  // The balloon's text for these posts: site and title of up to five, then how many in all.
  static QString BalloonText(const std::vector<Post>& found);

  void PostsAdded(const PostStore& store, int count) override;
  void PostsTrimmed(const PostStore& store) override;
  void PostsReplaced(const PostStore& store) override;
  void PostChanged(const PostStore& store, int row) override;
  void PostUpdated(const PostStore& store, const Post& post) override;

 private:
  void ShowCount();
  void BringWindowForward();
  // A click on the balloon: the window at the post it named, or at 最新更新 for several.
  void OpenBalloon();
  void Quit();
  void SetCloseToTray(bool on);
  void SetStartAtLogin(bool on);

  MainWindow& window_;
  AppContext& app_;
  std::unique_ptr<Tray> tray_;
  std::function<void()> alert_;
  Text title_;
  QMenu* menu_ = nullptr;
  int failing_ = 0;

  std::vector<QAction*> actions_;  // in MenuItem's order; empty without a tray
  // The post the last balloon named when it named one: its project and address.
  std::optional<std::pair<Text, Text>> balloonPost_;
  bool quitting_ = false;
};

}  // namespace qw
