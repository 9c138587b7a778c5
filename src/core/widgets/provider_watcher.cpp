#include "core/widgets/provider_watcher.h"

#include "core/utils/crash_hook.h"

#include <QMetaObject>

namespace pm {

ProviderWatcher::ProviderWatcher(QObject* owner, Build build, ProviderContainer* container)
    : QObject(owner),
      _build(std::move(build)),
      _ref(container ? *container : rootContainer(), [this] { scheduleRebuild(); }) {}

void ProviderWatcher::rebuildNow() {
  _scheduled = false;
  // The old watches stay until the new pass made its own, so a value watched again is never dropped.
  auto previous = std::exchange(_ref._watches, {});
  ++_builds;
  try {
    _build(_ref);
  } catch (...) {
    reportError(std::current_exception(), QStringLiteral("zone"));
  }
  previous.clear();
}

void ProviderWatcher::scheduleRebuild() {
  if (_scheduled) return;
  _scheduled = true;
  QMetaObject::invokeMethod(
      this, [this] {
        if (_scheduled) rebuildNow();
      },
      Qt::QueuedConnection);
}

ConsumerWidget::ConsumerWidget(QWidget* parent, ProviderContainer* container)
    : QWidget(parent), _watcher(new ProviderWatcher(this, [this](WidgetRef& ref) { build(ref); }, container)) {}

void ConsumerWidget::showEvent(QShowEvent* event) {
  if (_watcher->buildCount() == 0) _watcher->rebuildNow();
  QWidget::showEvent(event);
}

}  // namespace pm
