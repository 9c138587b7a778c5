#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace pm::host {

// One host per user. The first start holds an exclusive lock file for its whole life and listens on a
// local socket beside it; a later start finds the lock taken and hands its arguments over the socket.
// The lock, not the socket, decides who is first, so two starts at once never both listen, and a socket
// file left by a crashed host is removed by the next one that gets the lock.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    Primary,     // this process is the host; argumentsReceived carries later starts' arguments
    HandedOver,  // a running host took the arguments; this process should exit
    Standalone,  // no lock could be made (no writable runtime folder): run without hand-over
    Failed,      // a host holds the lock but did not take the arguments in time
  };

  // basePath + ".lock" and basePath + ".socket" are the lock and the socket.
  explicit SingleInstance(QString basePath, Clock& clock = appClock(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // $XDG_RUNTIME_DIR/pellmoor-<uid> (the temporary folder when there is no runtime folder).
  static QString defaultBasePath();

  // Becomes the host or hands the arguments to the one running. While the host that holds the lock is
  // not yet listening, keeps trying for up to `wait`.
  Task<Outcome> start(QStringList arguments, Millis wait = Millis(5000));

  QString lockPath() const;
  QString socketPath() const;

 Q_SIGNALS:
  void argumentsReceived(const QStringList& arguments);

 private:
  enum class LockResult { Acquired, Held, Unavailable };
  enum class Delivery { Delivered, NoServer, NoAnswer };

  LockResult tryLock();
  bool listen();
  void accept();
  void readFrom(QLocalSocket* socket);
  Task<Delivery> deliver(QStringList arguments);

  QString _basePath;
  Clock& _clock;
  int _lockFd = -1;
  QLocalServer* _server = nullptr;
};

}  // namespace pm::host
