#include "platform/system_sleep_watcher.h"

namespace pm {

SystemSleepWatcher::SystemSleepWatcher(QDBusConnection bus, QObject* parent) : QObject(parent) {
  // No system bus (a container, a test) is normal here and not worth a log line.
  if (!bus.isConnected()) return;
  _watching =
      bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                  QString::fromLatin1(kSignal), this, SLOT(onPrepareForSleep(bool)));
}

void SystemSleepWatcher::onPrepareForSleep(bool sleeping) {
  if (!sleeping) Q_EMIT woke();
}

}  // namespace pm
