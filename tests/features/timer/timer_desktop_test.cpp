// A run of the timer as the desktop sees it: the notification service on a private session bus and
// the menu-bar channel's calls.
#include "timer_fixture.h"

#include "core/services/desktop_notifications.h"
#include "support/fake_notification_service.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

constexpr qint64 t0 = 1'767'225'600;  // the virtual clock's start

class TimerDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start()) << "no session bus (run under dbus-run-session)";
    setLocalNotifications(std::make_shared<DesktopNotifications>());
    runSync(initNotifications());
    device->attachPublisher();
  }
  // The service's calls as "Notify <replaces> <summary>: <body>" and "Close".
  QStringList serviceCalls() const {
    QStringList out;
    for (const auto& c : service.calls) {
      out << (c.method == QLatin1String("Notify")
                  ? QStringLiteral("Notify %1 %2: %3").arg(c.replacesId).arg(c.summary, c.body)
                  : QStringLiteral("Close %1").arg(c.id));
    }
    return out;
  }
  bool settle(std::size_t calls) {
    const bool ok = waitUntil([&] { return service.calls.size() >= calls; });
    QCoreApplication::processEvents();
    return ok;
  }
  QStringList menuCalls() const { return log.calls.filter(QStringLiteral("menu ")); }

  VirtualTime time;
  LogCapture logs;
  TempStore temp;
  CallLog log;
  FakeNotificationService service;
  std::unique_ptr<TimerDevice> device = std::make_unique<TimerDevice>(log, temp.store);
};

TEST_F(TimerDesktopTest, ARunStartedStoppedAndCompleted) {
  device->timer().setMode();
  device->timer().start();
  ASSERT_TRUE(settle(1));
  EXPECT_EQ(menuCalls(), QStringList{QStringLiteral("menu startTimer 1 @%1").arg(t0)});

  // Not refreshed every second; the stop closes it.
  time.advance(std::chrono::seconds(61));
  runSync(device->timer().stop());
  ASSERT_TRUE(settle(2));
  const uint first = service.calls[0].id;
  EXPECT_EQ(serviceCalls(), (QStringList{QStringLiteral("Notify 0 Focusing: 00:00"), QStringLiteral("Close %1").arg(first)}));
  EXPECT_EQ(menuCalls().last(), QStringLiteral("menu stopTimer"));

  // A count-up run that reaches its cap completes with a new notification.
  device->timer().setMode();
  device->timer().start();
  ASSERT_TRUE(settle(3));
  time.advance(std::chrono::seconds(kChronoCapSeconds));
  ASSERT_TRUE(settle(5));
  const QStringList calls = serviceCalls();
  EXPECT_EQ(calls[2], QStringLiteral("Notify 0 Focusing: 00:00"));
  EXPECT_EQ(calls[3], QStringLiteral("Close %1").arg(service.calls[2].id));
  EXPECT_EQ(calls[4].toStdString(), "Notify 0 Session complete: Great work! You focused for 11h 59min.");
  EXPECT_EQ(menuCalls(), (QStringList{QStringLiteral("menu startTimer 1 @%1").arg(t0), QStringLiteral("menu stopTimer"),
                                      QStringLiteral("menu startTimer 1 @%1").arg(t0 + 61),
                                      QStringLiteral("menu stopTimer")}));
  EXPECT_EQ(service.visible().size(), 1);
  EXPECT_FALSE(logs.contains("[notifications]"));
}

}  // namespace
}  // namespace pm::test
