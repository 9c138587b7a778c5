#pragma once

#include "core/utils/error.h"

#include <QString>
#include <QtGlobal>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pm {

class ProviderContainer;
class ElementBase;
class FamilyBase;
class Ref;

struct ProviderOptions {
  const char* name = nullptr;  // for error messages only; providers are found by address
  bool autoDispose = false;    // drop the value once nothing listens to it or watches it
};

// A provider is a global constant; its address is its identity.
class ProviderBase {
 public:
  explicit ProviderBase(ProviderOptions options, const FamilyBase* family = nullptr)
      : _options(options), _family(family) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  // The given name; a family member's is the family's name followed by its argument in parentheses.
  virtual QString name() const;
  bool isAutoDispose() const { return _options.autoDispose; }
  const FamilyBase* family() const { return _family; }
  virtual std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const = 0;

 private:
  ProviderOptions _options;
  const FamilyBase* _family;
};

class FamilyBase {
 public:
  explicit FamilyBase(ProviderOptions options) : _options(options) {}
  virtual ~FamilyBase() = default;
  FamilyBase(const FamilyBase&) = delete;
  FamilyBase& operator=(const FamilyBase&) = delete;

  const ProviderOptions& options() const { return _options; }
  virtual void forEachMember(const std::function<void(const ProviderBase&)>& visit) const = 0;

 private:
  ProviderOptions _options;
};

// Replaces a provider (or every member of a family) in a container.
class Override {
 public:
  using Factory = std::function<std::unique_ptr<ElementBase>(ProviderContainer&, const ProviderBase&)>;
  Override(const void* target, Factory factory) : _target(target), _factory(std::move(factory)) {}
  const void* target() const { return _target; }
  const Factory& factory() const { return _factory; }

 private:
  const void* _target;
  Factory _factory;
};

// Thrown when providers depend on each other in a circle.
class ProviderCycleError : public Error {
 public:
  using Error::Error;
};

using ErrorCallback = std::function<void(std::exception_ptr)>;

namespace detail {

template <typename T>
bool differs(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return !(a == b);
  } else {
    return true;
  }
}

struct ListenerNode {
  virtual ~ListenerNode() = default;
  ElementBase* element = nullptr;
  bool active = true;
};

}  // namespace detail

// A listener registration; closes when destroyed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::weak_ptr<detail::ListenerNode> node) : _node(std::move(node)) {}
  Subscription(Subscription&& other) noexcept : _node(std::exchange(other._node, {})) {}
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { close(); }

  void close();
  bool isActive() const;

 private:
  std::weak_ptr<detail::ListenerNode> _node;
};

// A provider's selected part: watch or listen to it and hear only about changes of the part.
template <typename P, typename F>
struct Selected {
  const P* provider;
  F selector;
  using Source = typename P::Value;
  using Value = std::decay_t<std::invoke_result_t<const F&, const Source&>>;
};

template <typename Self>
struct Selectable {
  template <typename F>
  Selected<Self, F> select(F selector) const {
    return Selected<Self, F>{static_cast<const Self*>(this), std::move(selector)};
  }
};

// The state of one provider inside one container: its value, what it watched while building (with the
// versions it saw), who watches it, who listens to it. Values are pulled: a stale element rebuilds when
// read, or at the end of the current batch when someone listens to it.
class ElementBase {
 public:
  ElementBase(ProviderContainer& container, const ProviderBase& provider);
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  const ProviderBase& provider() const { return _provider; }
  ProviderContainer& container() const { return _container; }
  quint64 version() const { return _version; }
  quint64 order() const { return _order; }
  bool isBuilding() const { return _building; }
  bool isListened() const { return !_listeners.empty(); }

  // Brings the value up to date (rebuilding when a dependency changed); throws on a cycle.
  void ensureFresh();
  // Disposes the current value's resources and marks it and its dependents stale.
  void invalidate();
  // Final disposal by the container.
  void dispose();
  // Records, for the build in progress, that this element read `dependency` at its current version.
  // `unchanged` (optional) tells whether a newer version still leaves this element's input the same.
  void recordDependency(ElementBase& dependency, std::function<bool()> unchanged = {});
  bool dependsOn(const ElementBase& other) const;
  Subscription addListener(std::shared_ptr<detail::ListenerNode> node);
  void removeListener(detail::ListenerNode* node);
  void setKeepAlive();
  // Schedules disposal when this is an auto-dispose element nobody uses any more.
  void checkUnused();
  bool isUnused() const;

  // Work done inside a batch is followed, when the outermost batch ends, by the queued listener calls
  // and the rebuilds of listened stale elements.
  class Batch {
   public:
    explicit Batch(ProviderContainer& container);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ProviderContainer& _container;
  };

 protected:
  virtual void build(const std::shared_ptr<Ref>& ref) = 0;
  virtual void generationDisposed() {}
  virtual void disposed() {}
  // The exposed value changed: dependents must look again.
  void markChanged();
  void enqueue(std::function<void()> notification);
  const std::vector<std::shared_ptr<detail::ListenerNode>>& listeners() const { return _listeners; }
  const std::shared_ptr<Ref>& currentRef() const { return _ref; }

 private:
  enum class Status { Dirty, Check, Clean };
  struct Dependency {
    ElementBase* element;
    quint64 version;
    std::function<bool()> unchanged;
  };

  void rebuild();
  void disposeGeneration();
  void markDependentsForCheck();
  void removeDependent(ElementBase* dependent);
  void requestRefresh();

  ProviderContainer& _container;
  const ProviderBase& _provider;
  Status _status = Status::Dirty;
  quint64 _version = 0;
  quint64 _order = 0;
  bool _building = false;
  bool _invalidatedWhileBuilding = false;
  bool _keepAlive = false;
  std::shared_ptr<Ref> _ref;
  std::vector<Dependency> _dependencies;
  std::vector<ElementBase*> _dependents;  // one entry per recorded dependency
  std::vector<std::shared_ptr<detail::ListenerNode>> _listeners;
};

// An element exposing a value of type V to watchers and listeners.
template <typename V>
class ValueElement : public ElementBase {
 public:
  using ElementBase::ElementBase;
  using OnChange = std::function<void(const std::optional<V>& previous, const V& next)>;

  struct Listener : detail::ListenerNode {
    OnChange onChange;
    ErrorCallback onError;
  };

  const V& valueOrThrow() const {
    if (_error) std::rethrow_exception(_error);
    if (!_value) throw Error(QStringLiteral("provider %1 has no value").arg(provider().name()));
    return *_value;
  }
  bool hasValue() const { return _value.has_value() && !_error; }
  const std::optional<V>& currentValue() const { return _value; }

  Subscription listen(OnChange onChange, ErrorCallback onError, bool fireImmediately) {
    ensureFresh();  // first, so the listener does not hear the initial build
    auto node = std::make_shared<Listener>();
    node->onChange = std::move(onChange);
    node->onError = std::move(onError);
    Subscription subscription = addListener(node);
    if (fireImmediately) {
      if (_error) {
        deliverError(*node, _error);
      } else if (_value) {
        node->onChange(std::nullopt, *_value);
      }
    }
    return subscription;
  }

  // Stores a new value; watchers and listeners hear of it when it differs from the previous one.
  void assign(V next) {
    const bool notify = _error || !_value || shouldNotify(*_value, next);
    std::optional<V> previous;
    if (!_error) previous = std::move(_value);
    _error = nullptr;
    _value = std::move(next);
    if (!notify) return;
    markChanged();
    if (listeners().empty()) return;
    auto payload = std::make_shared<const std::pair<std::optional<V>, V>>(std::move(previous), *_value);
    for (const auto& node : listeners()) {
      auto listener = std::static_pointer_cast<Listener>(node);
      enqueue([listener, payload] {
        if (listener->active) listener->onChange(payload->first, payload->second);
      });
    }
  }

  void fail(std::exception_ptr error) {
    _error = error;
    markChanged();
    for (const auto& node : listeners()) {
      auto listener = std::static_pointer_cast<Listener>(node);
      enqueue([listener, error] {
        if (listener->active) deliverError(*listener, error);
      });
    }
  }

 protected:
  virtual bool shouldNotify(const V& previous, const V& next) const { return detail::differs(previous, next); }

  std::optional<V> _value;
  std::exception_ptr _error;

 private:
  static void deliverError(Listener& listener, std::exception_ptr error);
};

void reportUnhandledProviderError(std::exception_ptr error);

template <typename V>
void ValueElement<V>::deliverError(Listener& listener, std::exception_ptr error) {
  if (listener.onError) {
    listener.onError(error);
  } else {
    reportUnhandledProviderError(error);
  }
}

}  // namespace pm
