#pragma once

#include "core/async/task.h"

#include <QString>

#include <memory>
#include <optional>

namespace pm {

// The two kinds of notification, with their channel, importance and presentation.
enum class NotificationKind {
  ongoingTimer,     // channel "larchwell_timer" ("Timer"), low importance, silent
  sessionComplete,  // channel "larchwell_main" ("Larchwell"), high importance
};

struct NotificationRequest {
  int id = 0;
  QString title;
  QString body;
  NotificationKind kind = NotificationKind::ongoingTimer;
  bool operator==(const NotificationRequest&) const = default;
};

// The platform's local notifications. The default one shows nothing; the desktop one is installed at
// start-up, tests install fakes.
class LocalNotifications {
 public:
  virtual ~LocalNotifications() = default;
  virtual Task<> initialize() { co_return; }
  virtual Task<> show(NotificationRequest request) {
    Q_UNUSED(request);
    co_return;
  }
  virtual Task<> cancel(int id) {
    Q_UNUSED(id);
    co_return;
  }
};

LocalNotifications& localNotifications();
void setLocalNotifications(std::shared_ptr<LocalNotifications> notifications);  // nullptr: the silent one

inline constexpr int kTimerNotificationId = 9001;

// Every notification failure is logged "[notifications] " + error and swallowed.
Task<> initNotifications();
// Posts or replaces the ongoing notification when enabled; otherwise cancels it.
Task<> showTimerNotification(int elapsedSeconds, bool enabled, std::optional<QString> topicName);
Task<> cancelTimerNotification();
// Posts a completion notification, each with a new id, when enabled.
Task<> showSessionComplete(int durationSeconds, bool enabled);

// "25:07" below an hour, "1h 05m 09s" from one.
QString _formatElapsed(int seconds);
// "25min" below an hour, "1h 5min" from one.
QString formatSessionDuration(int seconds);

}  // namespace pm
