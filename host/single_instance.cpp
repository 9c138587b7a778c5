#include "single_instance.h"

#include <QCoroLocalSocket>
#include <QCoroSignal>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace pm::host {

namespace {

// A message is a 32-bit length and a QDataStream of the argument list; the host answers one byte.
constexpr quint32 kMaxMessage = 1 << 20;
constexpr char kAck = '\x01';
constexpr Millis kRetryInterval{100};
constexpr std::chrono::milliseconds kConnectTimeout{1000};
constexpr std::chrono::milliseconds kAnswerTimeout{3000};

QByteArray encode(const QStringList& arguments) {
  QByteArray body;
  QDataStream out(&body, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << arguments;
  QByteArray message;
  QDataStream frame(&message, QIODevice::WriteOnly);
  frame << static_cast<quint32>(body.size());
  message.append(body);
  return message;
}

// A socket bound in a folder that only its owner (this user) can enter is private from the start; the
// runtime folder is one. Elsewhere Qt makes the socket in a private folder of its own and moves it into
// place, at the cost of a temporary folder with a random name. -1 when the folder is not such a one.
int listenInPrivateFolder(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  struct stat info {};
  if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  if (name.size() >= qsizetype(sizeof(address.sun_path))) return -1;
  std::memcpy(address.sun_path, name.constData(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  if (::chmod(name.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    ::unlink(name.constData());
    return -1;
  }
  return fd;
}

}  // namespace

SingleInstance::SingleInstance(QString basePath, Clock& clock, QObject* parent)
    : QObject(parent), _basePath(std::move(basePath)), _clock(clock) {}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock, so whoever gets the lock next finds no live socket.
  if (_server) _server->close();
  if (_lockFd >= 0) ::close(_lockFd);
}

QString SingleInstance::defaultBasePath() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || !QDir(dir).exists()) dir = QDir::tempPath();
  return dir + QStringLiteral("/pellmoor-") + QString::number(::getuid());
}

QString SingleInstance::lockPath() const { return _basePath + QStringLiteral(".lock"); }
QString SingleInstance::socketPath() const { return _basePath + QStringLiteral(".socket"); }

SingleInstance::LockResult SingleInstance::tryLock() {
  if (_lockFd >= 0) return LockResult::Acquired;
  const QByteArray path = QFile::encodeName(lockPath());
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Unavailable;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? LockResult::Held : LockResult::Unavailable;
  }
  _lockFd = fd;
  return LockResult::Acquired;
}

bool SingleInstance::listen() {
  // Holding the lock means no host listens: a socket file still there is left over from a crash.
  QLocalServer::removeServer(socketPath());
  _server = new QLocalServer(this);
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  const int fd = listenInPrivateFolder(socketPath());
  if (fd >= 0 ? !_server->listen(fd) : !_server->listen(socketPath())) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(QFile::encodeName(socketPath()).constData());
    }
    delete _server;
    _server = nullptr;
    return false;
  }
  connect(_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    readFrom(socket);
  }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
  if (socket->property("pm_done").toBool() || socket->bytesAvailable() < 4) return;
  quint32 size = 0;
  {
    QDataStream in(socket->peek(4));
    in >> size;
  }
  if (size > kMaxMessage) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < 4 + static_cast<qint64>(size)) return;
  socket->skip(4);
  QStringList arguments;
  QDataStream in(socket->read(size));
  in.setVersion(QDataStream::Qt_6_4);
  in >> arguments;
  socket->setProperty("pm_done", true);
  if (in.status() != QDataStream::Ok) {
    socket->abort();
    return;
  }
  socket->write(&kAck, 1);
  socket->flush();
  socket->disconnectFromServer();
  Q_EMIT argumentsReceived(arguments);
}

Task<SingleInstance::Delivery> SingleInstance::deliver(QStringList arguments) {
  QLocalSocket socket;
  // A local connect is refused at once when nobody listens; it only waits when the backlog is full.
  socket.connectToServer(socketPath());
  while (socket.state() == QLocalSocket::ConnectingState) {
    if (!co_await qCoro(&socket, &QLocalSocket::stateChanged, kConnectTimeout)) break;
  }
  if (socket.state() != QLocalSocket::ConnectedState) co_return Delivery::NoServer;
  socket.write(encode(arguments));
  // The answer byte says the host has the arguments; without it they may or may not have arrived.
  while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() < 1) {
    if (!co_await qCoro(socket).waitForReadyRead(kAnswerTimeout)) break;
  }
  if (socket.bytesAvailable() >= 1 && socket.read(1).at(0) == kAck) co_return Delivery::Delivered;
  co_return Delivery::NoAnswer;
}

Task<SingleInstance::Outcome> SingleInstance::start(QStringList arguments, Millis wait) {
  const qint64 deadline = _clock.nowMs() + wait.count();
  for (;;) {
    switch (tryLock()) {
      case LockResult::Acquired:
        co_return listen() ? Outcome::Primary : Outcome::Standalone;
      case LockResult::Unavailable:
        co_return Outcome::Standalone;
      case LockResult::Held:
        break;
    }
    switch (co_await deliver(arguments)) {
      case Delivery::Delivered:
        co_return Outcome::HandedOver;
      case Delivery::NoAnswer:
        co_return Outcome::Failed;  // trying again could deliver twice
      case Delivery::NoServer:
        break;  // the host is still starting, or has just quit and freed the lock
    }
    if (_clock.nowMs() >= deadline) co_return Outcome::Failed;
    co_await _clock.delay(kRetryInterval);
  }
}

}  // namespace pm::host
