#include "core/async/clock.h"
#include "core/async/frame_scheduler.h"
#include "core/async/task.h"
#include "core/async/worker.h"
#include "core/utils/error.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>

using namespace pm;
using namespace std::chrono_literals;

TEST(VirtualClock, FiresTimersInDueOrderAtTheirOwnInstant) {
  VirtualClock clock;
  const qint64 start = clock.nowMs();
  std::vector<std::pair<int, qint64>> fired;
  auto a = clock.singleShot(300ms, [&] { fired.push_back({1, clock.nowMs() - start}); });
  auto b = clock.singleShot(100ms, [&] { fired.push_back({2, clock.nowMs() - start}); });
  auto c = clock.periodic(250ms, [&] { fired.push_back({3, clock.nowMs() - start}); });
  clock.advance(600ms);
  std::vector<std::pair<int, qint64>> expected{{2, 100}, {3, 250}, {1, 300}, {3, 500}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(clock.nowMs() - start, 600);
}

TEST(VirtualClock, CancelledAndDestroyedTimersNeverFire) {
  VirtualClock clock;
  int count = 0;
  auto a = clock.singleShot(10ms, [&] { ++count; });
  a->cancel();
  { auto b = clock.periodic(10ms, [&] { ++count; }); }
  auto c = clock.periodic(10ms, [&] { ++count; });
  clock.advance(25ms);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(c->isActive());
}

namespace {
Task<int> waitThenReturn(Clock& clock, int value) {
  co_await clock.delay(1000ms);
  co_return value;
}
Task<> failAfter(Clock& clock) {
  co_await clock.delay(5ms);
  throw Error(QStringLiteral("boom"));
}
}  // namespace

TEST(Task, DelayResumesOnlyWhenVirtualTimeArrives) {
  test::VirtualTime time;
  bool done = false;
  int result = 0;
  // The coroutine lambda must outlive its frame: keep it in a variable.
  auto body = [&]() -> Task<> {
    result = co_await waitThenReturn(time.clock(), 7);
    done = true;
  };
  startDetached(body());
  time.advance(999ms);
  EXPECT_FALSE(done);
  time.advance(1ms);
  EXPECT_TRUE(done);
  EXPECT_EQ(result, 7);
}

TEST(Task, DetachedFailureReachesTheCrashHookWithItsTag) {
  test::VirtualTime time;
  test::LogCapture log;
  startDetached(failAfter(time.clock()));
  time.advance(5ms);
  EXPECT_TRUE(log.contains(QStringLiteral("[crash] (zone) boom")));
}

TEST(FrameScheduler, ManualFlushRunsQueuedWorkOnce) {
  test::VirtualTime time;
  int runs = 0;
  afterNextFrame([&] {
    ++runs;
    afterNextFrame([&] { runs += 10; });
  });
  EXPECT_EQ(runs, 0);
  time.frames().flush();
  EXPECT_EQ(runs, 1);
  time.frames().flush();
  EXPECT_EQ(runs, 11);
}

TEST(Task, RunSyncReturnsValuesAndRethrowsFailures) {
  auto value = []() -> Task<int> { co_return 5; };
  EXPECT_EQ(runSync(value()), 5);
  auto failing = []() -> Task<int> {
    throw Error(QStringLiteral("nope"));
    co_return 0;
  };
  EXPECT_THROW(runSync(failing()), Error);
}

// Work runs on a pool thread against the instant it was handed over at; the awaiting coroutine comes
// back on the event loop's thread with the result or the failure.
TEST(Worker, RunsOffTheLoopAndResumesOnItWithTheResultOrTheFailure) {
  test::VirtualTime time;
  QThread* const loop = QThread::currentThread();
  const QDateTime handedOver = time.clock().now();
  struct Seen {
    QThread* workThread = nullptr;
    QDateTime workNow;
    QThread* resumedOn = nullptr;
  };
  auto run = [&](bool fail) -> Task<Seen> {
    auto gate = std::make_shared<QSemaphore>();
    auto work = [fail, gate] {
      gate->acquire();
      if (fail) throw Error(QStringLiteral("bad page"));
      return Seen{QThread::currentThread(), appClock().now(), nullptr};
    };
    auto working = onWorker(std::move(work));
    // The loop's clock moves on meanwhile; the work keeps the instant it was handed.
    time.clock().setNow(handedOver.addSecs(60));
    gate->release();
    Seen seen = co_await std::move(working);
    seen.resumedOn = QThread::currentThread();
    co_return seen;
  };
  const Seen seen = runSync(run(false));
  EXPECT_NE(seen.workThread, loop);
  EXPECT_EQ(seen.workNow, handedOver);
  EXPECT_EQ(seen.resumedOn, loop);
  try {
    runSync(run(true));
    ADD_FAILURE() << "the failure did not reach the awaiting coroutine";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("bad page"));
  }
  EXPECT_EQ(&appClock(), &time.clock());
}
