#pragma once

#include "core/services/notification_service.h"
#include "core/services/semaphore.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <map>

namespace pm {

// The desktop's notification service (org.freedesktop.Notifications on the session bus). A notification
// shown again under the same id replaces the one on screen (the service's replaces_id); cancel closes it.
// Calls go out one after another in the order they came, so a cancel never overtakes the post it ends.
class DesktopNotifications : public LocalNotifications {
 public:
  static constexpr char kService[] = "org.freedesktop.Notifications";
  static constexpr char kPath[] = "/org/freedesktop/Notifications";

  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

  // Fails when no service answers; from then on every call does nothing (the failure is logged once).
  Task<> initialize() override;
  Task<> show(NotificationRequest request) override;
  Task<> cancel(int id) override;

  // The service's hints for a kind: its category and urgency, and for the ongoing timer, silent and resident.
  static QVariantMap hintsFor(NotificationKind kind);
  // The service may read the body as markup: the text is escaped so it shows as written.
  static QString markupBody(const QString& text);

 private:
  Task<QVariantList> call(QString method, QVariantList arguments);
  uint shownId(int id) const;  // 0: not on screen

  QDBusConnection _bus;
  bool _unavailable = false;
  std::map<int, uint> _shown;  // our id -> the service's id
  Semaphore _order{1};
};

}  // namespace pm
