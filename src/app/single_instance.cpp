#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

namespace qw {
namespace {

// What a later copy sends, and what the running one answers once its window is in front.
constexpr char kForwardRequest[] = "forward\n";
constexpr char kForwardDone[] = "ok\n";

}  // namespace

QString InstanceServerName(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  if (ec) canonical = std::filesystem::absolute(folder, ec).lexically_normal();
  if (!canonical.has_filename() && canonical.has_relative_path())
    canonical = canonical.parent_path();  // "a/" as "a"
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QString::fromStdU16String(canonical.u16string()).toUtf8());
  // The home folder stands for the user: two users' copies of one shared folder do not meet.
  hash.addData(QByteArrayLiteral("\n"));
  hash.addData(QDir::homePath().toUtf8());
  return QStringLiteral("quillwatch-") + QString::fromLatin1(hash.result().toHex().left(24));
}

bool AskRunningCopyForward(const std::filesystem::path& folder, int timeoutMs) {
  QLocalSocket socket;
  QEventLoop loop;
  bool answered = false, ended = false;
  QByteArray reply;
  QObject::connect(&socket, &QLocalSocket::connected, [&] { socket.write(kForwardRequest); });
  QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
    reply += socket.readAll();
    answered = reply.contains(kForwardDone);
    if (answered) loop.quit();
  });
  const auto end = [&] {
    reply += socket.readAll();  // an answer that came with the end
    answered = reply.contains(kForwardDone);
    ended = true;
    loop.quit();
  };
  QObject::connect(&socket, &QLocalSocket::errorOccurred, end);
  QObject::connect(&socket, &QLocalSocket::disconnected, end);
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, end);
  timeout.start(timeoutMs);
  socket.connectToServer(InstanceServerName(folder));
  // A missing server is often said at once, before there is a loop to end.
  if (!answered && !ended) loop.exec();
  // The socket outlives what its handlers use, and its end emits once more as it goes.
  QObject::disconnect(&socket, nullptr, nullptr, nullptr);
  return answered;
}

InstanceServer::InstanceServer(const std::filesystem::path& folder, std::function<void()> forward)
    : server_(new QLocalServer(this)), forward_(std::move(forward)) {
  const QString name = InstanceServerName(folder);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // Only reached when no copy answered: what is there is a crashed copy's leftover.
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::Accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listening() const { return server_->isListening(); }

void InstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->isOpen() || !socket->canReadLine()) return;
      const QByteArray request = socket->readLine();
      // One request per connection: what may still come is not read.
      disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
      if (request == kForwardRequest) {
        if (forward_) forward_();
        socket->write(kForwardDone);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

void BringToFront(QWidget& window) {
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace qw
