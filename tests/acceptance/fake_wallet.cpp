#include "fake_wallet.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutexLocker>
#include <QThread>

namespace pm::test {

namespace {
const QString kService = QStringLiteral("org.kde.kwalletd5");
const QString kPath = QStringLiteral("/modules/kwalletd5");
const QString kConnection = QStringLiteral("pellmoor-fake-wallet");
}  // namespace

// Answers every call of the KWallet interface that QtKeychain makes, from the message itself.
class FakeWallet::Service : public QDBusVirtualObject {
 public:
  explicit Service(std::shared_ptr<State> state) : _state(std::move(state)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QVariantList a = message.arguments();
    auto arg = [&a](int i) { return i < a.size() ? a.at(i) : QVariant(); };
    // (handle, folder, key, ...): the entry's name.
    auto entry = [&] { return arg(1).toString() + QLatin1Char('/') + arg(2).toString(); };
    QVariant answer;
    {
      QMutexLocker lock(&_state->mutex);
      if (member == QLatin1String("networkWallet") || member == QLatin1String("localWallet")) {
        answer = QStringLiteral("kdewallet");
      } else if (member == QLatin1String("open")) {
        answer = 1;
      } else if (member == QLatin1String("isEnabled") || member == QLatin1String("isOpen")) {
        answer = true;
      } else if (member == QLatin1String("close")) {
        answer = 0;
      } else if (member == QLatin1String("hasFolder") || member == QLatin1String("createFolder")) {
        answer = true;
      } else if (member == QLatin1String("hasEntry")) {
        answer = _state->entries.contains(entry());
      } else if (member == QLatin1String("entryType")) {
        answer = _state->kinds.value(entry(), 0);
      } else if (member == QLatin1String("readPassword")) {
        answer = QString::fromUtf8(_state->entries.value(entry()));
      } else if (member == QLatin1String("readEntry")) {
        answer = _state->entries.value(entry());
      } else if (member == QLatin1String("writePassword")) {
        _state->entries.insert(entry(), arg(3).toString().toUtf8());
        _state->kinds.insert(entry(), 1);
        answer = 0;
      } else if (member == QLatin1String("writeEntry")) {
        _state->entries.insert(entry(), arg(3).toByteArray());
        _state->kinds.insert(entry(), 2);
        answer = 0;
      } else if (member == QLatin1String("removeEntry")) {
        _state->entries.remove(entry());
        _state->kinds.remove(entry());
        answer = 0;
      } else {
        _state->unknown << member;
      }
    }
    if (!answer.isValid()) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
      return true;
    }
    connection.send(message.createReply(answer));
    return true;
  }

 private:
  std::shared_ptr<State> _state;
};

FakeWallet::FakeWallet() : _state(std::make_shared<State>()) {}

FakeWallet::~FakeWallet() {
  if (_thread) {
    QMetaObject::invokeMethod(
        _service, [] { QDBusConnection::disconnectFromBus(kConnection); }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _thread;
  }
  delete _service;
}

bool FakeWallet::start() {
  _thread = new QThread;
  _thread->setObjectName(QStringLiteral("fake-wallet"));
  _thread->start();
  _service = new Service(_state);
  _service->moveToThread(_thread);
  bool ok = false;
  // The connection is made on the wallet's thread, so its calls are answered there.
  QMetaObject::invokeMethod(
      _service,
      [this, &ok] {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
        ok = bus.isConnected() && bus.registerVirtualObject(kPath, _service) && bus.registerService(kService);
      },
      Qt::BlockingQueuedConnection);
  return ok;
}

std::optional<QString> FakeWallet::value(const QString& folder, const QString& key) const {
  QMutexLocker lock(&_state->mutex);
  const QString name = folder + QLatin1Char('/') + key;
  if (!_state->entries.contains(name)) return std::nullopt;
  return QString::fromUtf8(_state->entries.value(name));
}

void FakeWallet::clear() {
  QMutexLocker lock(&_state->mutex);
  _state->entries.clear();
  _state->kinds.clear();
}

QStringList FakeWallet::unknownCalls() const {
  QMutexLocker lock(&_state->mutex);
  return _state->unknown;
}

}  // namespace pm::test
