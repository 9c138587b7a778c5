#include "timer_fixture.h"

#include "features/home/application/timeline_providers.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

constexpr qint64 t0 = 1'767'225'600;  // the virtual clock's start

QDateTime at(qint64 epoch) { return QDateTime::fromSecsSinceEpoch(epoch); }

class TimerTest : public ::testing::Test {
 protected:
  VirtualTime time;
  LogCapture logs;
  TempStore temp;
  CallLog log;
  std::unique_ptr<TimerDevice> device = std::make_unique<TimerDevice>(log, temp.store);

  void startChrono() {
    device->attachPublisher();
    device->timer().setMode();
    device->timer().start();
  }
  void restart(std::optional<QString> user = QStringLiteral("u1")) {
    device.reset();
    device = std::make_unique<TimerDevice>(log, temp.store, user);
  }
};

TEST_F(TimerTest, StartPersistsPublishesNotifiesAndTellsTheMenuBarInThatOrder) {
  device->timer().updateTopic(QStringLiteral("t1"));
  device->timer().updateMood(QStringLiteral("calm"));
  startChrono();

  const TimerState s = device->state();
  EXPECT_EQ(s.status, TimerStatus::running);
  EXPECT_EQ(s.mode, TimerMode::chrono);
  EXPECT_EQ(s.startedAtEpoch, t0);
  EXPECT_EQ(s.originStartedAtEpoch, t0);
  EXPECT_EQ(temp.persisted(), QStringLiteral("{\"mode\":\"chrono\",\"totalSeconds\":0,\"topicId\":\"t1\",\"mood\":"
                                             "\"calm\",\"startedAtEpoch\":%1,\"originStartedAtEpoch\":%1}")
                                  .arg(t0));
  ASSERT_EQ(device->publisher->published.size(), 1u);
  RemoteTimerState expected = remoteState("running", "chrono", 0, 0, t0, t0, QString());
  expected.topicId = QStringLiteral("t1");
  expected.mood = QStringLiteral("calm");
  EXPECT_EQ(device->publisher->published[0], expected);
  EXPECT_EQ(log.calls, (QStringList{"captureCoords", "publish running", "notify Focusing 00:00",
                                    QStringLiteral("menu startTimer 1 @%1").arg(t0)}));

  // Ticks count without persisting, publishing or notifying.
  time.advance(std::chrono::seconds(5));
  EXPECT_EQ(device->state().elapsedSeconds, 5);
  EXPECT_EQ(log.calls.size(), 4);

  device->timer().start();  // ignored while running
  device->timer().setMode();
  EXPECT_EQ(device->state().startedAtEpoch, t0);
  EXPECT_EQ(device->state().elapsedSeconds, 5);
}

TEST_F(TimerTest, EachStartAsksForAppBlockingUntilThePlannedEnd) {
  // A countdown blocks for what remains of it.
  device->timer().start();
  EXPECT_EQ(device->blockedUntil, (std::vector<qint64>{t0 + kDefaultCountdownSeconds}));
  device->timer().start();  // already running: not asked again
  EXPECT_EQ(device->blockedUntil.size(), 1u);
  time.advance(std::chrono::seconds(30));
  runSync(device->timer().stop());

  // A count-up run blocks for half a day.
  startChrono();
  EXPECT_EQ(device->blockedUntil, (std::vector<qint64>{t0 + kDefaultCountdownSeconds, t0 + 30 + 43'200}));
}

TEST_F(TimerTest, StopSavesFromSixtySecondsAndKeepsTheTopic) {
  struct Case {
    int seconds;
    bool signedIn;
    bool saves;
  };
  for (const Case c : {Case{59, true, false}, Case{60, true, true}, Case{61, false, true}}) {
    SCOPED_TRACE(c.seconds);
    restart(c.signedIn ? std::optional<QString>(QStringLiteral("u1")) : std::nullopt);
    log.calls.clear();
    const qint64 startedAt = time.clock().nowSecs();
    device->timer().updateTopic(QStringLiteral("t1"));
    device->timer().updateMood(QStringLiteral("calm"));
    startChrono();
    time.advance(std::chrono::seconds(c.seconds));
    runSync(device->timer().stop());

    const TimerState s = device->state();
    EXPECT_EQ(s.status, TimerStatus::idle);
    EXPECT_EQ(s.topicId, QStringLiteral("t1"));
    EXPECT_FALSE(s.mood);
    EXPECT_FALSE(device->timer().hasTicker());
    EXPECT_EQ(device->publisher->published.back().status, QStringLiteral("idle"));
    EXPECT_FALSE(temp.persisted());
    ASSERT_EQ(device->sessions->saved.size(), c.saves ? 1u : 0u);
    EXPECT_LT(log.indexOf("publish idle"), log.indexOf("cancel 9001"));
    EXPECT_LT(log.indexOf("cancel 9001"), log.indexOf("menu stopTimer"));
    if (!c.saves) continue;
    const SavedCall& saved = device->sessions->saved[0];
    EXPECT_EQ(saved.durationSeconds, c.seconds);
    EXPECT_EQ(saved.options.mode, QStringLiteral("chrono"));
    EXPECT_EQ(saved.options.topicId, QStringLiteral("t1"));
    EXPECT_EQ(saved.options.dedupKey, c.signedIn ? std::optional<QString>(QStringLiteral("hard:u1:%1").arg(startedAt))
                                                 : std::nullopt);
    EXPECT_LT(log.indexOf("menu stopTimer"), log.indexOf("save "));
    EXPECT_TRUE(log.has("captureForSession s1"));  // no start position: a fresh capture
  }
  runSync(device->timer().stop());  // idle: nothing happens
  EXPECT_EQ(device->sessions->saved.size(), 1u);
}

TEST_F(TimerTest, AFailedSaveIsLoggedAndTheRunStaysRestorable) {
  startChrono();
  time.advance(std::chrono::seconds(120));
  device->sessions->failNextSave = true;
  EXPECT_NO_THROW(runSync(device->timer().stop()));
  EXPECT_TRUE(logs.contains("[timer] session save failed: disk full"));
  EXPECT_EQ(device->state().status, TimerStatus::idle);
  ASSERT_TRUE(temp.persisted());

  restart();
  EXPECT_EQ(device->state().status, TimerStatus::running);
  EXPECT_EQ(device->state().elapsedSeconds, 120);
  runSync(device->timer().stop());
  ASSERT_EQ(device->sessions->saved.size(), 1u);
  EXPECT_EQ(device->sessions->saved[0].durationSeconds, 120);
  EXPECT_FALSE(temp.persisted());
}

TEST_F(TimerTest, SavedRunsBumpTheSessionsRevisionThatTheStudyViewsWatch) {
  int reloads = 0;
  auto watch = device->container->listen(todayTimelineProvider, [&](const auto&) { ++reloads; });
  time.advance(std::chrono::milliseconds(1));
  reloads = 0;
  struct Step {
    const char* name;
    int seconds;
    bool failSave;
    int revision;  // afterwards
  };
  // A run too short to keep, a failed save and a saved run; then a count-up run that completes.
  for (const Step& step : {Step{"short", 59, false, 0}, Step{"failed", 120, true, 0}, Step{"saved", 120, false, 1}}) {
    SCOPED_TRACE(step.name);
    startChrono();
    time.advance(std::chrono::seconds(step.seconds));
    device->sessions->failNextSave = step.failSave;
    runSync(device->timer().stop());
    time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(device->sessionsRevision(), step.revision);
    EXPECT_EQ(reloads > 0, step.revision > 0);  // the home strip recomputes only after a save
  }
  startChrono();
  time.advance(std::chrono::seconds(kChronoCapSeconds));
  EXPECT_EQ(device->sessions->saved.size(), 2u);
  EXPECT_EQ(device->sessionsRevision(), 2);
}

TEST_F(TimerTest, ARunStartedWhileTheLastOneIsSavedKeepsItsPersistedState) {
  startChrono();
  time.advance(std::chrono::seconds(120));
  device->sessions->slowSave = true;
  bool stopped = false;
  startDetached([](TimerNotifier& timer, bool& done) -> Task<> {
    co_await timer.stop();
    done = true;
  }(device->timer(), stopped));
  EXPECT_EQ(device->state().status, TimerStatus::idle);
  device->timer().setMode();
  device->timer().start();
  const auto newRun = temp.persisted();
  ASSERT_TRUE(newRun);
  time.advance(std::chrono::seconds(10));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(device->sessions->saved.size(), 1u);
  EXPECT_EQ(temp.persisted(), newRun);
  EXPECT_EQ(device->state().status, TimerStatus::running);
}

TEST_F(TimerTest, ACompletionOutlivingTheTimerPublishesIdleDirectly) {
  startChrono();
  device->sessions->slowSave = true;
  time.advance(std::chrono::seconds(43'200));
  EXPECT_EQ(device->state().status, TimerStatus::completed);
  auto publisher = device->publisher;
  auto sessions = device->sessions;
  device->container.reset();  // the holder is disposed while the save runs
  time.advance(std::chrono::seconds(10));
  ASSERT_EQ(sessions->saved.size(), 1u);
  const RemoteTimerState last = publisher->published.back();
  EXPECT_EQ(last, remoteState("idle", "timer", 0, 0, 0, t0 + 43'210, QString()));
  EXPECT_FALSE(temp.persisted());
  EXPECT_FALSE(log.has("notify Session complete"));
}

TEST_F(TimerTest, ARunningTimerComesBackAfterARestart) {
  startChrono();
  restart();
  log.calls.clear();
  time.advance(std::chrono::seconds(100));
  const TimerState s = device->state();
  EXPECT_EQ(s.status, TimerStatus::running);
  EXPECT_EQ(s.elapsedSeconds, 100);
  EXPECT_EQ(s.startedAtEpoch, t0);
  // Nothing is published, notified or shown until the root state asks.
  EXPECT_TRUE(log.calls.isEmpty());
  EXPECT_FALSE(device->timer().hasTicker());
  device->timer().resumeTicker();
  time.advance(std::chrono::seconds(1));
  EXPECT_EQ(device->state().elapsedSeconds, 101);
}

TEST_F(TimerTest, RestoredStatesPastTheirEnd) {
  // A count-up run closed past the cap shows the cap and completes at the first tick.
  startChrono();
  restart();
  time.clock().setNow(at(t0 + 50'000));
  EXPECT_EQ(device->state().elapsedSeconds, 43'200);
  device->timer().resumeTicker();
  time.advance(std::chrono::seconds(1));
  ASSERT_EQ(device->sessions->saved.size(), 1u);
  EXPECT_EQ(device->sessions->saved[0].durationSeconds, 43'200);
  EXPECT_EQ(device->state().status, TimerStatus::idle);
  EXPECT_FALSE(temp.persisted());

  const qint64 now = time.clock().nowSecs();
  const auto persistCountdown = [&](qint64 startedAt) {
    temp.settings->put(settings_keys::activeSession,
                       store::Value::text(QStringLiteral("{\"mode\":\"timer\",\"totalSeconds\":300,\"topicId\":null,"
                                                         "\"mood\":null,\"startedAtEpoch\":%1,\"originStartedAtEpoch\":%1}")
                                              .arg(startedAt)));
  };
  persistCountdown(now - 400);  // ran out while closed: dropped, no session
  restart();
  EXPECT_EQ(device->state(), TimerState::idle());
  EXPECT_FALSE(temp.persisted());
  EXPECT_EQ(device->sessions->saved.size(), 0u);

  persistCountdown(now - 100);
  restart();
  EXPECT_EQ(device->state().status, TimerStatus::running);
  EXPECT_EQ(device->state().elapsedSeconds, 100);
  EXPECT_EQ(device->state().totalSeconds, 300);
}

TEST_F(TimerTest, UnreadablePersistedStatesAreDeleted) {
  for (const QString& text : {QStringLiteral("{"), QStringLiteral("[1]"),
                              QStringLiteral("{\"mode\":\"chrono\",\"totalSeconds\":\"x\"}"),
                              QStringLiteral("{\"mode\":\"chrono\",\"topicId\":5}")}) {
    SCOPED_TRACE(text.toStdString());
    temp.settings->put(settings_keys::activeSession, store::Value::text(text));
    restart();
    EXPECT_EQ(device->state(), TimerState::idle());
    EXPECT_FALSE(temp.persisted());
  }
}

TEST_F(TimerTest, ACountUpRunCompletesAtTheCapWithTheTickBefore) {
  startChrono();
  time.advance(std::chrono::seconds(43'200));
  ASSERT_EQ(device->sessions->saved.size(), 1u);
  EXPECT_EQ(device->sessions->saved[0].durationSeconds, 43'199);
  EXPECT_TRUE(log.has("notify Session complete Great work! You focused for 11h 59min."));
  const TimerState s = device->state();
  EXPECT_EQ(s.status, TimerStatus::idle);
  EXPECT_EQ(s.elapsedSeconds, 0);
  EXPECT_EQ(s.mode, TimerMode::chrono);
  EXPECT_EQ(device->publisher->published.back().status, QStringLiteral("idle"));
  EXPECT_FALSE(device->timer().hasTicker());
  EXPECT_FALSE(temp.persisted());
  EXPECT_LT(log.indexOf("menu stopTimer"), log.indexOf("save "));
  EXPECT_LT(log.indexOf("save "), log.indexOf("notify Session complete"));
}

TEST_F(TimerTest, SyncFromWallClockCompletesARunPastTheCap) {
  startChrono();
  time.clock().setNow(at(t0 + 50'000));
  device->timer().syncFromWallClock();
  ASSERT_EQ(device->sessions->saved.size(), 1u);
  EXPECT_EQ(device->sessions->saved[0].durationSeconds, 43'200);
  EXPECT_EQ(device->state().status, TimerStatus::idle);
}

TEST_F(TimerTest, AnAdoptedCountdownCompletesWithItsLength) {
  device->attachPublisher();
  device->location->position = CapturedPosition{50.8, QStringLiteral("loc1"), 4.3};
  RemoteTimerState r = remoteState("running", "timer", 300, 20, t0 - 20, t0);
  r.topicId = QStringLiteral("t9");
  device->timer().applyRemote(r);
  EXPECT_EQ(device->state().elapsedSeconds, 20);
  EXPECT_TRUE(device->publisher->published.empty());  // an adopted state is not published back
  EXPECT_TRUE(log.has(QStringLiteral("menu startTimer 1 @%1").arg(t0 - 20)));
  // The run is tagged with this device's place under the shared session id.
  ASSERT_EQ(device->sessions->tagged.size(), 1u);
  EXPECT_EQ(device->sessions->tagged[0].second.locationId, QStringLiteral("loc1"));

  time.advance(std::chrono::seconds(280));
  ASSERT_EQ(device->sessions->saved.size(), 1u);
  const SavedCall& saved = device->sessions->saved[0];
  EXPECT_EQ(saved.durationSeconds, 300);
  EXPECT_EQ(saved.options.mode, QStringLiteral("timer"));
  EXPECT_EQ(saved.options.topicId, QStringLiteral("t9"));
  EXPECT_EQ(saved.options.dedupKey, QStringLiteral("hard:u1:%1").arg(t0 - 20));
  EXPECT_TRUE(log.has("notify Session complete Great work! You focused for 5min."));
  EXPECT_EQ(device->state().status, TimerStatus::idle);
  EXPECT_EQ(device->publisher->published.back().status, QStringLiteral("idle"));
}

TEST_F(TimerTest, AnAdoptedRunSavedAfterTheTimerIsGoneIsStillTaggedWithItsPlace) {
  device->attachPublisher();
  device->timer().applyRemote(remoteState("running", "timer", 300, 20, t0 - 20, t0));
  device->sessions->slowSave = true;
  time.advance(std::chrono::seconds(280));
  EXPECT_EQ(device->state().status, TimerStatus::completed);
  auto sessions = device->sessions;
  device->container.reset();  // the holder is disposed while the save runs
  time.advance(std::chrono::seconds(10));
  ASSERT_EQ(sessions->saved.size(), 1u);
  EXPECT_TRUE(log.has("captureForSession s1"));
}

// --------------------------------------------------------------------------------------------------

enum class Local { idle, running, ranBefore };

struct RemoteCase {
  const char* name;
  Local local;  // a local run starts at now - 100 (and stops at once for ranBefore)
  RemoteTimerState remote;
  bool fromFetch;
  TimerStatus status;  // expected afterwards
  qint64 anchor;
  qint64 startedAt;
  int elapsed;
  int publishes;  // new publications by the applying device
  bool ignoredLine;
};

constexpr qint64 now = t0 + 1000;
constexpr qint64 localStart = now - 100;

class ApplyRemoteTest : public TimerTest, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(ApplyRemoteTest, Case) {
  const RemoteCase& c = GetParam();
  time.clock().setNow(at(localStart));
  device->attachPublisher();
  if (c.local != Local::idle) {
    device->timer().setMode();
    device->timer().start();
  }
  if (c.local == Local::ranBefore) runSync(device->timer().stop());
  time.clock().setNow(at(now));
  const std::size_t before = device->publisher->published.size();
  logs.clear();

  device->timer().applyRemote(c.remote, c.fromFetch);

  const TimerState s = device->state();
  EXPECT_EQ(s.status, c.status);
  EXPECT_EQ(s.anchor(), c.anchor);
  EXPECT_EQ(s.startedAtEpoch, c.startedAt);
  EXPECT_EQ(s.elapsedSeconds, c.elapsed);
  EXPECT_EQ(device->publisher->published.size() - before, std::size_t(c.publishes));
  EXPECT_EQ(logs.contains("[timer] remote state ignored: "), c.ignoredLine);
  EXPECT_TRUE(device->sessions->saved.empty());
  EXPECT_EQ(temp.persisted().has_value(), s.status == TimerStatus::running);
}

RemoteTimerState withUser(RemoteTimerState r, const QString& user) {
  r.user = user;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyRemoteTest,
    ::testing::Values(
        // Fetched end states: one published before the local run began does not end it.
        RemoteCase{"FetchedIdleOlderThanRun", Local::running, remoteState("idle", "timer", 1500, 0, 0, localStart - 5),
                   true, TimerStatus::running, localStart, localStart, 0, 0, false},
        RemoteCase{"FetchedIdleNewerThanRun", Local::running, remoteState("idle", "timer", 1500, 0, 0, now - 5), true,
                   TimerStatus::idle, 0, 0, 0, 0, false},
        // Realtime ends: no session, nothing published.
        RemoteCase{"EventIdleEndsRun", Local::running, remoteState("idle", "timer", 1500, 0, 0, now), false,
                   TimerStatus::idle, 0, 0, 0, 0, false},
        RemoteCase{"EventPausedEndsRun", Local::running, remoteState("paused", "chrono", 0, 10, 0, now), false,
                   TimerStatus::idle, 0, 0, 0, 0, false},
        RemoteCase{"EventIdleBelowWatermarkDropped", Local::running,
                   remoteState("idle", "timer", 1500, 0, 0, localStart - 1), false, TimerStatus::running, localStart,
                   localStart, 0, 0, false},
        RemoteCase{"EventCompletedChangesNothing", Local::running, remoteState("completed", "chrono", 0, 9, 0, now),
                   false, TimerStatus::running, localStart, localStart, 0, 0, false},
        // Adoption: the projected elapsed time gives the new local start; the origin is the remote one.
        RemoteCase{"EventRunningAdoptedWhileIdle", Local::idle, remoteState("running", "chrono", 0, 30, now - 50, now - 20),
                   false, TimerStatus::running, now - 50, now - 50, 50, 0, false},
        RemoteCase{"EventRunningWithoutStartUsesNewStart", Local::idle, remoteState("running", "chrono", 0, 30, 0, now),
                   false, TimerStatus::running, now - 30, now - 30, 30, 0, false},
        RemoteCase{"ElapsedBeyondTotalClamped", Local::idle, remoteState("running", "timer", 300, 900, now - 900, now),
                   false, TimerStatus::running, now - 900, now - 300, 300, 0, false},
        RemoteCase{"TotalZeroBoundOnlyByLimit", Local::idle, remoteState("running", "chrono", 0, 100'000, now - 100'000, now),
                   false, TimerStatus::running, now - 100'000, now - 100'000, 100'000, 0, false},
        RemoteCase{"FetchedRunningOtherAnchorReplacesRun", Local::running,
                   remoteState("running", "chrono", 0, 10, now - 10, now), true, TimerStatus::running, now - 10,
                   now - 10, 10, 0, false},
        // Merging the same run.
        RemoteCase{"FetchedRunningSameAnchorMerged", Local::running,
                   remoteState("running", "chrono", 0, 100, localStart, now), true, TimerStatus::running, localStart,
                   localStart, 0, 0, false},
        RemoteCase{"EventEarlierOriginRestamps", Local::running, remoteState("running", "chrono", 0, 150, now - 160, now - 10),
                   false, TimerStatus::running, now - 160, now - 160, 0, 1, false},
        RemoteCase{"EventLaterOriginKeepsStart", Local::running, remoteState("running", "chrono", 0, 20, now - 20, now),
                   false, TimerStatus::running, localStart, localStart, 0, 0, false},
        // The watermark: an older foreign state is dropped, a newer one adopted; no publish instant is old.
        RemoteCase{"EventOlderThanWatermarkDropped", Local::ranBefore,
                   remoteState("running", "chrono", 0, 5, localStart - 10, localStart - 5), false, TimerStatus::idle, 0,
                   0, 0, 0, false},
        RemoteCase{"EventWithoutPublishInstantDropped", Local::ranBefore,
                   remoteState("running", "chrono", 0, 5, now - 5, 0), false, TimerStatus::idle, 0, 0, 0, 0, false},
        RemoteCase{"EventNewerThanWatermarkAdopted", Local::ranBefore,
                   remoteState("running", "chrono", 0, 5, now - 5, now), false, TimerStatus::running, now - 5, now - 5,
                   5, 0, false},
        RemoteCase{"SmallClockSkewAccepted", Local::idle, remoteState("running", "chrono", 0, 0, now + 30, now + 30),
                   false, TimerStatus::running, now + 30, now, 0, 0, false},
        // Unsound states are ignored with one line.
        RemoteCase{"OtherUserIgnored", Local::running,
                   withUser(remoteState("idle", "timer", 1500, 0, 0, now), QStringLiteral("u2")), false,
                   TimerStatus::running, localStart, localStart, 0, 0, true},
        RemoteCase{"UnknownStatusIgnored", Local::running, remoteState("stopped", "timer", 1500, 0, 0, now), false,
                   TimerStatus::running, localStart, localStart, 0, 0, true},
        RemoteCase{"UnknownModeIgnored", Local::idle, remoteState("running", "pomodoro", 1500, 0, now, now), false,
                   TimerStatus::idle, 0, 0, 0, 0, true},
        RemoteCase{"CountdownWithoutLengthIgnored", Local::idle, remoteState("running", "timer", 0, 0, now, now), false,
                   TimerStatus::idle, 0, 0, 0, 0, true},
        RemoteCase{"FutureStartIgnored", Local::idle, remoteState("running", "chrono", 0, 0, now + 61, now), false,
                   TimerStatus::idle, 0, 0, 0, 0, true},
        RemoteCase{"FuturePublishIgnored", Local::running, remoteState("idle", "timer", 1500, 0, 0, now + 3600), false,
                   TimerStatus::running, localStart, localStart, 0, 0, true},
        RemoteCase{"NegativeElapsedIgnored", Local::idle, remoteState("running", "chrono", 0, -5, now, now), false,
                   TimerStatus::idle, 0, 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<RemoteCase>& info) { return std::string(info.param.name); });

TEST_F(TimerTest, SignedOutIgnoresRemoteStates) {
  restart(std::nullopt);
  device->timer().applyRemote(remoteState("running", "chrono", 0, 5, t0 - 5, t0));
  EXPECT_EQ(device->state().status, TimerStatus::idle);
  EXPECT_TRUE(logs.contains("[timer] remote state ignored: "));
}

TEST_F(TimerTest, TwoDevicesConvergeOnTheEarlierOrigin) {
  auto other = std::make_unique<TimerDevice>(log, temp.store);
  TimerDevice& a = *device;
  TimerDevice& b = *other;
  std::vector<std::pair<TimerDevice*, RemoteTimerState>> inFlight;
  // What one device publishes reaches the other as a realtime event of the same user.
  a.publisher->forward = [&](const RemoteTimerState& r) { inFlight.emplace_back(&b, withUser(r, "u1")); };
  b.publisher->forward = [&](const RemoteTimerState& r) { inFlight.emplace_back(&a, withUser(r, "u1")); };
  const auto deliver = [&] {
    while (!inFlight.empty()) {
      auto [target, r] = inFlight.front();
      inFlight.erase(inFlight.begin());
      target->timer().applyRemote(r);
    }
  };
  for (TimerDevice* d : {&a, &b}) {
    d->attachPublisher();
    d->timer().setMode();
  }
  a.timer().start();
  const auto fromA = inFlight;  // A's start is delayed; B starts on its own meanwhile
  inFlight.clear();
  time.advance(std::chrono::seconds(10));
  b.timer().start();
  deliver();                      // B's start reaches A: a later origin, A keeps its start
  inFlight = fromA;
  deliver();                      // A's start reaches B: B re-stamps and publishes once; A merges that

  EXPECT_EQ(a.state().anchor(), t0);
  EXPECT_EQ(b.state().anchor(), t0);
  EXPECT_EQ(b.state().startedAtEpoch, t0);
  EXPECT_EQ(b.publisher->published.size(), 2u);
  EXPECT_EQ(a.publisher->published.size(), 1u);
  time.advance(std::chrono::seconds(1));
  EXPECT_EQ(b.state().elapsedSeconds, 11);

  time.advance(std::chrono::seconds(100));
  runSync(a.timer().stop());
  runSync(b.timer().stop());
  ASSERT_EQ(a.sessions->saved.size(), 1u);
  ASSERT_EQ(b.sessions->saved.size(), 1u);
  EXPECT_EQ(a.sessions->saved[0].options.dedupKey, b.sessions->saved[0].options.dedupKey);
  EXPECT_EQ(a.sessions->saved[0].durationSeconds, b.sessions->saved[0].durationSeconds);
  other.reset();
}

TEST_F(TimerTest, PeopleStudyingAndTopicNames) {
  device.reset();
  std::vector<GroupMember> two(2);
  device = std::make_unique<TimerDevice>(log, temp.store);
  auto container = std::make_unique<ProviderContainer>(std::vector<Override>{
      sessionRepositoryProvider.overrideWithValue(device->sessions),
      locationServiceProvider.overrideWithValue(device->location),
      studyingGroupMembersProvider.overrideWithValue(two),
      topicNameLookupProvider.overrideWithValue(
          [](const QString& id) { return id == "t1" ? std::optional<QString>("Maths") : std::nullopt; }),
      categorySettingsRepositoryProvider.overrideWithValue(std::make_shared<CategorySettingsRepository>(nullptr)),
  });
  CategorySettings settings;
  settings.notifyTimerOngoing = false;
  temp.store.openedBox<CategorySettings>(QString::fromLatin1(CategorySettingsRepository::boxName))
      ->put(QString::fromLatin1(CategorySettingsRepository::recordKey), settings);
  device->container = std::move(container);
  device->container->read(studyingGroupMembersProvider);
  time.advance(std::chrono::milliseconds(1));
  device->timer().updateTopic(QStringLiteral("t1"));
  device->timer().setMode();
  device->timer().start();
  // The ongoing notification is switched off: it is cancelled instead of posted.
  EXPECT_TRUE(log.has("cancel 9001"));
  EXPECT_FALSE(log.has("notify Focusing"));
  EXPECT_TRUE(log.has(QStringLiteral("menu startTimer 3 @%1").arg(time.clock().nowSecs())));
  device->container->invalidate(studyingGroupMembersProvider);
  time.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(log.has("menu updatePeople 3"));
}

}  // namespace
}  // namespace pm::test
