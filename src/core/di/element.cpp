#include "core/di/element.h"

#include "core/di/provider_container.h"
#include "core/utils/crash_hook.h"

#include <algorithm>
#include <unordered_set>

namespace pm {

QString ProviderBase::name() const {
  if (_options.name) return QString::fromUtf8(_options.name);
  if (_family && _family->options().name) return QString::fromUtf8(_family->options().name);
  return QStringLiteral("provider@%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
}

void reportUnhandledProviderError(std::exception_ptr error) { reportError(error, QStringLiteral("zone")); }

// ---------------------------------------------------------------------------------------------------

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    close();
    _node = std::exchange(other._node, {});
  }
  return *this;
}

void Subscription::close() {
  auto node = _node.lock();
  _node.reset();
  if (node && node->active && node->element) node->element->removeListener(node.get());
}

bool Subscription::isActive() const {
  auto node = _node.lock();
  return node && node->active && node->element;
}

// ---------------------------------------------------------------------------------------------------

ElementBase::Batch::Batch(ProviderContainer& container) : _container(container) { ++_container._batchDepth; }

ElementBase::Batch::~Batch() {
  if (--_container._batchDepth == 0) _container.flush();
}

ElementBase::ElementBase(ProviderContainer& container, const ProviderBase& provider)
    : _container(container), _provider(provider) {}

ElementBase::~ElementBase() {
  for (auto& node : _listeners) {
    node->active = false;
    node->element = nullptr;
  }
}

void ElementBase::ensureFresh() {
  if (_building) _container.throwCycle(*this);
  if (_status == Status::Check) {
    for (std::size_t i = 0; i < _dependencies.size(); ++i) {
      ElementBase* dependency = _dependencies[i].element;
      dependency->ensureFresh();
      // A dependency's rebuild may have invalidated this element meanwhile.
      if (_status != Status::Check || i >= _dependencies.size()) break;
      Dependency& record = _dependencies[i];
      if (dependency->_version == record.version) continue;
      if (record.unchanged && record.unchanged()) {
        record.version = dependency->_version;
        continue;
      }
      _status = Status::Dirty;
      break;
    }
    if (_status == Status::Check) _status = Status::Clean;
  }
  if (_status == Status::Dirty) rebuild();
}

void ElementBase::rebuild() {
  disposeGeneration();
  _status = Status::Clean;
  _invalidatedWhileBuilding = false;
  auto ref = std::make_shared<Ref>(_container, this);
  _ref = ref;
  _building = true;
  _container._buildStack.push_back(this);
  try {
    build(ref);
  } catch (...) {
    _container._buildStack.pop_back();
    _building = false;
    throw;
  }
  _container._buildStack.pop_back();
  _building = false;
  // Numbered when first built: what a value depends on is numbered before it.
  if (_order == 0) _order = ++_container._nextOrder;
  if (_invalidatedWhileBuilding) {
    _invalidatedWhileBuilding = false;
    invalidate();
  }
}

void ElementBase::disposeGeneration() {
  generationDisposed();
  if (auto ref = std::exchange(_ref, nullptr)) ref->retire();
  auto dependencies = std::exchange(_dependencies, {});
  for (auto& dependency : dependencies) dependency.element->removeDependent(this);
  _keepAlive = false;
}

void ElementBase::invalidate() {
  if (_building) {
    _invalidatedWhileBuilding = true;
    return;
  }
  if (!_ref && _status == Status::Dirty) return;
  disposeGeneration();
  _status = Status::Dirty;
  markDependentsForCheck();
  requestRefresh();
  checkUnused();
}

void ElementBase::dispose() {
  disposeGeneration();
  for (ElementBase* dependent : std::exchange(_dependents, {})) {
    auto& records = dependent->_dependencies;
    records.erase(std::remove_if(records.begin(), records.end(), [this](const Dependency& d) { return d.element == this; }),
                  records.end());
  }
  for (auto& node : std::exchange(_listeners, {})) {
    node->active = false;
    node->element = nullptr;
  }
  _status = Status::Dirty;
  disposed();
}

void ElementBase::markChanged() {
  ++_version;
  markDependentsForCheck();
}

void ElementBase::markDependentsForCheck() {
  const auto dependents = _dependents;
  for (ElementBase* dependent : dependents) {
    if (dependent->_status != Status::Clean) continue;
    dependent->_status = Status::Check;
    dependent->requestRefresh();
    dependent->markDependentsForCheck();
  }
}

void ElementBase::requestRefresh() {
  if (isListened()) _container.scheduleRefresh(&_provider);
}

void ElementBase::recordDependency(ElementBase& dependency, std::function<bool()> unchanged) {
  // Async builds watch after their build returned, closing circles the build stack never sees.
  if (&dependency == this || dependency.dependsOn(*this)) {
    throw ProviderCycleError(QStringLiteral("provider dependency cycle: %1 -> %2 -> %1")
                                 .arg(_provider.name(), dependency._provider.name()));
  }
  _dependencies.push_back(Dependency{&dependency, dependency._version, std::move(unchanged)});
  dependency._dependents.push_back(this);
}

bool ElementBase::dependsOn(const ElementBase& other) const {
  std::unordered_set<const ElementBase*> seen;
  std::vector<const ElementBase*> stack{this};
  while (!stack.empty()) {
    const ElementBase* current = stack.back();
    stack.pop_back();
    for (const auto& dependency : current->_dependencies) {
      if (dependency.element == &other) return true;
      if (seen.insert(dependency.element).second) stack.push_back(dependency.element);
    }
  }
  return false;
}

void ElementBase::removeDependent(ElementBase* dependent) {
  auto found = std::find(_dependents.begin(), _dependents.end(), dependent);
  if (found != _dependents.end()) _dependents.erase(found);
  checkUnused();
}

Subscription ElementBase::addListener(std::shared_ptr<detail::ListenerNode> node) {
  node->element = this;
  node->active = true;
  _listeners.push_back(node);
  return Subscription(node);
}

void ElementBase::removeListener(detail::ListenerNode* node) {
  node->active = false;
  node->element = nullptr;
  auto found = std::find_if(_listeners.begin(), _listeners.end(), [node](const auto& n) { return n.get() == node; });
  if (found != _listeners.end()) _listeners.erase(found);
  checkUnused();
}

void ElementBase::setKeepAlive() { _keepAlive = true; }

bool ElementBase::isUnused() const {
  return _provider.isAutoDispose() && !_keepAlive && !_building && _listeners.empty() && _dependents.empty();
}

void ElementBase::checkUnused() {
  if (isUnused()) _container.scheduleDisposal(&_provider);
}

void ElementBase::enqueue(std::function<void()> notification) {
  _container._notifications.push_back(std::move(notification));
}

}  // namespace pm
