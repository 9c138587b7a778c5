// The root state against the development server: set-up at sign-in, tear-down at sign-out, the
// reconnect after a disconnect or a resume, and the invalidations after the services' change reports.
#include "app/larchwell_app_state.h"
#include "app/main.h"

#include "core/services/pb_client.h"
#include "core/services/stats_publish.h"
#include "core/services/sync_outbox.h"
#include "features/auth/data/auth_repository.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/domain/session.h"
#include "platform/app_lifecycle.h"
#include "platform/method_channel.h"
#include "support/backend_test.h"
#include "support/test_env.h"
#include "sync/stats_publisher.h"

#include <gtest/gtest.h>

#include <map>

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using devserver::DevServer;

// Wraps a real service: every start and stop goes into the log, and a test can slow, fail or hold
// one down.
class Recorded : public RootSyncService {
 public:
  struct Controls {
    QStringList log;
    std::map<QString, Millis> stopDelay;
    std::map<QString, Millis> startDelay;
    std::map<QString, bool> failStart;
    std::map<QString, bool> stayDown;
    std::map<QString, std::function<void()>> callbacks;
    int created = 0;
  };

  Recorded(QString name, std::shared_ptr<RootSyncService> real, std::shared_ptr<Controls> controls)
      : _name(std::move(name)), _real(std::move(real)), _c(std::move(controls)) {}

  Task<> start() override { return run(_real, _c, _name, true); }
  Task<> stop() override { return run(_real, _c, _name, false); }
  bool isStarted() const override { return _real->isStarted() && !_c->stayDown[_name]; }

 private:
  static Task<> run(std::shared_ptr<RootSyncService> real, std::shared_ptr<Controls> c, QString name,
                    bool start) {
    const QString verb = start ? QStringLiteral("start ") : QStringLiteral("stop ");
    c->log << verb + name;
    const Millis delay = start ? c->startDelay[name] : c->stopDelay[name];
    if (delay.count() > 0) co_await appClock().delay(delay);
    if (start && c->failStart[name]) throw Error(QStringLiteral("no route to host"));
    if (start) {
      co_await real->start();
    } else {
      co_await real->stop();
    }
    c->log << verb + name + QStringLiteral(" done");
  }

  QString _name;
  std::shared_ptr<RootSyncService> _real;
  std::shared_ptr<Controls> _c;
};

RootServiceFactory recordedServices(std::shared_ptr<Recorded::Controls> c) {
  const RootServiceFactory real = defaultRootServices();
  auto wrap = [c](const QString& name, std::shared_ptr<RootSyncService> service) {
    ++c->created;
    c->log << QStringLiteral("create ") + name;
    return std::shared_ptr<RootSyncService>(std::make_shared<Recorded>(name, std::move(service), c));
  };
  RootServiceFactory f;
  f.session = [real, wrap, c](std::shared_ptr<PocketBase> pb, RootServiceFactory::ChangeCallback onChange) {
    c->callbacks[QStringLiteral("session")] = onChange;
    return wrap(QStringLiteral("session"), real.session(std::move(pb), onChange));
  };
  f.timer = [real, wrap](std::shared_ptr<PocketBase> pb, RootServiceFactory::TimerCallback callback) {
    RootServiceFactory::Timer timer = real.timer(std::move(pb), std::move(callback));
    timer.service = wrap(QStringLiteral("timer"), timer.service);
    return timer;
  };
  f.data = [real, wrap, c](std::shared_ptr<PocketBase> pb, RootServiceFactory::ChangeCallback onChange) {
    c->callbacks[QStringLiteral("data")] = onChange;
    return wrap(QStringLiteral("data"), real.data(std::move(pb), onChange));
  };
  f.usage = [real, wrap, c](std::shared_ptr<PocketBase> pb, RootServiceFactory::ChangeCallback onChange) {
    c->callbacks[QStringLiteral("usage")] = onChange;
    return wrap(QStringLiteral("usage"), real.usage(std::move(pb), onChange));
  };
  return f;
}

CategoryProgress progressWithXp(int xp) {
  CategoryProgress p;
  p.level = CategoryLevel::fromXp(xp);
  return p;
}

Task<CategoryProgress> studyProgress(Ref&) { co_return progressWithXp(120); }
Task<CategoryProgress> sleepProgress(Ref&) { co_return progressWithXp(30); }
Task<CategoryProgress> noProgress(Ref&) { co_return CategoryProgress{}; }

class AppStateTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    ann = addUser("ann@example.com", "Ann");
    store::setAppStore(&store);
    HostContext host{nullptr, {}};
    StartupSteps steps = defaultStartupSteps(host);
    steps.initStore(dir.path());
    steps.registerAdapters();
    for (const auto& open : steps.openBoxes) runSync(open());
    runSync(steps.migrate());
    pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
    MethodChannel::setHandler(kUsageTrackerChannel, [](const QString&, const QVariant&) -> Task<QVariant> {
      co_return QVariant();
    });
  }
  // Disposes the state and the root scope once what they started has ended.
  void endState() {
    if (state) {
      // The tear-down holds the state until its stops end.
      std::weak_ptr<LarchwellAppState> gone = state;
      state->dispose();
      state.reset();
      waitUntil([&] {
        settle(1);
        return gone.expired();
      }, 20000);
    }
    // Lets a soft-focus value still waiting on the clock end before its container goes.
    waitForBackendCalls();
    time.advance(1s);
    waitUntil([&] { return softFocusEnds == softFocusBuilds; });
    container.reset();
  }
  void TearDown() override {
    endState();
    drainBackgroundWrites();
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    store.closeAll();
    store::setAppStore(nullptr);
    BackendTest::TearDown();
  }

  // The root scope as the app makes it, with the progress of each category fixed and the usage
  // views counted.
  void makeState(RootServiceFactory services = defaultRootServices()) {
    std::vector<Override> overrides = rootStateOverrides();
    overrides.push_back(pbClientProvider.overrideWithValue(pb));
    overrides.push_back(studyProgressProvider.overrideWith(studyProgress));
    overrides.push_back(sleepProgressProvider.overrideWith(sleepProgress));
    overrides.push_back(sportProgressProvider.overrideWith(noProgress));
    overrides.push_back(screenTimeProgressProvider.overrideWith(noProgress));
    int* feeds = &usageFeedBuilds;
    overrides.push_back(usageFeedProvider.overrideWith([feeds](Ref&) -> Task<QList<AppUsageEntry>> {
      ++*feeds;
      co_return QList<AppUsageEntry>{};
    }));
    int* softs = &softFocusBuilds;
    int* softEnds = &softFocusEnds;
    // Soft focus is computed from the categorized usage, so a usage change makes it stale.
    overrides.push_back(softFocusSyncProvider.overrideWith([softs, softEnds](Ref& ref) -> Task<double> {
      ++*softs;
      co_await ref.watchFuture(categorizedUsageProvider);
      co_await appClock().delay(Millis(500));
      ++*softEnds;
      co_return 0.0;
    }));
    int* summaries = &summaryBuilds;
    overrides.push_back(statsSummaryProvider.overrideWith([summaries](Ref&) -> Task<UsageSummary> {
      ++*summaries;
      co_return UsageSummary{};
    }));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    state = std::make_shared<LarchwellAppState>(*container, std::move(services));
    state->initState();
    // Keep the counted views alive, as screens watching them would.
    watched.push_back(container->listen(usageFeedProvider, [](const auto&) {}));
    watched.push_back(container->listen(statsSummaryProvider, [](const auto&) {}));
  }

  void signIn() {
    runSync(pb->collection(QStringLiteral("users"))
                .authWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(kTestPassword)));
  }
  // Lets frames end and virtual time pass, a little at a time; time moves only once every backend call
  // under way has its answer, so a slow machine never runs out a call's time limit.
  void settle(int rounds = 6) {
    for (int i = 0; i < rounds; ++i) {
      time.frames().flush();
      if (!waitForBackendCalls()) ADD_FAILURE() << "backend calls without an answer";
      time.advance(100ms);
    }
    time.frames().flush();
  }
  // Signs in and waits until the set-up's four starts have ended, so that a test's log begins after them.
  void signInAndStart(const Recorded::Controls& c) {
    signIn();
    ASSERT_TRUE(waitUntil([&] {
      settle(1);
      for (const char* name : {"session", "timer", "data", "usage"})
        if (!c.log.contains(QStringLiteral("start %1 done").arg(QLatin1String(name)))) return false;
      return true;
    }));
    settle();
  }
  bool servicesStarted() {
    return state->sessionSync() && state->sessionSync()->isStarted() && state->timerSync()->isStarted() &&
           state->dataSync()->isStarted() && state->usageSync()->isStarted();
  }
  int countOf(const QStringList& lines, const QString& line) { return static_cast<int>(lines.count(line)); }
  void emitDisconnect() { Q_EMIT pb->realtime().disconnected(); }

  VirtualTime time;
  LogCapture logs;
  std::string ann;
  std::unique_ptr<ProviderContainer> container;
  std::shared_ptr<LarchwellAppState> state;
  std::vector<Subscription> watched;
  int usageFeedBuilds = 0;
  int softFocusBuilds = 0;
  int softFocusEnds = 0;
  int summaryBuilds = 0;
};

const QStringList kOnePass = {QStringLiteral("stop session"),  QStringLiteral("stop session done"),
                              QStringLiteral("start session"), QStringLiteral("start session done"),
                              QStringLiteral("stop timer"),    QStringLiteral("stop timer done"),
                              QStringLiteral("start timer"),   QStringLiteral("start timer done"),
                              QStringLiteral("stop data"),     QStringLiteral("stop data done"),
                              QStringLiteral("start data"),    QStringLiteral("start data done"),
                              QStringLiteral("stop usage"),    QStringLiteral("stop usage done"),
                              QStringLiteral("start usage"),   QStringLiteral("start usage done")};

TEST_F(AppStateTest, SignInSetsEverythingUpAndSignOutTearsItDown) {
  // Written while signed out: a session and a night that the server has not seen.
  Session session;
  session.id = QStringLiteral("offlinesession1");
  session.durationSeconds = 900;
  session.completedAt = time.clock().now();
  store.openedBox<Session>(QStringLiteral("sessions"))->put(session.id, session);
  SleepRecord night;
  night.id = QStringLiteral("offlinenight001");
  night.bedtime = time.clock().now().addSecs(-8 * 3600);
  night.wakeTime = time.clock().now();
  night.date = QStringLiteral("2026-01-01");
  store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->put(night.id, night);

  makeState();
  EXPECT_FALSE(state->signedIn());
  EXPECT_EQ(container->read(statsPublishTargetProvider), nullptr);

  signIn();
  ASSERT_TRUE(state->signedIn());
  EXPECT_NE(container->read(statsPublishTargetProvider), nullptr);
  EXPECT_NE(container->read(timerStatePublisherProvider), nullptr);
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return servicesStarted() && server.records("user_stats").size() == 1 &&
           server.records("sleep_records").size() == 1 && server.records("sessions").size() == 1;
  }));
  // The publish after the full sync carries the features' own progress.
  const auto stats = server.records("user_stats").front();
  EXPECT_EQ(stats["study_xp"], 120);
  EXPECT_EQ(stats["sleep_xp"], 30);
  // The unsynced records survived the full sync and are marked as sent.
  const auto kept = store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->get(night.id);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(waitUntil([&] {
    return store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->get(night.id)->syncedToServer;
  }));
  EXPECT_TRUE(store.openedBox<Session>(QStringLiteral("sessions"))->get(session.id).has_value());
  EXPECT_FALSE(logs.contains("[app] full sync: "));

  pb->authStore().clear();
  EXPECT_FALSE(state->signedIn());
  EXPECT_EQ(state->sessionSync(), nullptr);
  EXPECT_EQ(state->statsSync(), nullptr);
  EXPECT_EQ(container->read(statsPublishTargetProvider), nullptr);
  EXPECT_EQ(container->read(timerStatePublisherProvider), nullptr);
  EXPECT_EQ(container->notifier(timerProvider).publishWatermark(), 0);
  // A disconnect reported after sign-out does nothing.
  emitDisconnect();
  EXPECT_FALSE(state->reconnectPending());
  EXPECT_TRUE(waitUntil([&] {
    settle(1);
    return !state->tearingDown();
  }));
  EXPECT_FALSE(logs.contains("[app] realtime disconnected"));
}

TEST_F(AppStateTest, SignOutEndsTheSubscriptionsBeforeTheTokenGoes) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  signInAndStart(*c);
  // A screen's own subscription (a group's live timers) keeps the connection open after the services end theirs.
  const RealtimeCallback ignore = [](const RealtimeEvent&) {};
  const UnsubscribeFunc groupView = runSync(pb->collection(QStringLiteral("timer_state"))
                                                .subscribe(QStringLiteral("*"), ignore, SubscribeOptions{}));
  c->log.clear();
  logs.clear();

  runSync(AuthRepository(pb).signOut());
  EXPECT_FALSE(state->signedIn());
  EXPECT_TRUE(pb->authStore().token().isEmpty());
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return !state->tearingDown();
  }));
  for (const char* name : {"session", "timer", "data", "usage"})
    EXPECT_TRUE(c->log.contains(QStringLiteral("stop %1 done").arg(QLatin1String(name)))) << name;
  // No subscription change went out without the token: nothing refused, nothing logged.
  for (const QString& line : logs.lines())
    EXPECT_FALSE(line.contains(QStringLiteral("error"))) << line.toStdString();
  EXPECT_FALSE(logs.contains("[app] realtime disconnected"));
  runSync(groupView());  // the view closing afterwards sends nothing either
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST_F(AppStateTest, AlreadySignedInAtStartSetsUpAndCapturesTheContainerItself) {
  signIn();
  makeState();
  EXPECT_TRUE(state->signedIn());
  // Set-up ran before the first frame ended.
  EXPECT_EQ(state->capturedContainer(), container.get());
  EXPECT_NE(state->statsSync(), nullptr);
}

TEST_F(AppStateTest, QuickSignOutAndInWaitsForTheTearDownsStops) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  signInAndStart(*c);
  c->stopDelay[QStringLiteral("data")] = 1s;
  c->log.clear();

  const QString token = pb->authStore().token();
  const Json record = pb->authStore().record();
  pb->authStore().clear();
  EXPECT_TRUE(state->tearingDown());
  pb->authStore().save(token, record);
  EXPECT_TRUE(state->signedIn());
  EXPECT_EQ(state->sessionSync(), nullptr);
  EXPECT_FALSE(c->log.contains(QStringLiteral("create session")));

  time.advance(1s);
  waitUntil([&] { return c->log.contains(QStringLiteral("create session")); });
  const int created = static_cast<int>(c->log.indexOf(QStringLiteral("create session")));
  for (const char* name : {"session", "timer", "data", "usage"})
    EXPECT_LT(c->log.indexOf(QStringLiteral("stop ") + QLatin1String(name) + QStringLiteral(" done")),
              created)
        << name;
  EXPECT_NE(state->sessionSync(), nullptr);
  EXPECT_FALSE(state->tearingDown());
}

TEST_F(AppStateTest, TwoDisconnectsWithinThreeSecondsGiveOneReconnect) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  signInAndStart(*c);
  c->log.clear();

  emitDisconnect();
  time.advance(2s);
  emitDisconnect();
  time.advance(2900ms);
  EXPECT_TRUE(c->log.isEmpty());
  time.advance(100ms);
  ASSERT_TRUE(waitUntil([&] { return c->log.size() >= kOnePass.size(); }));
  settle();
  EXPECT_EQ(c->log, kOnePass);
  EXPECT_EQ(countOf(logs.lines(), QStringLiteral("[app] realtime disconnected — reconnecting in 3s")), 2);

  // A reconnect armed and then signed out never runs.
  c->log.clear();
  emitDisconnect();
  pb->authStore().clear();
  settle();
  c->log.clear();
  time.advance(5s);
  EXPECT_TRUE(c->log.isEmpty());
}

TEST_F(AppStateTest, AReconnectAskedDuringAPassRunsExactlyOneMore) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  signInAndStart(*c);
  c->log.clear();
  c->startDelay[QStringLiteral("timer")] = 1s;

  AppLifecycle::instance().systemResumed();
  EXPECT_TRUE(state->reconnecting());
  // Twice more while the pass runs: one further pass all the same.
  AppLifecycle::instance().systemResumed();
  startDetached(state->_reconnect());
  time.advance(1s);
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return !state->reconnecting() && c->log.size() >= 2 * kOnePass.size();
  }));
  time.advance(2s);
  settle();
  EXPECT_EQ(c->log, kOnePass + kOnePass);

  // Signed out meanwhile: the pass skips the dropped services and no further pass runs.
  c->log.clear();
  AppLifecycle::instance().systemResumed();
  startDetached(state->_reconnect());
  pb->authStore().clear();
  time.advance(1s);
  settle();
  EXPECT_FALSE(state->reconnecting());
  EXPECT_EQ(c->log.count(QStringLiteral("stop session")), 2);  // the pass's and the tear-down's
  EXPECT_FALSE(c->log.contains(QStringLiteral("start usage")));
}

TEST_F(AppStateTest, ARefusedTokenRefreshSignsOutAndTearsDown) {
  for (const int status : {401, 403}) {
    SCOPED_TRACE(status);
    DevServer::Fault refuse;
    refuse.status = status;
    server.setFault("POST", "/api/collections/users/auth-refresh", refuse);
    makeState();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return !state->signedIn(); }));
    EXPECT_TRUE(pb->authStore().token().isEmpty());
    EXPECT_EQ(state->sessionSync(), nullptr);
    EXPECT_EQ(container->read(statsPublishTargetProvider), nullptr);
    endState();
    server.clearFaults();
  }
  // Another failure keeps the sign-in.
  DevServer::Fault down;
  down.status = 503;
  server.setFault("POST", "/api/collections/users/auth-refresh", down);
  makeState();
  signIn();
  settle();
  EXPECT_TRUE(state->signedIn());
  EXPECT_FALSE(pb->authStore().token().isEmpty());
}

TEST_F(AppStateTest, AFailedFullSyncIsLoggedOnceAndTheViewsAndPublishFollow) {
  DevServer::Fault broken;
  broken.status = 500;
  server.setFault("GET", "/api/collections/topics/records", broken);
  makeState();
  signIn();
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return server.records("user_stats").size() == 1;
  }));
  settle(12);
  int fullSyncLines = 0;
  for (const QString& line : logs.lines())
    if (line.startsWith(QStringLiteral("[app] full sync: "))) ++fullSyncLines;
  EXPECT_EQ(fullSyncLines, 1) << logs.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(logs.contains("[app] full sync: topics: HTTP 500"));
  EXPECT_GE(usageFeedBuilds, 2);
  EXPECT_GE(summaryBuilds, 2);
  EXPECT_GE(softFocusBuilds, 1);
}

TEST_F(AppStateTest, TheUsageReportRefreshesTheStudyViewsOnlyAfterSoftFocus) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  signIn();
  settle(12);
  time.advance(1s);
  settle();
  const int feeds = usageFeedBuilds;
  const int softs = softFocusBuilds;
  const int summaries = summaryBuilds;

  c->callbacks[QStringLiteral("usage")]();
  EXPECT_EQ(usageFeedBuilds, feeds);  // nothing before the frame ends
  time.frames().flush();
  waitUntil([&] { return usageFeedBuilds > feeds && softFocusBuilds > softs; });
  EXPECT_EQ(usageFeedBuilds, feeds + 1);
  EXPECT_EQ(softFocusBuilds, softs + 1);
  EXPECT_EQ(summaryBuilds, summaries);  // soft focus is still being computed
  time.advance(500ms);
  waitUntil([&] { return summaryBuilds > summaries; });
  EXPECT_EQ(summaryBuilds, summaries + 1);
}

TEST_F(AppStateTest, AReconnectThatLeavesAServiceDownRetriesWithGrowingWaits) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  signInAndStart(*c);
  c->stayDown[QStringLiteral("data")] = true;
  c->log.clear();

  const auto stops = [&] { return static_cast<int>(c->log.count(QStringLiteral("stop session"))); };
  const auto waits = [&] {
    QStringList found;
    for (const QString& line : logs.lines())
      if (line.startsWith(QStringLiteral("[app] reconnect incomplete")))
        found << line.section(QLatin1Char(' '), -1);
    return found;
  };
  // Polls without moving the clock, so each wait is measured from the pass that scheduled it.
  const auto passEnds = [&](int passes) {
    return waitUntil([&] {
      time.frames().flush();
      return !state->reconnecting() && stops() == passes;
    });
  };

  emitDisconnect();
  int seconds = 3;
  for (int pass = 1; pass <= 7; ++pass) {
    const int before = stops();
    time.advance(std::chrono::seconds(seconds) - 100ms);
    // A pass starts inside the timer's own call: one due too early has logged its first stop by now.
    ASSERT_EQ(stops(), before) << "early pass " << pass;
    time.advance(100ms);
    ASSERT_TRUE(passEnds(before + 1)) << "pass " << pass;
    ASSERT_TRUE(waitUntil([&] { return waits().size() == pass; })) << "retry after pass " << pass;
    seconds = waits().last().chopped(1).toInt();
  }
  EXPECT_EQ(waits(), (QStringList{QStringLiteral("3s"), QStringLiteral("6s"), QStringLiteral("12s"),
                                  QStringLiteral("24s"), QStringLiteral("48s"), QStringLiteral("60s"),
                                  QStringLiteral("60s")}));

  // A pass that gets everything up ends the retries; the next failure starts over at 3 s.
  c->stayDown[QStringLiteral("data")] = false;
  time.advance(60s);
  ASSERT_TRUE(waitUntil([&] {
    time.frames().flush();
    return !state->reconnecting() && !state->reconnectPending();
  }));
  logs.clear();
  c->failStart[QStringLiteral("usage")] = true;
  AppLifecycle::instance().systemResumed();
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return logs.contains("[app] reconnect incomplete — retrying in 3s");
  }));
  EXPECT_TRUE(logs.contains("[crash] (zone) no route to host"));
  EXPECT_TRUE(state->reconnectPending());
}

TEST_F(AppStateTest, WritesTheServerRefusedGoUpWhileSignedInAndNothingElseIsSent) {
  makeState();
  signIn();
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return servicesStarted();
  }));
  settle(30);
  const auto writes = [&] {
    return server.requestCount("POST", "/api/collections/*/records") +
           server.requestCount("PATCH", "/api/collections/*/records/*");
  };

  // Nothing pending: a pass sends nothing and logs nothing.
  server.resetCounters();
  logs.clear();
  time.advance(LarchwellAppState::kPendingWritesInterval);
  settle();
  EXPECT_EQ(writes(), 0);
  EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join(QLatin1Char('\n')).toStdString();

  // A topic written during an outage keeps its mark once its own retries gave up.
  DevServer::Fault unavailable;
  unavailable.status = 503;
  server.setFault("POST", "/api/collections/*/records", unavailable);
  server.setFault("PATCH", "/api/collections/*/records/*", unavailable);
  const QString id = QStringLiteral("pendingtopic001");
  pushUpsert(pb, QStringLiteral("topics"), id, Json{{"name", "Chemistry"}}, true, QStringLiteral("topic"));
  settle(60);
  ASSERT_TRUE(SyncOutbox(store).pending(QStringLiteral("topics"), id));
  server.clearFaults();
  EXPECT_TRUE(server.records("topics").empty());

  time.advance(LarchwellAppState::kPendingWritesInterval);
  EXPECT_TRUE(waitUntil([&] {
    settle(1);
    return server.records("topics").size() == 1 && !SyncOutbox(store).pending(QStringLiteral("topics"), id);
  }));

  EXPECT_TRUE(state->pendingWritesArmed());
  pb->authStore().clear();
  EXPECT_FALSE(state->pendingWritesArmed());
}

TEST_F(AppStateTest, ResumeIsTheWindowComingBackNotAFocusChange) {
  auto c = std::make_shared<Recorded::Controls>();
  makeState(recordedServices(c));
  // Signed out, a resume only re-syncs the timer.
  AppLifecycle::instance().windowHidden();
  AppLifecycle::instance().windowShown();
  settle();
  EXPECT_TRUE(c->log.isEmpty());

  signIn();
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return servicesStarted();
  }));
  settle();
  c->log.clear();
  AppLifecycle::instance().windowShown();  // already visible: no resume
  settle();
  EXPECT_TRUE(c->log.isEmpty());
  AppLifecycle::instance().windowHidden();
  AppLifecycle::instance().windowShown();
  ASSERT_TRUE(waitUntil([&] {
    settle(1);
    return c->log.size() >= kOnePass.size() && !state->reconnecting();
  }));
  EXPECT_EQ(c->log, kOnePass);
}

}  // namespace
}  // namespace pm::test
