// The wake from suspend as logind announces it, on a private bus standing in for the system bus.
#include "platform/app_lifecycle.h"
#include "platform/system_sleep_watcher.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

// Sends PrepareForSleep as logind does, from a connection that owns logind's name.
class FakeLogind {
 public:
  FakeLogind()
      : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"))) {}
  ~FakeLogind() { QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind")); }
  bool start() {
    return _bus.isConnected() && _bus.registerService(QString::fromLatin1(SystemSleepWatcher::kService));
  }
  void prepareForSleep(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(SystemSleepWatcher::kPath),
                                                     QString::fromLatin1(SystemSleepWatcher::kInterface),
                                                     QString::fromLatin1(SystemSleepWatcher::kSignal));
    signal << sleeping;
    _bus.send(signal);
  }

 private:
  QDBusConnection _bus;
};

TEST(SystemSleepWatcher, ReportsEachWakeAndNothingBeforeSleep) {
  FakeLogind logind;
  ASSERT_TRUE(logind.start()) << "no session bus (run under dbus-run-session)";
  SystemSleepWatcher watcher(QDBusConnection::sessionBus());
  ASSERT_TRUE(watcher.isWatching());
  int wakes = 0;
  QObject::connect(&watcher, &SystemSleepWatcher::woke, [&wakes] { ++wakes; });

  logind.prepareForSleep(true);
  logind.prepareForSleep(false);
  ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
  logind.prepareForSleep(false);
  ASSERT_TRUE(waitUntil([&] { return wakes == 2; }));
  // The bus keeps one sender's signals in order: once the wake after another sleep is in, a second
  // report of an earlier signal would have come before it.
  logind.prepareForSleep(true);
  logind.prepareForSleep(false);
  ASSERT_TRUE(waitUntil([&] { return wakes >= 3; }));
  EXPECT_EQ(wakes, 3);
}

TEST(SystemSleepWatcher, WithoutABusItWatchesNothingAndSaysNothing) {
  LogCapture logs;
  SystemSleepWatcher watcher(QDBusConnection(QStringLiteral("no-such-connection")));
  EXPECT_FALSE(watcher.isWatching());
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST(AppLifecycle, ResumedOnlyWhenTheWindowComesBackOrTheMachineWakes) {
  AppLifecycle& lifecycle = AppLifecycle::instance();
  std::vector<AppLifecycleState> seen;
  auto connection = QObject::connect(&lifecycle, &AppLifecycle::stateChanged,
                                     [&seen](AppLifecycleState s) { seen.push_back(s); });
  lifecycle.windowShown();  // visible already: a focus change, no resume
  lifecycle.windowHidden();
  lifecycle.windowHidden();
  lifecycle.windowShown();
  lifecycle.systemResumed();
  QObject::disconnect(connection);
  EXPECT_EQ(seen, (std::vector<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed,
                                                  AppLifecycleState::resumed}));
}

}  // namespace
}  // namespace pm::test
