#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace pm {

// Addresses handed to the app from outside: the host's own command line and the arguments of a second
// start. Only pellmoor:, http: and https: addresses pass; the app checks their content itself.
// Links that arrive while nobody listens to linkReceived wait until takePending().
class AppLinks : public QObject {
  Q_OBJECT

 public:
  static AppLinks& instance();

  // Each argument that parses as an address with an accepted scheme is received; the rest is ignored.
  void receiveArguments(const QStringList& arguments);
  // False when the address is not accepted.
  bool receive(const QUrl& link);

  // The links that arrived while nobody listened, oldest first; the queue is emptied.
  QList<QUrl> takePending();
  int pendingCount() const { return static_cast<int>(_pending.size()); }
  // The links waiting, without taking them.
  const QList<QUrl>& pending() const { return _pending; }

  static bool isAccepted(const QUrl& link);

 Q_SIGNALS:
  void linkReceived(const QUrl& link);

 private:
  QList<QUrl> _pending;
};

}  // namespace pm
