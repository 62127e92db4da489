// One window per data folder: a later start in the same folder asks the running copy to come
// forward and ends. The copies meet at a local socket (a named pipe on Windows) whose name
// comes from the folder, so copies in different folders run side by side.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>

class QLocalServer;
class QWidget;

namespace qw {

// The socket's name for the copy that keeps its files in folder; the same for every spelling
// of the folder (a relative path, "..", a link) and different for the same folder of another
// user.
QString InstanceServerName(const std::filesystem::path& folder);

// Asks the copy listening for folder to bring its window forward, and waits, at most
// timeoutMs and handling this thread's events meanwhile, for it to say it did. False when no
// copy answered.
bool AskRunningCopyForward(const std::filesystem::path& folder, int timeoutMs);

// Listens, while it lives, for later copies in folder; calls `forward` on this thread for each
// request, before it is answered. A socket left behind by a copy that crashed is taken over.
class InstanceServer : public QObject {
  Q_OBJECT

 public:
  InstanceServer(const std::filesystem::path& folder, std::function<void()> forward);
  ~InstanceServer() override;
  bool Listening() const;

 private:
  void Accept();

  QLocalServer* server_;
  std::function<void()> forward_;
};

// Shows the window (from the tray or the taskbar, keeping it maximised when it was), puts it
// above the others and gives it the keyboard.
void BringToFront(QWidget& window);

}  // namespace qw
