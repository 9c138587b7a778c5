// host_tray_look: shows the tray item as the host does, with a run started over the menu-bar channel and
// its notification sent to a notification service on the session bus, then saves a picture of the
// screen. For looking at under Xvfb with a tray running (trayer) and a private bus (dbus-run-session).
#include "menu_bar_handler.h"
#include "tray_icons.h"

#include "core/services/desktop_notifications.h"
#include "core/services/notification_service.h"
#include "platform/menu_bar_channel.h"
#include "platform/method_channel.h"
#include "support/fake_notification_service.h"
#include "support/test_env.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tray.png");
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    std::fputs("host_tray_look: no system tray\n", stderr);
    return 2;
  }
  pm::test::FakeNotificationService service;
  if (!service.start()) {
    std::fputs("host_tray_look: no session bus\n", stderr);
    return 2;
  }
  pm::setLocalNotifications(std::make_shared<pm::DesktopNotifications>());
  pm::runSync(pm::initNotifications());

  QSystemTrayIcon tray(pm::host::trayIcon(false));
  pm::host::MenuBarHandler menuBar(pm::appClock(), &tray);
  tray.show();
  pm::MethodChannel::setHandler(pm::kMenuBarChannel, [&menuBar](const QString& method, const QVariant& args) {
    return menuBar.handle(method, args);
  });

  // A run that started 25 min 7 s ago with one group member studying too.
  const qint64 startedAt = pm::appClock().nowSecs() - 1507;
  pm::runSync(pm::MenuBarChannel::startTimer(2, startedAt));
  pm::startDetached(pm::showTimerNotification(1507, true, QStringLiteral("Maths")));
  pm::test::waitUntil([&] { return !service.calls.empty(); }, 5000);

  QTimer::singleShot(2500, &app, [&] {
    const QRect where = tray.geometry();
    std::printf("tray at %d,%d %dx%d; tooltip \"%s\"\n", where.x(), where.y(), where.width(), where.height(),
                qPrintable(tray.toolTip()));
    for (const auto& c : service.calls)
      std::printf("service: %s \"%s\" \"%s\" -> %u\n", qPrintable(c.method), qPrintable(c.summary),
                  qPrintable(c.body), c.id);
    QToolTip::showText(where.bottomLeft() + QPoint(-140, 8), tray.toolTip());
  });
  // The tooltip first, then the menu.
  const QString menuOut = QString(out).replace(QStringLiteral(".png"), QStringLiteral("-menu.png"));
  QTimer::singleShot(3500, &app, [&] {
    QApplication::primaryScreen()->grabWindow(0).save(out);
    QToolTip::hideText();
    menuBar.menu()->popup(tray.geometry().bottomLeft() + QPoint(-140, 40));
  });
  QTimer::singleShot(4500, &app, [&, menuOut] {
    QApplication::primaryScreen()->grabWindow(0).save(menuOut);
    std::printf("saved %s and %s\n", qPrintable(out), qPrintable(menuOut));
  });
  QTimer::singleShot(8000, &app, &QApplication::quit);
  const int status = QApplication::exec();
  pm::MethodChannel::setHandler(pm::kMenuBarChannel, {});
  pm::setLocalNotifications(nullptr);
  return status;
}
