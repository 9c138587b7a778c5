#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace pm::test {

// A small org.freedesktop.Notifications on its own connection to the session bus (a private bus
// under dbus-run-session). It answers as a desktop would and keeps every call.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString method;  // "Notify" or "CloseNotification"
    uint id = 0;     // the id answered (Notify) or asked to close
    uint replacesId = 0;
    QString appName;
    QString summary;
    QString body;
    QVariantMap hints;
    int timeout = 0;
  };

  FakeNotificationService();
  ~FakeNotificationService() override;
  // Takes the service name; false when there is no session bus or the name is taken.
  bool start();
  void stop();

  std::vector<Call> calls;
  QStringList visible() const;  // "id summary: body" of the notifications on screen

 public Q_SLOTS:
  QStringList GetCapabilities();
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
  void CloseNotification(uint id);

 private:
  QDBusConnection _bus;
  bool _started = false;
  uint _next = 1;
  std::map<uint, QString> _visible;
};

}  // namespace pm::test
