#pragma once

#include <QObject>

namespace pm {

// The states the application goes through as this desktop sees it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The application's lifecycle, fed by the host (its main window) and by the system's sleep watcher.
// "Resumed" is the return from system suspend or the main window shown again after it was hidden or
// minimised; a plain focus change is no lifecycle change.
class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  static AppLifecycle& instance();

  // The host's window was hidden or minimised.
  void windowHidden();
  // The host's window is visible and not minimised; resumes only after windowHidden().
  void windowShown();
  // The machine woke from suspend.
  void systemResumed();

  AppLifecycleState state() const { return _state; }

 Q_SIGNALS:
  void stateChanged(pm::AppLifecycleState state);

 private:
  void set(AppLifecycleState state);

  AppLifecycleState _state = AppLifecycleState::resumed;
};

}  // namespace pm
