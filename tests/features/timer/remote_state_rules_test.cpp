#include "features/timer/domain/remote_state_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace pm {
namespace {

constexpr qint64 now = 1'767'226'600;

RemoteTimerState sound() {
  RemoteTimerState r;
  r.status = QStringLiteral("running");
  r.mode = QStringLiteral("timer");
  r.totalSeconds = 1500;
  r.elapsedSeconds = 100;
  r.startedAtEpoch = now - 100;
  r.publishedAtEpoch = now;
  r.user = QStringLiteral("u1");
  return r;
}

TEST(RemoteStateRules, TheFirstBrokenRuleGivesTheReason) {
  struct Case {
    const char* name;
    std::function<void(RemoteTimerState&)> change;
    std::optional<QString> user;
    const char* problem;  // nullptr: sound
  };
  const auto set = [](auto member, auto value) { return [=](RemoteTimerState& r) { r.*member = value; }; };
  const std::optional<QString> u1 = QStringLiteral("u1");
  const Case cases[] = {
      {"sound", [](RemoteTimerState&) {}, u1, nullptr},
      {"pausedIsKnown", set(&RemoteTimerState::status, QStringLiteral("paused")), u1, nullptr},
      {"idleCountdownWithoutLength",
       [](RemoteTimerState& r) {
         r.status = QStringLiteral("idle");
         r.totalSeconds = 0;
       },
       u1, nullptr},
      {"runningCountUpWithoutLength",
       [](RemoteTimerState& r) {
         r.mode = QStringLiteral("chrono");
         r.totalSeconds = 0;
       },
       u1, nullptr},
      {"skewAtTheLimit",
       [](RemoteTimerState& r) { r.startedAtEpoch = r.publishedAtEpoch = now + kAllowedSkewSeconds; }, u1, nullptr},
      {"signedOut", [](RemoteTimerState&) {}, std::nullopt, "not the signed-in user's"},
      {"otherUser", set(&RemoteTimerState::user, QStringLiteral("u2")), u1, "not the signed-in user's"},
      {"noUserOnTheRecord", set(&RemoteTimerState::user, QString()), u1, "not the signed-in user's"},
      {"unknownStatus", set(&RemoteTimerState::status, QStringLiteral("stopped")), u1, "unknown status"},
      {"statusCase", set(&RemoteTimerState::status, QStringLiteral("Running")), u1, "unknown status"},
      {"unknownMode", set(&RemoteTimerState::mode, QStringLiteral("pomodoro")), u1, "unknown mode"},
      {"negativeTotal", set(&RemoteTimerState::totalSeconds, qint64(-1)), u1, "value out of range"},
      {"negativeElapsed", set(&RemoteTimerState::elapsedSeconds, qint64(-1)), u1, "value out of range"},
      {"negativeStart", set(&RemoteTimerState::startedAtEpoch, qint64(-1)), u1, "value out of range"},
      {"negativePublish", set(&RemoteTimerState::publishedAtEpoch, qint64(-1)), u1, "value out of range"},
      {"totalBeyondInt", set(&RemoteTimerState::totalSeconds, qint64(std::numeric_limits<int>::max()) + 1), u1,
       "value out of range"},
      {"runningCountdownWithoutLength", set(&RemoteTimerState::totalSeconds, qint64(0)), u1,
       "countdown without length"},
      {"startInTheFuture", set(&RemoteTimerState::startedAtEpoch, now + kAllowedSkewSeconds + 1), u1,
       "instant in the future"},
      {"publishInTheFuture", set(&RemoteTimerState::publishedAtEpoch, now + kAllowedSkewSeconds + 1), u1,
       "instant in the future"},
      // Several broken rules: the earlier one is named.
      {"otherUserAndUnknownMode",
       [](RemoteTimerState& r) {
         r.user = QStringLiteral("u2");
         r.mode = QStringLiteral("x");
       },
       u1, "not the signed-in user's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteTimerState r = sound();
    c.change(r);
    const auto problem = remoteStateProblem(r, c.user, now);
    if (c.problem) {
      EXPECT_EQ(problem, QString::fromLatin1(c.problem));
    } else {
      EXPECT_EQ(problem, std::nullopt) << problem->toStdString();
    }
  }
}

}  // namespace
}  // namespace pm
