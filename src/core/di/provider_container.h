#pragma once

#include "core/di/providers.h"

#include <deque>
#include <unordered_map>

namespace pm {

namespace detail {
// Listeners may take (previous, next) or just (next).
template <typename V, typename F>
std::function<void(const std::optional<V>&, const V&)> adaptListener(F callback) {
  if constexpr (std::is_invocable_v<F&, const std::optional<V>&, const V&>) {
    return [callback = std::move(callback)](const std::optional<V>& previous, const V& next) mutable {
      callback(previous, next);
    };
  } else {
    static_assert(std::is_invocable_v<F&, const V&>, "a listener takes (previous, next) or (next)");
    return [callback = std::move(callback)](const std::optional<V>&, const V& next) mutable { callback(next); };
  }
}
}  // namespace detail

// Holds the values of providers for one app run (or one test). Everything runs on one thread.
class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  // Disposes every value, the most recently created first.
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The current value, rebuilt first when stale; a plain provider's failure is rethrown.
  template <typename P>
  typename P::Value read(const P& provider);
  template <typename P, typename F>
  typename Selected<P, F>::Value read(const Selected<P, F>& selected);
  template <typename N>
  N& notifier(const NotifierProvider<N>& provider);
  // The settled value of a future or stream provider (waits while it loads; rethrows its error).
  template <typename P>
  Task<typename P::Element::Data> future(const P& provider);

  // Calls onChange(previous, next) (or onChange(next)) after each change; a listened value is rebuilt
  // as soon as it goes stale. Failures go to onError, or to the crash hook without one.
  template <typename P, typename F>
  [[nodiscard]] Subscription listen(const P& provider, F onChange, bool fireImmediately = false,
                                    ErrorCallback onError = {});
  // Only when the selected part changes (by operator==).
  template <typename P, typename S, typename F>
  [[nodiscard]] Subscription listen(const Selected<P, S>& selected, F onChange, bool fireImmediately = false,
                                    ErrorCallback onError = {});

  // Disposes the value (its dispose callbacks run) and marks its dependents stale.
  void invalidate(const ProviderBase& provider);
  void invalidate(const FamilyBase& family);
  template <typename P>
  typename P::Value refresh(const P& provider) {
    invalidate(provider);
    return read(provider);
  }

  bool exists(const ProviderBase& provider) const { return existing(provider) != nullptr; }
  // Disposes the auto-dispose values nobody uses now (normally done after the current frame).
  void disposeUnused();

  // Engine access for refs, elements and the widget glue.
  ElementBase& elementFor(const ProviderBase& provider);
  ElementBase* existing(const ProviderBase& provider) const;
  template <typename P>
  typename P::Element& elementOf(const P& provider) {
    return static_cast<typename P::Element&>(elementFor(provider));
  }

 private:
  friend class ElementBase;
  void flush();
  void scheduleRefresh(const ProviderBase* provider);
  void scheduleDisposal(const ProviderBase* provider);
  [[noreturn]] void throwCycle(const ElementBase& element) const;

  std::unordered_map<const void*, Override::Factory> _overrides;
  std::unordered_map<const ProviderBase*, std::unique_ptr<ElementBase>> _elements;
  std::deque<std::function<void()>> _notifications;
  std::vector<const ProviderBase*> _pendingRefresh;
  std::vector<const ProviderBase*> _disposalCandidates;
  std::vector<const ElementBase*> _buildStack;
  int _batchDepth = 0;
  bool _flushing = false;
  bool _disposing = false;
  bool _disposalScheduled = false;
  quint64 _nextOrder = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The app's container, set at start; tests make their own.
ProviderContainer& rootContainer();
bool hasRootContainer();
void setRootContainer(ProviderContainer* container);

// ---------------------------------------------------------------------------------------------------

template <typename P>
typename P::Value ProviderContainer::read(const P& provider) {
  ElementBase::Batch batch(*this);
  auto& element = elementOf(provider);
  element.ensureFresh();
  element.checkUnused();
  return element.valueOrThrow();
}

template <typename P, typename F>
typename Selected<P, F>::Value ProviderContainer::read(const Selected<P, F>& selected) {
  return std::invoke(selected.selector, read(*selected.provider));
}

template <typename N>
N& ProviderContainer::notifier(const NotifierProvider<N>& provider) {
  ElementBase::Batch batch(*this);
  auto& element = elementOf(provider);
  element.ensureFresh();
  element.checkUnused();
  return element.notifier();
}

template <typename P>
Task<typename P::Element::Data> ProviderContainer::future(const P& provider) {
  using T = typename P::Element::Data;
  std::shared_ptr<bool> alive = _alive;
  // Listening keeps an auto-dispose value alive while waiting.
  Subscription hold = listen(provider, [](const auto&) {}, false, [](std::exception_ptr) {});
  for (;;) {
    auto& element = elementOf(provider);
    {
      ElementBase::Batch batch(*this);
      element.ensureFresh();
    }
    const AsyncValue<T>& value = element.valueOrThrow();
    if (!value.isLoading()) co_return value.requireValue();
    co_await element.settled();
    if (!*alive) throw Error(QStringLiteral("the provider container was disposed"));
  }
}

template <typename P, typename F>
Subscription ProviderContainer::listen(const P& provider, F onChange, bool fireImmediately, ErrorCallback onError) {
  using V = typename P::Value;
  ElementBase::Batch batch(*this);
  return elementOf(provider).listen(detail::adaptListener<V>(std::move(onChange)), std::move(onError), fireImmediately);
}

template <typename P, typename S, typename F>
Subscription ProviderContainer::listen(const Selected<P, S>& selected, F onChange, bool fireImmediately,
                                       ErrorCallback onError) {
  using V = typename P::Value;
  using Part = typename Selected<P, S>::Value;
  ElementBase::Batch batch(*this);
  auto& element = elementOf(*selected.provider);
  auto last = std::make_shared<std::optional<Part>>();
  auto callback = detail::adaptListener<Part>(std::move(onChange));
  auto selector = selected.selector;
  ErrorCallback errorCallback = onError;
  Subscription subscription = element.listen(
      [last, selector, callback](const std::optional<V>&, const V& next) mutable {
        Part part = std::invoke(selector, next);
        if (*last && !detail::differs(**last, part)) return;
        std::optional<Part> previous = std::exchange(*last, part);
        callback(previous, part);
      },
      std::move(onError), false);
  if (element.hasValue()) {
    *last = std::invoke(selector, *element.currentValue());
    if (fireImmediately) callback(std::nullopt, **last);
  } else if (fireImmediately) {
    try {
      element.valueOrThrow();
    } catch (...) {
      if (errorCallback) {
        errorCallback(std::current_exception());
      } else {
        reportUnhandledProviderError(std::current_exception());
      }
    }
  }
  return subscription;
}

// ---------------------------------------------------------------------------------------------------
// Ref

template <typename P>
typename P::Value Ref::watch(const P& provider) {
  ElementBase& self = live();
  ElementBase::Batch batch(*_container);
  auto& dependency = _container->elementOf(provider);
  dependency.ensureFresh();
  self.recordDependency(dependency);
  return dependency.valueOrThrow();
}

template <typename P, typename F>
typename Selected<P, F>::Value Ref::watch(const Selected<P, F>& selected) {
  using Part = typename Selected<P, F>::Value;
  ElementBase& self = live();
  ElementBase::Batch batch(*_container);
  auto& dependency = _container->elementOf(*selected.provider);
  dependency.ensureFresh();
  if (!dependency.hasValue()) {
    self.recordDependency(dependency);
    dependency.valueOrThrow();  // rethrows its failure
  }
  Part part = std::invoke(selected.selector, *dependency.currentValue());
  self.recordDependency(dependency, [&dependency, selector = selected.selector, part] {
    return dependency.hasValue() && !detail::differs(std::invoke(selector, *dependency.currentValue()), part);
  });
  return part;
}

template <typename P>
typename P::Value Ref::read(const P& provider) {
  live();
  return _container->read(provider);
}

template <typename N>
N& Ref::readNotifier(const NotifierProvider<N>& provider) {
  live();
  return _container->notifier(provider);
}

template <typename P>
Task<typename P::Element::Data> Ref::watchFuture(const P& provider) {
  ElementBase& self = live();
  {
    ElementBase::Batch batch(*_container);
    auto& dependency = _container->elementOf(provider);
    dependency.ensureFresh();
    const quint64 epoch = dependency.epoch();
    self.recordDependency(dependency, [&dependency, epoch] { return dependency.epoch() == epoch; });
  }
  return _container->future(provider);
}

template <typename P, typename F>
void Ref::listen(const P& provider, F onChange, bool fireImmediately, ErrorCallback onError) {
  live();
  _subscriptions.push_back(_container->listen(provider, std::move(onChange), fireImmediately, std::move(onError)));
}

}  // namespace pm
