#include "core/di/di.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace pm;
using namespace std::chrono_literals;

namespace {

// What the test providers read and record; reset before every test.
struct World {
  static inline int source = 1;
  static inline int other = 10;
  static inline QStringList log;
  static void reset() {
    source = 1;
    other = 10;
    log.clear();
  }
};

class Di : public ::testing::Test {
 protected:
  void SetUp() override { World::reset(); }
  test::VirtualTime time;
};

// --- dependency tracking -----------------------------------------------------------------------------

inline const Provider<int> sourceProvider{[](Ref& ref) {
                                            World::log << QStringLiteral("build source");
                                            ref.onDispose([] { World::log << QStringLiteral("dispose source"); });
                                            return World::source;
                                          },
                                          {.name = "sourceProvider"}};
inline const Provider<int> parityProvider{[](Ref& ref) {
  World::log << QStringLiteral("build parity");
  return ref.watch(sourceProvider) % 2;
}};
inline const Provider<QString> labelProvider{[](Ref& ref) {
  World::log << QStringLiteral("build label");
  return QStringLiteral("parity %1, other %2").arg(ref.watch(parityProvider)).arg(World::other);
}};

TEST_F(Di, WatchRebuildsLazilyAndOnlyWhenAnInputReallyChanged) {
  ProviderContainer c;
  EXPECT_EQ(c.read(labelProvider), QStringLiteral("parity 1, other 10"));
  EXPECT_EQ(World::log, (QStringList{"build label", "build parity", "build source"}));

  World::log.clear();
  World::source = 3;  // same parity
  World::other = 20;
  c.invalidate(sourceProvider);
  EXPECT_EQ(World::log, QStringList{"dispose source"});  // nothing rebuilds until read

  World::log.clear();
  EXPECT_EQ(c.read(labelProvider), QStringLiteral("parity 1, other 10"));  // parity unchanged: label kept
  EXPECT_EQ(World::log, (QStringList{"build source", "build parity"}));

  World::log.clear();
  World::source = 4;
  c.invalidate(sourceProvider);
  EXPECT_EQ(c.read(labelProvider), QStringLiteral("parity 0, other 20"));
  EXPECT_EQ(World::log, (QStringList{"dispose source", "build source", "build parity", "build label"}));
}

TEST_F(Di, ReadDoesNotRecordADependency) {
  static const Provider<int> reader{[](Ref& ref) {
    World::log << QStringLiteral("build reader");
    return ref.read(sourceProvider) * 100;
  }};
  ProviderContainer c;
  EXPECT_EQ(c.read(reader), 100);
  World::source = 2;
  c.invalidate(sourceProvider);
  EXPECT_EQ(c.read(reader), 100);
  EXPECT_EQ(World::log.count(QStringLiteral("build reader")), 1);
}

// --- state holders -----------------------------------------------------------------------------------

struct Pair {
  int a = 0;
  int b = 0;
  bool operator==(const Pair&) const = default;
};

class PairNotifier : public Notifier<Pair> {
 public:
  Pair build(Ref& ref) override {
    ref.onDispose([] { World::log << QStringLiteral("dispose pair"); });
    return Pair{World::source, 0};
  }
  void setA(int a) { setState(Pair{a, state().b}); }
  void setB(int b) { setState(Pair{state().a, b}); }
  Task<> setALater(int a) {
    auto self = retain();
    co_await appClock().delay(100ms);
    if (!mounted()) co_return;
    setA(a);
  }
};

inline const NotifierProvider<PairNotifier> pairProvider{{.name = "pairProvider"}};
inline const Provider<int> sumProvider{[](Ref& ref) {
  World::log << QStringLiteral("build sum");
  const Pair p = ref.watch(pairProvider);
  return p.a + p.b;
}};
inline const Provider<int> aOnlyProvider{[](Ref& ref) {
  World::log << QStringLiteral("build aOnly");
  return ref.watch(pairProvider.select([](const Pair& p) { return p.a; })) * 10;
}};

TEST_F(Di, NotifierNotifiesWatchersOncePerRealChange) {
  ProviderContainer c;
  std::vector<std::pair<std::optional<int>, int>> sums;
  auto sub = c.listen(sumProvider, [&](const std::optional<int>& prev, const int& next) { sums.push_back({prev, next}); });
  auto& holder = c.notifier(pairProvider);
  World::log.clear();

  holder.setA(5);
  holder.setA(5);  // equal state: nobody hears of it
  holder.setB(2);
  EXPECT_EQ(World::log, (QStringList{"build sum", "build sum"}));
  EXPECT_EQ(sums, (std::vector<std::pair<std::optional<int>, int>>{{1, 5}, {5, 7}}));
  EXPECT_EQ(c.read(pairProvider), (Pair{5, 2}));
}

TEST_F(Di, SelectedWatchRebuildsOnlyWhenThePartChanges) {
  ProviderContainer c;
  EXPECT_EQ(c.read(aOnlyProvider), 10);
  World::log.clear();
  c.notifier(pairProvider).setB(7);
  EXPECT_EQ(c.read(aOnlyProvider), 10);
  c.notifier(pairProvider).setA(3);
  EXPECT_EQ(c.read(aOnlyProvider), 30);
  EXPECT_EQ(World::log, QStringList{"build aOnly"});
}

TEST_F(Di, InvalidatedHolderIsUnmountedAndItsLateSetStateIsDropped) {
  ProviderContainer c;
  auto& first = c.notifier(pairProvider);
  startDetached(first.setALater(9));
  World::source = 4;
  c.invalidate(pairProvider);
  EXPECT_FALSE(first.mounted());
  EXPECT_EQ(World::log, QStringList{"dispose pair"});
  auto& second = c.notifier(pairProvider);
  EXPECT_TRUE(second.mounted());
  time.advance(100ms);
  EXPECT_EQ(c.read(pairProvider), (Pair{4, 0}));

  startDetached(second.setALater(9));
  time.advance(100ms);
  EXPECT_EQ(c.read(pairProvider), (Pair{9, 0}));
}

inline const StateProvider<bool> flagProvider{[](Ref&) { return false; }};

TEST_F(Di, StateProviderIsSetFromOutside) {
  ProviderContainer c;
  int heard = 0;
  auto sub = c.listen(flagProvider, [&](const bool&) { ++heard; });
  c.notifier(flagProvider).setState(true);
  c.notifier(flagProvider).update([](const bool& v) { return !v; });
  EXPECT_FALSE(c.read(flagProvider));
  EXPECT_EQ(heard, 2);
}

// --- invalidate, listen -------------------------------------------------------------------------------

TEST_F(Di, InvalidateRunsDisposeCallbacksAndRebuildsAtOnceWhileListened) {
  ProviderContainer c;
  std::vector<int> heard;
  auto sub = c.listen(parityProvider, [&](const int& v) { heard.push_back(v); });
  World::log.clear();
  World::source = 2;
  c.invalidate(sourceProvider);
  EXPECT_EQ(World::log, (QStringList{"dispose source", "build source", "build parity"}));
  EXPECT_EQ(heard, std::vector<int>{0});
  World::source = 5;
  EXPECT_EQ(c.refresh(sourceProvider), 5);
  EXPECT_EQ(heard, (std::vector<int>{0, 1}));

  sub.close();
  World::log.clear();
  c.invalidate(sourceProvider);
  EXPECT_EQ(World::log, QStringList{"dispose source"});
}

TEST_F(Di, ListenWithSelectorAndFireImmediately) {
  ProviderContainer c;
  std::vector<std::pair<std::optional<int>, int>> heard;
  {
    auto sub = c.listen(
        pairProvider.select([](const Pair& p) { return p.b; }),
        [&](const std::optional<int>& prev, const int& next) { heard.push_back({prev, next}); }, true);
    auto& holder = c.notifier(pairProvider);
    holder.setA(4);  // not the selected part
    holder.setB(3);
    holder.setB(3);
    holder.setA(8);
    holder.setB(1);
  }
  c.notifier(pairProvider).setB(6);  // the subscription is gone
  EXPECT_EQ(heard, (std::vector<std::pair<std::optional<int>, int>>{{std::nullopt, 0}, {0, 3}, {3, 1}}));
}

TEST_F(Di, ListenInsideAProviderEndsWithItsValue) {
  static const Provider<int> echo{[](Ref& ref) {
    ref.listen(pairProvider, [](const Pair& p) { World::log << QStringLiteral("echo %1").arg(p.a); });
    return 0;
  }};
  ProviderContainer c;
  c.read(echo);
  c.notifier(pairProvider).setA(2);
  c.invalidate(echo);
  c.notifier(pairProvider).setA(3);
  EXPECT_EQ(World::log, QStringList{"echo 2"});
}

TEST_F(Di, DiamondSettlesOnceBeforeListenersHear) {
  static const Provider<int> left{[](Ref& ref) { return ref.watch(pairProvider).a + 1; }};
  static const Provider<int> right{[](Ref& ref) { return ref.watch(pairProvider).a * 2; }};
  static const Provider<int> both{[](Ref& ref) {
    World::log << QStringLiteral("build both");
    return ref.watch(left) + ref.watch(right);
  }};
  ProviderContainer c;
  std::vector<int> heard;
  auto sub = c.listen(both, [&](const int& v) { heard.push_back(v); });
  World::log.clear();
  c.notifier(pairProvider).setA(5);
  EXPECT_EQ(heard, std::vector<int>{16});
  EXPECT_EQ(World::log, QStringList{"build both"});
}

// --- auto-dispose and keep-alive ----------------------------------------------------------------------

inline const Provider<int> transientProvider{[](Ref& ref) {
                                               World::log << QStringLiteral("build transient");
                                               ref.onDispose([] { World::log << QStringLiteral("dispose transient"); });
                                               return World::source;
                                             },
                                             {.name = "transientProvider", .autoDispose = true}};
inline const Provider<int> keptProvider{[](Ref& ref) {
                                          if (World::other > 0) ref.keepAlive();
                                          return World::source;
                                        },
                                        {.autoDispose = true}};
inline const Provider<int> watchesTransientProvider{[](Ref& ref) { return ref.watch(transientProvider) + 1; },
                                                    {.autoDispose = true}};

TEST_F(Di, AutoDisposeDropsTheValueWhenTheLastUserGoes) {
  ProviderContainer c;
  c.read(transientProvider);
  EXPECT_TRUE(c.exists(transientProvider));
  time.frames().flush();  // the end of the event-loop turn
  EXPECT_FALSE(c.exists(transientProvider));
  EXPECT_EQ(World::log, (QStringList{"build transient", "dispose transient"}));

  World::log.clear();
  {
    auto sub = c.listen(watchesTransientProvider, [](const int&) {});
    time.frames().flush();
    EXPECT_TRUE(c.exists(transientProvider));  // watched by a listened value
  }
  c.disposeUnused();
  EXPECT_FALSE(c.exists(watchesTransientProvider));
  EXPECT_FALSE(c.exists(transientProvider));
  EXPECT_EQ(World::log, (QStringList{"build transient", "dispose transient"}));
}

TEST_F(Di, KeepAliveAndDefaultProvidersSurviveWithoutUsers) {
  ProviderContainer c;
  c.read(keptProvider);
  c.read(sourceProvider);
  c.disposeUnused();
  EXPECT_TRUE(c.exists(keptProvider));
  EXPECT_TRUE(c.exists(sourceProvider));

  World::other = 0;  // the next build does not ask to stay
  c.invalidate(keptProvider);
  c.read(keptProvider);
  c.disposeUnused();
  EXPECT_FALSE(c.exists(keptProvider));
}

// --- families -----------------------------------------------------------------------------------------

inline const ProviderFamily<QString, int> repeatFamily{[](Ref& ref, const int& times) {
                                                         World::log << QStringLiteral("build %1").arg(times);
                                                         return QStringLiteral("x").repeated(times * ref.watch(sourceProvider));
                                                       },
                                                       {.name = "repeatFamily"}};

struct Key {
  QString id;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const { return qHash(k.id); }
};
}  // namespace
template <>
struct std::hash<Key> : KeyHash {};
namespace {

inline const ProviderFamily<QString, Key> hashedFamily{[](Ref&, const Key& key) { return key.id + QStringLiteral("!"); }};

class CounterNotifier : public Notifier<int> {
 public:
  explicit CounterNotifier(int start) : _start(start) {}
  int build(Ref&) override { return _start; }
  void increment() { setState(state() + 1); }

 private:
  int _start;
};
inline const NotifierProviderFamily<CounterNotifier, int> counterFamily;

TEST_F(Di, FamiliesKeepOneValuePerArgument) {
  ProviderContainer c;
  EXPECT_EQ(&repeatFamily(2), &repeatFamily(2));
  EXPECT_EQ(repeatFamily(2).name(), QStringLiteral("repeatFamily(2)"));
  EXPECT_NE(&repeatFamily(2), &repeatFamily(3));
  EXPECT_EQ(c.read(repeatFamily(2)), QStringLiteral("xx"));
  EXPECT_EQ(c.read(repeatFamily(3)), QStringLiteral("xxx"));
  EXPECT_EQ(c.read(repeatFamily(2)), QStringLiteral("xx"));
  EXPECT_EQ(World::log, (QStringList{"build 2", "build source", "build 3"}));

  World::log.clear();
  c.invalidate(repeatFamily);  // every member
  c.read(repeatFamily(3));
  c.read(repeatFamily(2));
  EXPECT_EQ(World::log, (QStringList{"build 3", "build 2"}));
  EXPECT_EQ(c.read(hashedFamily(Key{QStringLiteral("a")})), QStringLiteral("a!"));

  c.notifier(counterFamily(5)).increment();
  EXPECT_EQ(c.read(counterFamily(5)), 6);
  EXPECT_EQ(c.read(counterFamily(1)), 1);
}

// --- overrides ----------------------------------------------------------------------------------------

struct Client {
  QString url;
};
inline const Provider<std::shared_ptr<Client>> clientProvider{
    [](Ref&) -> std::shared_ptr<Client> {
      throw Error(QStringLiteral("clientProvider must be overridden in the root scope"));
    },
    {.name = "clientProvider"}};
inline const Provider<QString> urlProvider{[](Ref& ref) { return ref.watch(clientProvider)->url; }};

class FakeCounter : public CounterNotifier {
 public:
  FakeCounter() : CounterNotifier(100) {}
};

TEST_F(Di, OverridesReplaceProvidersAndFamiliesInTheirContainer) {
  {
    ProviderContainer plain;
    try {
      plain.read(urlProvider);
      FAIL() << "expected the override error";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("clientProvider must be overridden in the root scope"));
    }
  }
  auto client = std::make_shared<Client>(Client{QStringLiteral("http://local")});
  ProviderContainer c({clientProvider.overrideWithValue(client),
                       sourceProvider.overrideWith([](Ref&) { return 42; }),
                       repeatFamily.overrideWith([](Ref&, const int& n) { return QString::number(n); }),
                       counterFamily.overrideWith([](const int&) { return std::make_shared<FakeCounter>(); })});
  EXPECT_EQ(c.read(urlProvider), QStringLiteral("http://local"));
  EXPECT_EQ(c.read(clientProvider).get(), client.get());
  EXPECT_EQ(c.read(parityProvider), 0);
  EXPECT_EQ(c.read(repeatFamily(7)), QStringLiteral("7"));
  EXPECT_EQ(c.read(counterFamily(1)), 100);
  ProviderContainer other;
  EXPECT_EQ(other.read(sourceProvider), 1);
}

// --- errors and cycles --------------------------------------------------------------------------------

inline const Provider<int> failingProvider{[](Ref& ref) {
  if (ref.watch(sourceProvider) < 0) throw Error(QStringLiteral("negative"));
  return 1;
}};
inline const Provider<int> dependsOnFailingProvider{[](Ref& ref) { return ref.watch(failingProvider) + 1; }};

TEST_F(Di, BuildFailuresAreRethrownToReadersAndListenersHearThem) {
  ProviderContainer c;
  QStringList errors;
  auto sub = c.listen(dependsOnFailingProvider, [](const int&) {}, false,
                      [&](std::exception_ptr e) { errors << describeException(e); });
  World::source = -1;
  c.invalidate(sourceProvider);
  EXPECT_EQ(errors, QStringList{"negative"});
  EXPECT_THROW(c.read(dependsOnFailingProvider), Error);
  EXPECT_THROW(c.read(dependsOnFailingProvider), Error);  // the failure stays until an input changes
  World::source = 1;
  c.invalidate(sourceProvider);
  EXPECT_EQ(c.read(dependsOnFailingProvider), 2);
}

const Provider<int>& cycleB();
inline const Provider<int> cycleA{[](Ref& ref) { return ref.watch(cycleB()); }, {.name = "cycleA"}};
const Provider<int>& cycleB() {
  static const Provider<int> provider{[](Ref& ref) { return ref.watch(cycleA); }, {.name = "cycleB"}};
  return provider;
}

TEST_F(Di, ACycleIsAClearError) {
  ProviderContainer c;
  try {
    c.read(cycleA);
    FAIL() << "expected a cycle error";
  } catch (const ProviderCycleError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("provider dependency cycle: cycleA -> cycleB -> cycleA"));
  }
}

// --- disposal of the container ------------------------------------------------------------------------

TEST_F(Di, ContainerDisposesEverythingNewestFirst) {
  {
    ProviderContainer c;
    auto sub = c.listen(sumProvider, [](const int&) {});
    c.read(transientProvider);
    World::log.clear();
  }
  // sum watches pair: pair was built first, so it goes last.
  EXPECT_EQ(World::log, (QStringList{"dispose transient", "dispose pair"}));
}

TEST_F(Di, RootContainerIsWhatTheAppSets) {
  EXPECT_FALSE(hasRootContainer());
  {
    ProviderContainer c;
    setRootContainer(&c);
    EXPECT_EQ(&rootContainer(), &c);
  }
  EXPECT_FALSE(hasRootContainer());
  EXPECT_THROW(rootContainer(), Error);
}

}  // namespace

// --- asynchronous values ------------------------------------------------------------------------------

namespace {

inline const FutureProvider<int> slowProvider{[](Ref& ref) -> Task<int> {
                                                const int v = ref.watch(sourceProvider);
                                                World::log << QStringLiteral("start slow %1").arg(v);
                                                co_await appClock().delay(100ms);
                                                if (v < 0) throw Error(QStringLiteral("slow failed"));
                                                co_return v * 10;
                                              },
                                              {.name = "slowProvider"}};
inline const FutureProvider<int> doubledProvider{[](Ref& ref) -> Task<int> {
  World::log << QStringLiteral("start doubled");
  const int v = co_await ref.watchFuture(slowProvider);
  co_return v * 2;
}};

QString describe(const AsyncValue<int>& v) {
  const QString value = v.hasValue() ? QString::number(*v.value()) : QStringLiteral("-");
  switch (v.kind()) {
    case AsyncValue<int>::Kind::Loading: return QStringLiteral("loading ") + value;
    case AsyncValue<int>::Kind::Data: return QStringLiteral("data ") + value;
    case AsyncValue<int>::Kind::Error: return QStringLiteral("error ") + value + QLatin1Char(' ') + v.errorText();
  }
  return {};
}

TEST_F(Di, FutureProviderLoadsSettlesAndKeepsItsValueWhileReloading) {
  ProviderContainer c;
  QStringList heard;
  auto sub = c.listen(slowProvider, [&](const AsyncValue<int>& v) { heard << describe(v); });
  EXPECT_EQ(describe(c.read(slowProvider)), QStringLiteral("loading -"));
  time.advance(100ms);
  World::source = 2;
  c.invalidate(sourceProvider);
  time.advance(100ms);
  World::source = -1;
  c.invalidate(sourceProvider);
  time.advance(100ms);
  EXPECT_EQ(heard, (QStringList{"data 10", "loading 10", "data 20", "loading 20", "error 20 slow failed"}));
}

TEST_F(Di, AwaitingAFutureFollowsReloadsAndRethrowsFailures) {
  ProviderContainer c;
  std::optional<int> got;
  QString failure;
  auto await = [&]() -> Task<> {
    try {
      got = co_await c.future(slowProvider);
    } catch (const Error& e) {
      failure = e.message();
    }
  };
  startDetached(await());
  time.advance(50ms);
  World::source = 4;
  c.invalidate(sourceProvider);  // the waiter keeps it listened: it restarts at once
  time.advance(50ms);
  EXPECT_FALSE(got);
  time.advance(50ms);
  EXPECT_EQ(got, 40);

  got.reset();
  startDetached(await());  // settled: answers at once
  EXPECT_EQ(got, 40);

  World::source = -3;
  c.invalidate(sourceProvider);
  startDetached(await());
  time.advance(100ms);
  EXPECT_EQ(failure, QStringLiteral("slow failed"));
}

TEST_F(Di, WatchFutureRebuildsWhenTheSourceRestartsNotWhenItSettles) {
  ProviderContainer c;
  auto sub = c.listen(doubledProvider, [](const AsyncValue<int>&) {});
  time.advance(100ms);
  EXPECT_EQ(c.read(doubledProvider).value(), 20);
  EXPECT_EQ(World::log.count(QStringLiteral("start doubled")), 1);
  World::source = 3;
  c.invalidate(sourceProvider);
  time.advance(100ms);
  EXPECT_EQ(c.read(doubledProvider).value(), 60);
  EXPECT_EQ(World::log.count(QStringLiteral("start doubled")), 2);
}

inline const FutureProvider<int> transientFutureProvider{[](Ref& ref) -> Task<int> {
                                                           ref.onDispose([] { World::log << QStringLiteral("dispose future"); });
                                                           co_await appClock().delay(10ms);
                                                           co_return 7;
                                                         },
                                                         {.autoDispose = true}};

TEST_F(Di, AnAwaitedAutoDisposeFutureLivesUntilItSettles) {
  ProviderContainer c;
  std::optional<int> got;
  auto awaitValue = [&]() -> Task<> { got = co_await c.future(transientFutureProvider); };  // named: the coroutine outlives the statement
  startDetached(awaitValue());
  c.disposeUnused();
  EXPECT_TRUE(World::log.isEmpty());
  time.advance(10ms);
  EXPECT_EQ(got, 7);
  c.disposeUnused();
  EXPECT_EQ(World::log, QStringList{"dispose future"});
}

extern const FutureProvider<int>& asyncCycleB();
inline const FutureProvider<int> asyncCycleA{[](Ref& ref) -> Task<int> {
                                               co_await appClock().delay(10ms);
                                               co_return co_await ref.watchFuture(asyncCycleB());
                                             },
                                             {.name = "asyncCycleA"}};
const FutureProvider<int>& asyncCycleB() {
  static const FutureProvider<int> provider{
      [](Ref& ref) -> Task<int> { co_return co_await ref.watchFuture(asyncCycleA); }, {.name = "asyncCycleB"}};
  return provider;
}

TEST_F(Di, AnAsyncCycleEndsInAnError) {
  ProviderContainer c;
  auto sub = c.listen(asyncCycleA, [](const AsyncValue<int>&) {});
  time.advance(10ms);
  const auto value = c.read(asyncCycleA);
  ASSERT_TRUE(value.hasError());
  EXPECT_EQ(value.errorText(), QStringLiteral("provider dependency cycle: asyncCycleA -> asyncCycleB -> asyncCycleA"));
}

// --- streams ------------------------------------------------------------------------------------------

struct Feed {
  static inline std::vector<Emitter<int>> emitters;
  static void emit(int v) { emitters.back()(v); }
};

inline const StreamProvider<int> feedProvider{[](Ref& ref, Emitter<int> emit) {
                                                Feed::emitters.push_back(emit);
                                                World::log << QStringLiteral("subscribe feed");
                                                ref.onDispose([] { World::log << QStringLiteral("cancel feed"); });
                                              },
                                              {.name = "feedProvider", .autoDispose = true}};

TEST_F(Di, StreamProviderDeliversEveryEventAndCleansUp) {
  Feed::emitters.clear();
  ProviderContainer c;
  QStringList heard;
  auto sub = c.listen(feedProvider, [&](const AsyncValue<int>& v) { heard << describe(v); });
  Feed::emit(1);
  Feed::emit(1);  // equal events are still events
  std::optional<int> got;
  auto awaitValue = [&]() -> Task<> { got = co_await c.future(feedProvider); };  // named: the coroutine outlives the statement
  startDetached(awaitValue());
  EXPECT_EQ(got, 1);

  c.invalidate(feedProvider);  // listened: subscribes again at once
  Feed::emitters.front()(99);  // the old subscription's late event goes nowhere
  Feed::emit(2);
  Feed::emitters.back().error(std::make_exception_ptr(Error(QStringLiteral("down"))));
  EXPECT_EQ(heard, (QStringList{"data 1", "data 1", "loading 1", "data 2", "error 2 down"}));
  EXPECT_EQ(World::log, (QStringList{"subscribe feed", "cancel feed", "subscribe feed"}));

  sub.close();
  time.frames().flush();
  EXPECT_EQ(World::log.last(), QStringLiteral("cancel feed"));
  EXPECT_FALSE(Feed::emitters.back().isActive());
  Feed::emitters.clear();
}

inline const StreamProvider<bool> signedInProvider{[](Ref&, Emitter<bool> emit) { emit(true); }};

TEST_F(Di, EventsSentWhileBuildingArriveAfterTheBuild) {
  ProviderContainer c;
  QStringList heard;
  auto sub = c.listen(
      signedInProvider.select([](const AsyncValue<bool>& v) { return v.valueOr(false); }),
      [&](const bool& signedIn) { heard << (signedIn ? QStringLiteral("in") : QStringLiteral("out")); }, true);
  EXPECT_EQ(heard, (QStringList{"out", "in"}));
}

inline const FutureProviderFamily<int, int> timesTenFamily{[](Ref&, const int& n) -> Task<int> {
  co_await appClock().delay(1ms);
  co_return n * 10;
}};
inline const StreamProviderFamily<QString, QString> echoFamily{
    [](Ref&, Emitter<QString> emit, const QString& word) { emit(word + word); }};
inline const StateProviderFamily<int, QString> lengthFamily{[](Ref&, const QString& word) { return int(word.size()); }};

TEST_F(Di, EveryKindHasFamilies) {
  ProviderContainer c;
  std::optional<int> got;
  auto awaitValue = [&]() -> Task<> { got = co_await c.future(timesTenFamily(4)); };
  startDetached(awaitValue());
  time.advance(1ms);
  EXPECT_EQ(got, 40);
  c.read(echoFamily(QStringLiteral("ab")));
  EXPECT_EQ(c.read(echoFamily(QStringLiteral("ab"))).value(), QStringLiteral("abab"));
  c.notifier(lengthFamily(QStringLiteral("abc"))).setState(9);
  EXPECT_EQ(c.read(lengthFamily(QStringLiteral("abc"))), 9);
  EXPECT_EQ(c.read(lengthFamily(QStringLiteral("ab"))), 2);
}

TEST_F(Di, OverriddenAsyncProvidersSettleWithTheirValue) {
  ProviderContainer c({slowProvider.overrideWithValue(5), feedProvider.overrideWithValue(6)});
  EXPECT_EQ(describe(c.read(slowProvider)), QStringLiteral("data 5"));
  std::optional<int> got;
  auto awaitValue = [&]() -> Task<> { got = co_await c.future(feedProvider); };  // named: the coroutine outlives the statement
  startDetached(awaitValue());
  EXPECT_EQ(got, 6);
}

}  // namespace
