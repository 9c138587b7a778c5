#include "core/di/ref.h"

#include "core/di/provider_container.h"

namespace pm {

Ref::~Ref() = default;

ProviderContainer& Ref::container() const { return *_container; }

ElementBase& Ref::live() const {
  if (!_element) throw Error(QStringLiteral("a provider's ref was used after its value was disposed"));
  return *_element;
}

void Ref::onDispose(std::function<void()> callback) {
  if (!_element) {
    callback();
    return;
  }
  _disposers.push_back(std::move(callback));
}

void Ref::keepAlive() { live().setKeepAlive(); }

void Ref::invalidate(const ProviderBase& provider) {
  live();
  _container->invalidate(provider);
}

void Ref::invalidate(const FamilyBase& family) {
  live();
  _container->invalidate(family);
}

void Ref::invalidateSelf() {
  ElementBase& self = live();
  ElementBase::Batch batch(*_container);
  self.invalidate();
}

void Ref::retire() {
  _element = nullptr;
  auto disposers = std::exchange(_disposers, {});
  for (auto& disposer : disposers) {
    try {
      disposer();
    } catch (...) {
      reportUnhandledProviderError(std::current_exception());
    }
  }
  auto subscriptions = std::exchange(_subscriptions, {});
  subscriptions.clear();
}

Ref& NotifierBase::ref() const {
  if (!_ref) throw Error(QStringLiteral("state holder used before it was built"));
  return *_ref;
}

}  // namespace pm
