#include "features/group/application/refresh_gate.h"

#include "core/utils/error.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pm {

std::shared_ptr<RefreshGate> RefreshGate::attach(Ref& ref) {
  auto gate = std::make_shared<RefreshGate>();
  gate->_ref = &ref;
  ref.onDispose([gate] { gate->end(); });
  return gate;
}

void RefreshGate::trigger() {
  if (!_alive) return;
  if (_fetching) {
    _dirty = true;
    return;
  }
  schedule();
}

void RefreshGate::fetched() {
  _fetching = false;
  if (_dirty && _alive) schedule();
}

void RefreshGate::schedule() {
  if (_scheduled) return;
  _scheduled = true;
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [self = shared_from_this()] {
        // The Ref lives as long as the build: alive means it is still the element's current one.
        if (!self->_alive) return;
        for (const ProviderBase* other : self->_also) self->_ref->invalidate(*other);
        if (self->_alive) self->_ref->invalidateSelf();
      },
      Qt::QueuedConnection);
}

namespace {
// Ending a subscription fails in normal operation (signed out meanwhile, offline): one line in the log.
Task<> endSubscription(UnsubscribeFunc unsubscribe) {
  try {
    co_await unsubscribe();
  } catch (...) {
    logLine(QStringLiteral("[group] unsubscribe failed: ") + describeException(std::current_exception()));
  }
}
}  // namespace

void RefreshGate::hold(UnsubscribeFunc unsubscribe) {
  if (!unsubscribe) return;
  if (!_alive) {
    startDetached(endSubscription(std::move(unsubscribe)));
    return;
  }
  _unsubscribe = std::move(unsubscribe);
}

void RefreshGate::refreshAfter(Millis delay) {
  if (!_alive) return;
  std::weak_ptr<RefreshGate> weak = weak_from_this();
  _timer = appClock().singleShot(delay, [weak] {
    if (auto self = weak.lock()) self->trigger();
  });
}

void RefreshGate::end() {
  _alive = false;
  if (_timer) _timer->cancel();
  _timer.reset();
  if (_unsubscribe) {
    UnsubscribeFunc unsubscribe = std::move(_unsubscribe);
    _unsubscribe = nullptr;
    startDetached(endSubscription(std::move(unsubscribe)));
  }
}

}  // namespace pm
