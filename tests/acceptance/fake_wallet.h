#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThread;

namespace pm::test {

// The desktop's keyring for the acceptance run: a small KWallet service (org.kde.kwalletd5) on the
// session bus, as QtKeychain finds it when the Secret Service library is not installed. It lives on a
// thread of its own, so QtKeychain's blocking probe from the main thread gets its answer. Entries stay
// while the object lives, so an app closed and started again finds its sign-in, as with a real keyring.
class FakeWallet {
 public:
  FakeWallet();
  ~FakeWallet();
  // Takes the service name; false when there is no session bus or the name is taken.
  bool start();

  // The stored value of folder/key (QtKeychain uses its service name as the folder).
  std::optional<QString> value(const QString& folder, const QString& key) const;
  void clear();
  // Methods called that the stand-in does not know ("" when none).
  QStringList unknownCalls() const;

  struct State {
    mutable QMutex mutex;
    QMap<QString, QByteArray> entries;  // "folder/key" -> value
    QMap<QString, int> kinds;           // 1 password, 2 binary
    QStringList unknown;
  };

 private:
  std::shared_ptr<State> _state;
  QThread* _thread = nullptr;
  class Service;
  Service* _service = nullptr;
};

}  // namespace pm::test
