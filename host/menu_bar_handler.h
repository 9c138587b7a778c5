#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace pm::host {

// Answers the menu-bar channel: "startTimer" {startedAt, peopleStudying}, "stopTimer",
// "updatePeople" {peopleStudying}. While a run goes, the tray icon's tooltip and the first line of its
// menu show the time since startedAt, refreshed every second, and the number of people studying; the
// menu's "Open Pellmoor" asks for the window and "Quit" for the end of the app. Without a tray it only
// keeps the state. Every call answers null.
class MenuBarHandler : public QObject {
  Q_OBJECT

 public:
  // tray may be null (no system tray); it is not owned.
  explicit MenuBarHandler(Clock& clock, QSystemTrayIcon* tray = nullptr, QObject* parent = nullptr);
  ~MenuBarHandler() override;

  Task<QVariant> handle(QString method, QVariant arguments);

  bool isRunning() const { return _running; }
  int peopleStudying() const { return _people; }
  // "25:07" below one hour, "1:05:09" from one hour; empty when no run goes.
  QString clockText() const;
  // "2 studying".
  QString peopleText() const;
  // What the tray shows: the clock and the people while a run goes, the app's name otherwise.
  QString displayText() const;

  static QString formatElapsed(qint64 seconds);

  // The tray's menu; null without a tray.
  QMenu* menu() const { return _menu.get(); }

 Q_SIGNALS:
  // "Open Pellmoor" was chosen in the tray's menu.
  void openRequested();
  // "Quit" was chosen in the tray's menu.
  void quitRequested();

 private:
  void refresh();

  Clock& _clock;
  QSystemTrayIcon* _tray;
  bool _running = false;
  double _startedAt = 0;
  int _people = 0;
  std::unique_ptr<Timer> _ticker;
  std::unique_ptr<QMenu> _menu;
  QAction* _status = nullptr;
};

}  // namespace pm::host
