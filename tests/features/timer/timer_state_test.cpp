#include "features/timer/domain/active_session_codec.h"
#include "features/timer/domain/timer_state.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

TEST(TimerStateTest, IdleValueAndCopyWithKeepsWhatIsNotGiven) {
  const TimerState idle = TimerState::idle();
  EXPECT_EQ(idle.status, TimerStatus::idle);
  EXPECT_EQ(idle.totalSeconds, 1500);
  EXPECT_EQ(idle.mode, TimerMode::timer);
  EXPECT_EQ(idle.anchor(), 0);

  const TimerState s = idle.copyWith({.topicId = QStringLiteral("t1"), .mood = QStringLiteral("calm")});
  const TimerState running = s.copyWith({.status = TimerStatus::running, .startedAtEpoch = 100});
  EXPECT_EQ(running.topicId, QStringLiteral("t1"));
  EXPECT_EQ(running.mood, QStringLiteral("calm"));
  EXPECT_EQ(running.anchor(), 100);
  EXPECT_EQ(running.copyWith({.originStartedAtEpoch = 90}).anchor(), 90);

  // A clear flag wins over a given value.
  const TimerState cleared =
      running.copyWith({.topicId = QStringLiteral("t2"), .clearTopic = true, .clearMood = true});
  EXPECT_FALSE(cleared.topicId);
  EXPECT_FALSE(cleared.mood);
}

TEST(TimerStateTest, FinishedDurationAndEndByMode) {
  TimerState chrono = TimerState::idle().copyWith({.totalSeconds = 0, .mode = TimerMode::chrono});
  EXPECT_EQ(chrono.finishedDuration(-5), 0);
  EXPECT_EQ(chrono.finishedDuration(50'000), 43'200);
  EXPECT_FALSE(chrono.isDoneAt(43'199));
  EXPECT_TRUE(chrono.isDoneAt(43'200));

  TimerState countdown = TimerState::idle();
  EXPECT_EQ(countdown.finishedDuration(12), 1500);  // the whole length, whatever was counted
  EXPECT_FALSE(countdown.isDoneAt(1499));
  EXPECT_TRUE(countdown.isDoneAt(1500));
  EXPECT_EQ(timerStatusName(TimerStatus::completed), QStringLiteral("completed"));
  EXPECT_EQ(timerModeName(TimerMode::chrono), QStringLiteral("chrono"));
}

TEST(ActiveSessionCodecTest, KeptRunsComeBackAsRunningStatesAndUnreadableOnesAsNone) {
  TimerState run = TimerState::idle().copyWith({.status = TimerStatus::running, .totalSeconds = 0, .elapsedSeconds = 77,
                                                .mode = TimerMode::chrono, .topicId = QStringLiteral("t\"1"),
                                                .startedAtEpoch = 1'767'225'600, .originStartedAtEpoch = 1'767'225'500});
  const QString text = encodeActiveSession(run);
  EXPECT_EQ(text, QStringLiteral("{\"mode\":\"chrono\",\"totalSeconds\":0,\"topicId\":\"t\\\"1\",\"mood\":null,"
                                 "\"startedAtEpoch\":1767225600,\"originStartedAtEpoch\":1767225500}"));
  run.elapsedSeconds = 0;  // not kept: derived from the wall clock on restore
  EXPECT_EQ(decodeActiveSession(text), run);
  EXPECT_EQ(activeSessionAnchor(text), 1'767'225'500);

  // Absent and null fields read as 0 or none; any mode but "chrono" is the countdown.
  const auto sparse = decodeActiveSession(QStringLiteral("{\"mode\":\"pomodoro\",\"startedAtEpoch\":9,\"mood\":null}"));
  ASSERT_TRUE(sparse);
  EXPECT_EQ(*sparse, TimerState::idle().copyWith({.status = TimerStatus::running, .totalSeconds = 0,
                                                  .mode = TimerMode::timer, .startedAtEpoch = 9}));
  EXPECT_EQ(activeSessionAnchor(QStringLiteral("{\"startedAtEpoch\":9,\"originStartedAtEpoch\":0}")), 9);

  for (const char* unreadable : {"", "{", "[1]", "{\"totalSeconds\":1.5}", "{\"totalSeconds\":2147483648}",
                                 "{\"startedAtEpoch\":\"9\"}", "{\"topicId\":5}", "{\"mood\":true}"}) {
    SCOPED_TRACE(unreadable);
    EXPECT_EQ(decodeActiveSession(QString::fromLatin1(unreadable)), std::nullopt);
  }
  EXPECT_EQ(activeSessionAnchor(QStringLiteral("{\"originStartedAtEpoch\":\"x\"}")), std::nullopt);
}

}  // namespace
}  // namespace pm
