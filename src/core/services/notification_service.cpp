#include "core/services/notification_service.h"

#include "core/utils/error.h"
#include "core/utils/log.h"

#include <algorithm>

namespace pm {

namespace {
std::shared_ptr<LocalNotifications>& current() {
  static std::shared_ptr<LocalNotifications> notifications = std::make_shared<LocalNotifications>();
  return notifications;
}

int gNextCompletionId = 1;

int nextCompletionId() {
  if (gNextCompletionId == kTimerNotificationId) ++gNextCompletionId;
  const int id = gNextCompletionId;
  gNextCompletionId = gNextCompletionId >= 0x7fffffff ? 1 : gNextCompletionId + 1;
  return id;
}

// What every notification call does with a failure: one log line, and the caller goes on.
void logFailure() { logLine(QStringLiteral("[notifications] ") + describeException(std::current_exception())); }

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}  // namespace

LocalNotifications& localNotifications() { return *current(); }

void setLocalNotifications(std::shared_ptr<LocalNotifications> notifications) {
  current() = notifications ? std::move(notifications) : std::make_shared<LocalNotifications>();
}

QString _formatElapsed(int seconds) {
  seconds = std::max(0, seconds);  // never "00:-1"
  const int h = seconds / 3600;
  const int m = (seconds % 3600) / 60;
  const int s = seconds % 60;
  if (h < 1) return two(m) + QLatin1Char(':') + two(s);
  return QString::number(h) + QStringLiteral("h ") + two(m) + QStringLiteral("m ") + two(s) + QLatin1Char('s');
}

QString formatSessionDuration(int seconds) {
  seconds = std::max(0, seconds);
  const int h = seconds / 3600;
  const int m = (seconds % 3600) / 60;
  if (h < 1) return QString::number(m) + QStringLiteral("min");
  return QString::number(h) + QStringLiteral("h ") + QString::number(m) + QStringLiteral("min");
}

Task<> initNotifications() {
  auto target = current();
  try {
    co_await target->initialize();
  } catch (...) {
    logFailure();
  }
}

Task<> showTimerNotification(int elapsedSeconds, bool enabled, std::optional<QString> topicName) {
  if (!enabled) {
    co_await cancelTimerNotification();
    co_return;
  }
  QString body = _formatElapsed(elapsedSeconds);
  if (topicName) body += QStringLiteral("  |  ") + *topicName;
  auto target = current();
  NotificationRequest request{kTimerNotificationId, QStringLiteral("Focusing"), body, NotificationKind::ongoingTimer};
  try {
    co_await target->show(request);
  } catch (...) {
    logFailure();
  }
}

Task<> cancelTimerNotification() {
  auto target = current();
  try {
    co_await target->cancel(kTimerNotificationId);
  } catch (...) {
    logFailure();
  }
}

Task<> showSessionComplete(int durationSeconds, bool enabled) {
  if (!enabled) co_return;
  const QString body =
      QStringLiteral("Great work! You focused for ") + formatSessionDuration(durationSeconds) + QLatin1Char('.');
  auto target = current();
  const NotificationRequest request{nextCompletionId(), QStringLiteral("Session complete"), body,
                                    NotificationKind::sessionComplete};
  try {
    co_await target->show(request);
  } catch (...) {
    logFailure();
  }
}

}  // namespace pm
