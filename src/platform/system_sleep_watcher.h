#pragma once

#include <QDBusConnection>
#include <QObject>

namespace pm {

// Follows logind's PrepareForSleep on the given bus (the system bus in the app) and reports each wake.
// Without a bus or without logind nothing is ever reported.
class SystemSleepWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr char kService[] = "org.freedesktop.login1";
  static constexpr char kPath[] = "/org/freedesktop/login1";
  static constexpr char kInterface[] = "org.freedesktop.login1.Manager";
  static constexpr char kSignal[] = "PrepareForSleep";

  explicit SystemSleepWatcher(QDBusConnection bus, QObject* parent = nullptr);

  // True when the bus is there and the signal is watched.
  bool isWatching() const { return _watching; }

 Q_SIGNALS:
  void woke();

 private Q_SLOTS:
  // true before the machine sleeps, false once it is awake again.
  void onPrepareForSleep(bool sleeping);

 private:
  bool _watching = false;
};

}  // namespace pm
