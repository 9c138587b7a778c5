#include "fake_notification_service.h"

namespace pm::test {

namespace {
const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

FakeNotificationService::FakeNotificationService()
    : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("pm-fake-notifications"))) {}

FakeNotificationService::~FakeNotificationService() {
  stop();
  QDBusConnection::disconnectFromBus(QStringLiteral("pm-fake-notifications"));
}

bool FakeNotificationService::start() {
  if (!_bus.isConnected()) return false;
  if (!_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) return false;
  _started = _bus.registerService(kName);
  return _started;
}

void FakeNotificationService::stop() {
  if (!_started) return;
  _bus.unregisterService(kName);
  _bus.unregisterObject(kPath);
  _started = false;
}

QStringList FakeNotificationService::visible() const {
  QStringList out;
  for (const auto& [id, text] : _visible) out << QString::number(id) + QLatin1Char(' ') + text;
  return out;
}

QStringList FakeNotificationService::GetCapabilities() {
  return {QStringLiteral("body"), QStringLiteral("body-markup")};
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
  vendor = QStringLiteral("pellmoor-tests");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("fake");
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                     const QString& body, const QStringList&, const QVariantMap& hints, int timeout) {
  const uint id = replacesId != 0 && _visible.count(replacesId) ? replacesId : _next++;
  _visible[id] = summary + QStringLiteral(": ") + body;
  calls.push_back({QStringLiteral("Notify"), id, replacesId, appName, summary, body, hints, timeout});
  return id;
}

void FakeNotificationService::CloseNotification(uint id) {
  _visible.erase(id);
  calls.push_back({QStringLiteral("CloseNotification"), id, 0, {}, {}, {}, {}, 0});
}

}  // namespace pm::test
