#pragma once

#include "core/async/task.h"
#include "core/di/async_value.h"
#include "core/di/element.h"
#include "core/di/ref.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>

namespace pm {

// ---------------------------------------------------------------------------------------------------
// Computed values: Provider<T>, built by (Ref&) -> T.

template <typename T>
class ProviderElement : public ValueElement<T> {
 public:
  using Builder = std::function<T(Ref&)>;
  ProviderElement(ProviderContainer& container, const ProviderBase& provider, Builder builder)
      : ValueElement<T>(container, provider), _builder(std::move(builder)) {}

 protected:
  void build(const std::shared_ptr<Ref>& ref) override {
    try {
      this->assign(_builder(*ref));
    } catch (...) {
      this->fail(std::current_exception());
    }
  }

 private:
  Builder _builder;
};

template <typename T>
class Provider : public ProviderBase, public Selectable<Provider<T>> {
 public:
  using Value = T;
  using Element = ProviderElement<T>;
  using Builder = std::function<T(Ref&)>;
  template <typename A>
  using FamilyBuilder = std::function<T(Ref&, const A&)>;

  explicit Provider(Builder builder, ProviderOptions options = {}, const FamilyBase* family = nullptr)
      : ProviderBase(options, family), _builder(std::move(builder)) {}

  Override overrideWith(Builder builder) const {
    return Override(this, [builder](ProviderContainer& c, const ProviderBase& p) { return makeElement(c, p, builder); });
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&) { return value; });
  }

  std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const override {
    return makeElement(container, *this, _builder);
  }
  static std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, const ProviderBase& p, Builder builder) {
    return std::make_unique<Element>(c, p, std::move(builder));
  }
  template <typename A>
  static Builder bindArg(const FamilyBuilder<A>& builder, const A& arg) {
    return [builder, arg](Ref& ref) { return builder(ref, arg); };
  }

 private:
  Builder _builder;
};

// ---------------------------------------------------------------------------------------------------
// Asynchronous values: shared by future and stream providers.

template <typename T>
class AsyncElement : public ValueElement<AsyncValue<T>> {
 public:
  using Data = T;
  using ValueElement<AsyncValue<T>>::ValueElement;

  // Bumped whenever a new value is on its way (a rebuild, a stream's next event).
  quint64 epoch() const { return _epoch; }

  // Resumes the awaiting coroutine when this element next settles or is disposed.
  struct Settled {
    AsyncElement* element;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { element->_waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };
  Settled settled() { return Settled{this}; }

 protected:
  bool shouldNotify(const AsyncValue<T>&, const AsyncValue<T>&) const override { return true; }

  std::optional<T> latest() const {
    if (this->_value) return this->_value->value();
    return std::nullopt;
  }
  void startLoading() {
    ++_epoch;
    this->assign(AsyncValue<T>::loading(latest()));
  }
  void settle(AsyncValue<T> value) {
    this->assign(std::move(value));
    if (_waiters.empty()) return;
    auto waiters = std::exchange(_waiters, {});
    this->enqueue([waiters] {
      for (auto handle : waiters) handle.resume();
    });
  }
  void disposed() override {
    // The waiters find the container gone or start over; never resume them inside a disposal.
    auto waiters = std::exchange(_waiters, {});
    if (waiters.empty()) return;
    auto resume = [waiters] {
      for (auto handle : waiters) handle.resume();
    };
    if (auto* app = QCoreApplication::instance()) {
      QTimer::singleShot(0, app, resume);
    } else {
      resume();
    }
  }

  quint64 _epoch = 0;

 private:
  std::vector<std::coroutine_handle<>> _waiters;
};

// Future providers: built by (Ref&) -> Task<T>, exposed as AsyncValue<T>.
template <typename T>
class FutureElement : public AsyncElement<T> {
 public:
  using Builder = std::function<Task<T>(Ref&)>;
  FutureElement(ProviderContainer& container, const ProviderBase& provider, Builder builder)
      : AsyncElement<T>(container, provider), _builder(std::move(builder)) {}

 protected:
  void build(const std::shared_ptr<Ref>& ref) override {
    this->startLoading();
    auto running = run(ref, _builder);  // runs to its first suspension here, then on its own
    Q_UNUSED(running);
  }

 private:
  static Task<> run(std::shared_ptr<Ref> ref, Builder builder) {
    std::optional<T> result;
    std::exception_ptr error;
    try {
      result.emplace(co_await builder(*ref));
    } catch (...) {
      error = std::current_exception();
    }
    // A rebuild or disposal retired this Ref: the result belongs to nobody.
    auto* self = static_cast<FutureElement*>(ref->element());
    if (!self) co_return;
    ElementBase::Batch batch(self->container());
    self->settle(result ? AsyncValue<T>::data(std::move(*result)) : AsyncValue<T>::error(error, self->latest()));
  }

  Builder _builder;
};

template <typename T>
class FutureProvider : public ProviderBase, public Selectable<FutureProvider<T>> {
 public:
  using Value = AsyncValue<T>;
  using Element = FutureElement<T>;
  using Builder = std::function<Task<T>(Ref&)>;
  template <typename A>
  using FamilyBuilder = std::function<Task<T>(Ref&, const A&)>;

  explicit FutureProvider(Builder builder, ProviderOptions options = {}, const FamilyBase* family = nullptr)
      : ProviderBase(options, family), _builder(std::move(builder)) {}

  Override overrideWith(Builder builder) const {
    return Override(this, [builder](ProviderContainer& c, const ProviderBase& p) { return makeElement(c, p, builder); });
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&) -> Task<T> { co_return value; });
  }

  std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const override {
    return makeElement(container, *this, _builder);
  }
  static std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, const ProviderBase& p, Builder builder) {
    return std::make_unique<Element>(c, p, std::move(builder));
  }
  template <typename A>
  static Builder bindArg(const FamilyBuilder<A>& builder, const A& arg) {
    return [builder, arg](Ref& ref) { return builder(ref, arg); };
  }

 private:
  Builder _builder;
};

// Stream providers: the builder gets an emitter and registers its own clean-up with ref.onDispose.
template <typename T>
class StreamElement;

template <typename T>
class Emitter {
 public:
  explicit Emitter(std::shared_ptr<Ref> ref) : _ref(std::move(ref)) {}
  void operator()(T value) const;
  void error(std::exception_ptr error) const;
  // False once the stream's value was invalidated or disposed; emitting then does nothing.
  bool isActive() const { return _ref && _ref->mounted(); }

 private:
  StreamElement<T>* element() const { return _ref ? static_cast<StreamElement<T>*>(_ref->element()) : nullptr; }
  std::shared_ptr<Ref> _ref;
};

template <typename T>
class StreamElement : public AsyncElement<T> {
 public:
  using Builder = std::function<void(Ref&, Emitter<T>)>;
  StreamElement(ProviderContainer& container, const ProviderBase& provider, Builder builder)
      : AsyncElement<T>(container, provider), _builder(std::move(builder)) {}

  void emitValue(T value) { emit(AsyncValue<T>::data(std::move(value))); }
  void emitError(std::exception_ptr error) { emit(AsyncValue<T>::error(error, this->latest())); }
  // Events sent while the builder runs arrive right after the build, as any stream's events do: a
  // value read during the build (or a listener fired at once) still sees the load.
  void afterBuild(std::function<void()> delivery) { this->enqueue(std::move(delivery)); }

 protected:
  void build(const std::shared_ptr<Ref>& ref) override {
    this->startLoading();
    _emitted = false;
    try {
      _builder(*ref, Emitter<T>(ref));
    } catch (...) {
      emitError(std::current_exception());
    }
  }

 private:
  void emit(AsyncValue<T> value) {
    if (_emitted) ++this->_epoch;  // the first event answers the load in progress; later ones are new
    _emitted = true;
    this->settle(std::move(value));
  }

  Builder _builder;
  bool _emitted = false;
};

template <typename T>
void Emitter<T>::operator()(T value) const {
  auto* target = element();
  if (!target) return;
  ElementBase::Batch batch(target->container());
  if (target->isBuilding()) {
    target->afterBuild([emit = *this, value = std::move(value)]() mutable { emit(std::move(value)); });
    return;
  }
  target->emitValue(std::move(value));
}

template <typename T>
void Emitter<T>::error(std::exception_ptr error) const {
  auto* target = element();
  if (!target) return;
  ElementBase::Batch batch(target->container());
  if (target->isBuilding()) {
    target->afterBuild([emit = *this, error] { emit.error(error); });
    return;
  }
  target->emitError(error);
}

template <typename T>
class StreamProvider : public ProviderBase, public Selectable<StreamProvider<T>> {
 public:
  using Value = AsyncValue<T>;
  using Element = StreamElement<T>;
  using Builder = std::function<void(Ref&, Emitter<T>)>;
  template <typename A>
  using FamilyBuilder = std::function<void(Ref&, Emitter<T>, const A&)>;

  explicit StreamProvider(Builder builder, ProviderOptions options = {}, const FamilyBase* family = nullptr)
      : ProviderBase(options, family), _builder(std::move(builder)) {}

  Override overrideWith(Builder builder) const {
    return Override(this, [builder](ProviderContainer& c, const ProviderBase& p) { return makeElement(c, p, builder); });
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&, Emitter<T> emit) { emit(value); });
  }

  std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const override {
    return makeElement(container, *this, _builder);
  }
  static std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, const ProviderBase& p, Builder builder) {
    return std::make_unique<Element>(c, p, std::move(builder));
  }
  template <typename A>
  static Builder bindArg(const FamilyBuilder<A>& builder, const A& arg) {
    return [builder, arg](Ref& ref, Emitter<T> emit) { builder(ref, std::move(emit), arg); };
  }

 private:
  Builder _builder;
};

// ---------------------------------------------------------------------------------------------------
// State holders: a Notifier owns one state value, built by build(Ref&). A rebuild makes a new holder;
// the old one is no longer mounted and its setState does nothing.

template <typename N>
class NotifierElement;

class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
 public:
  virtual ~NotifierBase() = default;
  // False once the holder's value was invalidated, rebuilt or disposed.
  bool mounted() const { return _mounted; }

 protected:
  // Valid while mounted; reading through it afterwards throws.
  Ref& ref() const;
  // Keeps this holder's object alive across an await, so mounted() can be checked afterwards:
  //   auto self = retain(); co_await work(); if (!mounted()) co_return;
  std::shared_ptr<NotifierBase> retain() { return shared_from_this(); }

 private:
  template <typename>
  friend class NotifierElement;
  std::shared_ptr<Ref> _ref;
  bool _mounted = false;
};

template <typename S>
class Notifier : public NotifierBase {
 public:
  using State = S;

  virtual S build(Ref& ref) = 0;
  // The current state; throws before build() has returned.
  const S& state() const {
    if (!_state) throw Error(QStringLiteral("state read before it was built"));
    return *_state;
  }
  // Whether watchers hear of a change; by default when the values differ (always, without operator==).
  virtual bool updateShouldNotify(const S& previous, const S& next) const { return detail::differs(previous, next); }

 protected:
  void setState(S next) {
    if (!mounted()) return;
    if (_building || !_element) {
      _state = std::move(next);
      return;
    }
    _state = next;
    ElementBase::Batch batch(_element->container());
    _element->assign(std::move(next));
  }

 private:
  template <typename>
  friend class NotifierElement;
  ValueElement<S>* _element = nullptr;
  std::optional<S> _state;
  bool _building = false;
};

template <typename N>
class NotifierElement : public ValueElement<typename N::State> {
 public:
  using State = typename N::State;
  using Factory = std::function<std::shared_ptr<N>()>;
  NotifierElement(ProviderContainer& container, const ProviderBase& provider, Factory factory)
      : ValueElement<State>(container, provider), _factory(std::move(factory)) {}

  // The current holder; rethrows a failure of its build.
  N& notifier() {
    this->valueOrThrow();
    return *_notifier;
  }

 protected:
  void build(const std::shared_ptr<Ref>& ref) override {
    try {
      std::shared_ptr<N> holder = _factory();
      if (!holder) throw Error(QStringLiteral("state holder factory of %1 returned nothing").arg(this->provider().name()));
      _notifier = holder;
      holder->_ref = ref;
      holder->_element = this;
      holder->_mounted = true;
      holder->_building = true;
      std::optional<State> initial;
      try {
        initial.emplace(holder->build(*ref));
      } catch (...) {
        holder->_building = false;
        throw;
      }
      holder->_building = false;
      holder->_state = *initial;
      this->assign(std::move(*initial));
    } catch (...) {
      this->fail(std::current_exception());
    }
  }
  bool shouldNotify(const State& previous, const State& next) const override {
    return _notifier ? _notifier->updateShouldNotify(previous, next) : detail::differs(previous, next);
  }
  void generationDisposed() override {
    if (!_notifier) return;
    _notifier->_mounted = false;
    _notifier->_element = nullptr;
  }
  void disposed() override {
    generationDisposed();
    _notifier.reset();
  }

 private:
  Factory _factory;
  std::shared_ptr<N> _notifier;
};

template <typename N>
class NotifierProvider : public ProviderBase, public Selectable<NotifierProvider<N>> {
 public:
  using NotifierType = N;
  using Value = typename N::State;
  using Element = NotifierElement<N>;
  using Builder = std::function<std::shared_ptr<N>()>;
  template <typename A>
  using FamilyBuilder = std::function<std::shared_ptr<N>(const A&)>;

  explicit NotifierProvider(ProviderOptions options = {})
    requires std::default_initializable<N>
      : NotifierProvider([] { return std::make_shared<N>(); }, options) {}
  explicit NotifierProvider(Builder factory, ProviderOptions options = {}, const FamilyBase* family = nullptr)
      : ProviderBase(options, family), _factory(std::move(factory)) {}

  // Tests hand in a fake holder (a subclass of N).
  Override overrideWith(Builder factory) const {
    return Override(this, [factory](ProviderContainer& c, const ProviderBase& p) { return makeElement(c, p, factory); });
  }

  std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const override {
    return makeElement(container, *this, _factory);
  }
  static std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, const ProviderBase& p, Builder factory) {
    return std::make_unique<Element>(c, p, std::move(factory));
  }
  template <typename A>
  static Builder bindArg(const FamilyBuilder<A>& factory, const A& arg) {
    return [factory, arg] { return factory(arg); };
  }
  template <typename A>
  static FamilyBuilder<A> defaultFamilyBuilder()
    requires std::constructible_from<N, const A&>
  {
    return [](const A& arg) { return std::make_shared<N>(arg); };
  }

 private:
  Builder _factory;
};

// A state holder anyone may set: StateProvider<T> exposes a StateController<T>.
template <typename T>
class StateController : public Notifier<T> {
 public:
  explicit StateController(std::function<T(Ref&)> initial) : _initial(std::move(initial)) {}
  T build(Ref& ref) override { return _initial(ref); }
  using Notifier<T>::setState;
  void update(const std::function<T(const T&)>& change) { setState(change(this->state())); }

 private:
  std::function<T(Ref&)> _initial;
};

template <typename T>
class StateProvider : public NotifierProvider<StateController<T>> {
  using Base = NotifierProvider<StateController<T>>;

 public:
  using Builder = std::function<T(Ref&)>;
  template <typename A>
  using FamilyBuilder = std::function<T(Ref&, const A&)>;

  explicit StateProvider(Builder initial, ProviderOptions options = {}, const FamilyBase* family = nullptr)
      : Base(factoryFor(std::move(initial)), options, family) {}

  Override overrideWithValue(T value) const {
    return Override(this, [value](ProviderContainer& c, const ProviderBase& p) {
      return makeElement(c, p, [value](Ref&) { return value; });
    });
  }
  static std::unique_ptr<ElementBase> makeElement(ProviderContainer& c, const ProviderBase& p, Builder initial) {
    return Base::makeElement(c, p, factoryFor(std::move(initial)));
  }
  template <typename A>
  static Builder bindArg(const FamilyBuilder<A>& builder, const A& arg) {
    return [builder, arg](Ref& ref) { return builder(ref, arg); };
  }

 private:
  static typename Base::Builder factoryFor(Builder initial) {
    return [initial] { return std::make_shared<StateController<T>>(initial); };
  }
};

// ---------------------------------------------------------------------------------------------------
// Families: one provider per argument, made on first use and kept (its value still follows the
// provider's own dispose rule). Arguments need operator< or std::hash.

namespace detail {
template <typename K>
concept Ordered = requires(const K& a) {
  { a < a } -> std::convertible_to<bool>;
};
template <typename K, typename V>
using ArgMap = std::conditional_t<Ordered<K>, std::map<K, V>, std::unordered_map<K, V>>;
}  // namespace detail

template <typename P, typename Arg>
class Family : public FamilyBase {
 public:
  using FamilyBuilder = typename P::template FamilyBuilder<Arg>;

  explicit Family(FamilyBuilder builder, ProviderOptions options = {})
      : FamilyBase(options), _builder(std::move(builder)) {}
  explicit Family(ProviderOptions options = {})
    requires requires { P::template defaultFamilyBuilder<Arg>(); }
      : Family(P::template defaultFamilyBuilder<Arg>(), options) {}

  const P& operator()(const Arg& arg) const {
    auto found = _members.find(arg);
    if (found != _members.end()) return *found->second;
    auto member = std::make_unique<Member>(P::bindArg(_builder, arg), options(), this, arg);
    const P& result = *member;
    _members.emplace(arg, std::move(member));
    return result;
  }

  // Replaces the builder of every member in one container.
  Override overrideWith(FamilyBuilder builder) const {
    return Override(this, [builder](ProviderContainer& c, const ProviderBase& p) {
      const auto& member = static_cast<const Member&>(p);
      return P::makeElement(c, p, P::bindArg(builder, member.arg));
    });
  }

  void forEachMember(const std::function<void(const ProviderBase&)>& visit) const override {
    for (const auto& [arg, member] : _members) visit(*member);
  }

 private:
  struct Member : P {
    Member(typename P::Builder builder, ProviderOptions options, const FamilyBase* family, Arg a)
        : P(std::move(builder), options, family), arg(std::move(a)) {}
    QString name() const override {
      QString text;
      if constexpr (requires(QDebug d, const Arg& a) { d << a; }) {
        QDebug(&text).noquote().nospace() << arg;
      } else {
        text = QStringLiteral("...");
      }
      return P::name() + QLatin1Char('(') + text + QLatin1Char(')');
    }
    Arg arg;
  };

  FamilyBuilder _builder;
  mutable detail::ArgMap<Arg, std::unique_ptr<Member>> _members;
};

template <typename T, typename Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template <typename T, typename Arg>
using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <typename T, typename Arg>
using StreamProviderFamily = Family<StreamProvider<T>, Arg>;
template <typename N, typename Arg>
using NotifierProviderFamily = Family<NotifierProvider<N>, Arg>;
template <typename T, typename Arg>
using StateProviderFamily = Family<StateProvider<T>, Arg>;

}  // namespace pm

// The code of a provider's value type, made once in the library instead of in every source that reads
// or overrides such a provider. Inside namespace pm, the header that declares the provider names its
// type extern (`PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<TopicRepository>);`) and the source that
// defines it, after its includes, makes it (`PELLMOOR_MAKE_PROVIDER(...);`). The same for future and stream
// providers. These are macros: a precompiled header that holds this file must be rebuilt when they change
// (scripts/ccache-env.sh).
#define PELLMOOR_PROVIDER_TYPES(how, ...)          \
  how template class ValueElement<__VA_ARGS__>;    \
  how template class ProviderElement<__VA_ARGS__>; \
  how template class Provider<__VA_ARGS__>
#define PELLMOOR_ASYNC_PROVIDER_TYPES(how, ...)             \
  how template class ValueElement<AsyncValue<__VA_ARGS__>>; \
  how template class AsyncElement<__VA_ARGS__>;
#define PELLMOOR_FUTURE_PROVIDER_TYPES(how, ...)  \
  PELLMOOR_ASYNC_PROVIDER_TYPES(how, __VA_ARGS__) \
  how template class FutureElement<__VA_ARGS__>;  \
  how template class FutureProvider<__VA_ARGS__>
#define PELLMOOR_STREAM_PROVIDER_TYPES(how, ...)  \
  PELLMOOR_ASYNC_PROVIDER_TYPES(how, __VA_ARGS__) \
  how template class Emitter<__VA_ARGS__>;        \
  how template class StreamElement<__VA_ARGS__>;  \
  how template class StreamProvider<__VA_ARGS__>
#define PELLMOOR_EXTERN_PROVIDER(...) PELLMOOR_PROVIDER_TYPES(extern, __VA_ARGS__)
#define PELLMOOR_MAKE_PROVIDER(...) PELLMOOR_PROVIDER_TYPES(, __VA_ARGS__)
#define PELLMOOR_EXTERN_FUTURE_PROVIDER(...) PELLMOOR_FUTURE_PROVIDER_TYPES(extern, __VA_ARGS__)
#define PELLMOOR_MAKE_FUTURE_PROVIDER(...) PELLMOOR_FUTURE_PROVIDER_TYPES(, __VA_ARGS__)
#define PELLMOOR_EXTERN_STREAM_PROVIDER(...) PELLMOOR_STREAM_PROVIDER_TYPES(extern, __VA_ARGS__)
#define PELLMOOR_MAKE_STREAM_PROVIDER(...) PELLMOOR_STREAM_PROVIDER_TYPES(, __VA_ARGS__)
