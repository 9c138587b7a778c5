#include "platform/app_lifecycle.h"

namespace pm {

AppLifecycle& AppLifecycle::instance() {
  static AppLifecycle lifecycle;
  return lifecycle;
}

void AppLifecycle::windowHidden() {
  if (_state != AppLifecycleState::hidden) set(AppLifecycleState::hidden);
}

void AppLifecycle::windowShown() {
  if (_state == AppLifecycleState::hidden) set(AppLifecycleState::resumed);
}

void AppLifecycle::systemResumed() {
  // The window may stay hidden in the tray while the machine sleeps; a wake resumes all the same.
  const bool hidden = _state == AppLifecycleState::hidden;
  set(AppLifecycleState::resumed);
  if (hidden) set(AppLifecycleState::hidden);
}

void AppLifecycle::set(AppLifecycleState state) {
  _state = state;
  Q_EMIT stateChanged(state);
}

}  // namespace pm
