#include "core/services/backend_writes.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/completion.h"
#include "core/services/pocketbase/pocketbase.h"
#include "async_util.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace pm;
using namespace std::chrono_literals;

namespace {

Task<> attempt(std::exception_ptr error) {
  if (error) std::rethrow_exception(error);
  co_return;
}

struct RetryRun {
  std::vector<qint64> attemptsAtMs;
  std::optional<bool> result;
};

// Starts _withRetry with an action that fails with `error` each time (or succeeds from `succeedAt`).
void startRetry(test::VirtualTime& time, RetryRun& run, std::exception_ptr error, int succeedAt = 0) {
  const qint64 start = time.clock().nowMs();
  // Not a coroutine itself: _withRetry owns the function while its tasks run.
  std::function<Task<>()> action = [&run, &time, start, error, succeedAt]() -> Task<> {
    run.attemptsAtMs.push_back(time.clock().nowMs() - start);
    return attempt(static_cast<int>(run.attemptsAtMs.size()) != succeedAt ? error : nullptr);
  };
  test::spawn([&run, action]() -> Task<> { run.result = co_await _withRetry(action, QStringLiteral("topics")); });
}

TEST(WithRetry, ThreeFailedAttemptsWaitOneThenThreeSecondsAndLogOnce) {
  test::VirtualTime time;
  test::LogCapture log;
  RetryRun run;
  startRetry(time, run, std::make_exception_ptr(ClientResponseError(0, QStringLiteral("Connection refused"))));
  time.advance(0ms);
  EXPECT_EQ(run.attemptsAtMs, (std::vector<qint64>{0}));
  time.advance(999ms);
  EXPECT_EQ(run.attemptsAtMs.size(), 1u);
  time.advance(1ms);
  time.advance(2999ms);
  EXPECT_EQ(run.attemptsAtMs.size(), 2u);
  time.advance(1ms);
  EXPECT_EQ(run.attemptsAtMs, (std::vector<qint64>{0, 1000, 4000}));
  ASSERT_TRUE(run.result.has_value());
  EXPECT_FALSE(*run.result);
  EXPECT_EQ(log.lines(), QStringList{"[topics] sync failed (0): ClientResponseError 0: Connection refused"});
}

TEST(WithRetry, ClientErrorsAreRejectedAtOnce) {
  test::VirtualTime time;
  test::LogCapture log;
  RetryRun run;
  startRetry(time, run,
             std::make_exception_ptr(ClientResponseError(403, QStringLiteral("You are not allowed to perform this request."))));
  time.advance(10s);
  EXPECT_EQ(run.attemptsAtMs.size(), 1u);
  EXPECT_EQ(run.result, std::optional<bool>(false));
  EXPECT_EQ(log.lines(), QStringList{"[topics] sync rejected (403): ClientResponseError 403: You are not allowed to "
                                     "perform this request."});
}

TEST(WithRetry, OtherFailuresAreRetriedAndASuccessEndsQuietly) {
  test::VirtualTime time;
  test::LogCapture log;
  RetryRun failing;
  startRetry(time, failing, std::make_exception_ptr(Error(QStringLiteral("disk on fire"))));
  RetryRun recovering;
  startRetry(time, recovering, std::make_exception_ptr(ClientResponseError(500, QStringLiteral("boom"))), 2);
  time.advance(5s);
  EXPECT_EQ(failing.attemptsAtMs.size(), 3u);
  EXPECT_EQ(recovering.attemptsAtMs, (std::vector<qint64>{0, 1000}));
  EXPECT_EQ(recovering.result, std::optional<bool>(true));
  EXPECT_EQ(log.lines(), QStringList{"[topics] sync failed: disk on fire"});
}

TEST(SyncGate, EightConcurrentWritesRunAtMostSixAtOnceTheRestInArrivalOrder) {
  test::VirtualTime time;
  Semaphore& gate = pbSyncGate();
  ASSERT_EQ(gate.maximum(), 6);
  std::vector<detail::Completion<>> finish(8);
  std::vector<int> started;
  int inFlight = 0;
  int maxInFlight = 0;
  int done = 0;
  for (int i = 0; i < 8; ++i) {
    test::spawn([&, i]() -> Task<> {
      std::function<Task<int>()> write = [&, i]() -> Task<int> {
        started.push_back(i);
        maxInFlight = std::max(maxInFlight, ++inFlight);
        co_await finish[i];
        --inFlight;
        co_return i;
      };
      co_await gate.run(write);
      ++done;
    });
  }
  time.advance(0ms);
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(gate.waiting(), 2);
  finish[3].complete();
  time.advance(0ms);
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  finish[0].complete();
  time.advance(0ms);
  EXPECT_EQ(started.back(), 7);
  for (auto& f : finish) f.complete();
  time.advance(0ms);
  time.advance(0ms);
  EXPECT_EQ(done, 8);
  EXPECT_EQ(maxInFlight, 6);
  EXPECT_EQ(gate.inUse(), 0);
}

TEST(Semaphore, RunReleasesOnFailureAndPassesTheErrorOn) {
  test::VirtualTime time;
  Semaphore gate(1);
  bool caught = false;
  test::spawn([&]() -> Task<> {
    try {
      std::function<Task<>()> failing = []() -> Task<> {
        throw Error(QStringLiteral("nope"));
        co_return;
      };
      co_await gate.run(failing);
    } catch (const Error& e) {
      caught = e.message() == QStringLiteral("nope");
    }
  });
  time.advance(0ms);
  EXPECT_TRUE(caught);
  EXPECT_EQ(gate.inUse(), 0);
}

TEST(SharedWrites, SkipSilentlyWhileSignedOut) {
  test::VirtualTime time;
  test::LogCapture log;
  auto pb = std::make_shared<PocketBase>(QStringLiteral("http://127.0.0.1:1"));
  bool finished = false;
  const Json body{{"name", "x"}};
  test::spawn([&]() -> Task<> {
    co_await pbUpsertRecord(pb, QStringLiteral("topics"), QStringLiteral("abc"), body, true,
                            QStringLiteral("topics"));
    co_await pbDeleteRecord(pb, QStringLiteral("topics"), QStringLiteral("abc"));
    finished = true;
  });
  time.advance(0ms);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_EQ(pbSyncGate().inUse(), 0);
}

}  // namespace
