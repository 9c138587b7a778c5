// The notification functions against a notification service on a private session bus.
#include "core/services/desktop_notifications.h"
#include "core/services/notification_service.h"
#include "support/fake_notification_service.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start()) << "no session bus (run under dbus-run-session)";
    desktop = std::make_shared<DesktopNotifications>();
    setLocalNotifications(desktop);
    runSync(initNotifications());
  }
  void TearDown() override { setLocalNotifications(nullptr); }

  // Runs a notification call and waits until the service has seen `count` calls in all.
  void run(Task<> task, std::size_t count) {
    startDetached(std::move(task));
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() >= count; })) << service.calls.size();
    QCoreApplication::processEvents();
  }
  const FakeNotificationService::Call& last() { return service.calls.back(); }

  LogCapture logs;
  FakeNotificationService service;
  std::shared_ptr<DesktopNotifications> desktop;
};

TEST_F(DesktopNotificationsTest, TheOngoingNotificationIsReplacedInPlace) {
  run(showTimerNotification(59, true, std::nullopt), 1);
  EXPECT_EQ(last().summary, QStringLiteral("Focusing"));
  EXPECT_EQ(last().body, QStringLiteral("00:59"));
  EXPECT_EQ(last().replacesId, 0u);
  EXPECT_EQ(last().appName, QStringLiteral("Pellmoor"));
  EXPECT_EQ(last().hints.value(QStringLiteral("category")).toString(), QStringLiteral("x-larchwell.timer"));
  EXPECT_EQ(last().hints.value(QStringLiteral("urgency")).toInt(), 0);
  EXPECT_TRUE(last().hints.value(QStringLiteral("suppress-sound")).toBool());
  EXPECT_EQ(last().timeout, 0);
  const uint id = last().id;

  run(showTimerNotification(3600, true, std::nullopt), 2);
  EXPECT_EQ(last().body, QStringLiteral("1h 00m 00s"));
  EXPECT_EQ(last().replacesId, id);

  // The topic after the separator, escaped for the service's markup.
  run(showTimerNotification(3909, true, QStringLiteral("Maths & <Physics>")), 3);
  EXPECT_EQ(last().body, QStringLiteral("1h 05m 09s  |  Maths &amp; &lt;Physics&gt;"));
  EXPECT_EQ(last().replacesId, id);
  EXPECT_EQ(service.visible(), QStringList{QString::number(id) + QStringLiteral(" Focusing: 1h 05m 09s  |  Maths &amp; &lt;Physics&gt;")});
  EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesktopNotificationsTest, ADisabledOngoingNotificationCancels) {
  run(showTimerNotification(0, true, QStringLiteral("Maths")), 1);
  const uint id = last().id;
  run(showTimerNotification(12, false, std::nullopt), 2);
  EXPECT_EQ(last().method, QStringLiteral("CloseNotification"));
  EXPECT_EQ(last().id, id);
  EXPECT_TRUE(service.visible().isEmpty());

  // The next run posts a new one; a cancel with nothing shown sends nothing.
  run(showTimerNotification(0, true, std::nullopt), 3);
  EXPECT_EQ(last().replacesId, 0u);
  run(cancelTimerNotification(), 4);
  run(cancelTimerNotification(), 4);
  QCoreApplication::processEvents();
  EXPECT_EQ(service.calls.size(), 4u);
}

TEST_F(DesktopNotificationsTest, CompletionsAreNewNotificationsEachTime) {
  run(showSessionComplete(3600, true), 1);
  EXPECT_EQ(last().summary, QStringLiteral("Session complete"));
  EXPECT_EQ(last().body, QStringLiteral("Great work! You focused for 1h 0min."));
  EXPECT_EQ(last().replacesId, 0u);
  EXPECT_EQ(last().hints.value(QStringLiteral("category")).toString(), QStringLiteral("x-larchwell.main"));
  EXPECT_EQ(last().hints.value(QStringLiteral("urgency")).toInt(), 1);
  EXPECT_EQ(last().timeout, -1);
  run(showSessionComplete(59, true), 2);
  EXPECT_EQ(last().body, QStringLiteral("Great work! You focused for 0min."));
  EXPECT_EQ(last().replacesId, 0u);
  EXPECT_EQ(service.visible().size(), 2);  // both stay

  run(showSessionComplete(600, false), 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(service.calls.size(), 2u);
}

TEST_F(DesktopNotificationsTest, ACancelDoesNotOvertakeThePostItEnds) {
  startDetached(showTimerNotification(5, true, std::nullopt));
  startDetached(cancelTimerNotification());
  ASSERT_TRUE(waitUntil([&] { return service.calls.size() >= 2; }));
  EXPECT_EQ(service.calls[0].method, QStringLiteral("Notify"));
  EXPECT_EQ(service.calls[1].method, QStringLiteral("CloseNotification"));
  EXPECT_TRUE(service.visible().isEmpty());
}

TEST(DesktopNotificationsMissing, WithoutAServiceOneLogLineAndNothingElse) {
  LogCapture logs;
  setLocalNotifications(std::make_shared<DesktopNotifications>());
  runSync(initNotifications());
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("[notifications] no notification service: ")))
      << logs.lines()[0].toStdString();
  runSync(showTimerNotification(10, true, std::nullopt));
  runSync(showSessionComplete(600, true));
  runSync(cancelTimerNotification());
  EXPECT_EQ(logs.lines().size(), 1);
  setLocalNotifications(nullptr);
}

TEST(DesktopNotificationsMissing, WithoutASessionBusOneLogLine) {
  LogCapture logs;
  setLocalNotifications(std::make_shared<DesktopNotifications>(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("pm-no-bus"))));
  runSync(initNotifications());
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("[notifications] no session bus")));
  runSync(showTimerNotification(10, true, std::nullopt));
  EXPECT_EQ(logs.lines().size(), 1);
  setLocalNotifications(nullptr);
}

}  // namespace
}  // namespace pm::test
