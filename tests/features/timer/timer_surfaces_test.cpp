#include "core/services/notification_service.h"
#include "core/utils/error.h"
#include "platform/menu_bar_channel.h"
#include "platform/method_channel.h"
#include "support/test_env.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace pm {
namespace {

struct RecordingNotifications : LocalNotifications {
  std::vector<QString> calls;
  std::vector<NotificationRequest> shown;
  bool fail = false;
  Task<> show(NotificationRequest request) override {
    if (fail) throw Error(QStringLiteral("denied"));
    calls.push_back(QStringLiteral("show ") + QString::number(request.id));
    shown.push_back(request);
    co_return;
  }
  Task<> cancel(int id) override {
    calls.push_back(QStringLiteral("cancel ") + QString::number(id));
    co_return;
  }
};

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override { setLocalNotifications(fake); }
  void TearDown() override { setLocalNotifications(nullptr); }
  std::shared_ptr<RecordingNotifications> fake = std::make_shared<RecordingNotifications>();
};

TEST_F(NotificationsTest, Texts) {
  EXPECT_EQ(_formatElapsed(0), QStringLiteral("00:00"));
  EXPECT_EQ(_formatElapsed(25 * 60 + 7), QStringLiteral("25:07"));
  EXPECT_EQ(_formatElapsed(3600 + 5 * 60 + 9), QStringLiteral("1h 05m 09s"));
  EXPECT_EQ(formatSessionDuration(59), QStringLiteral("0min"));
  EXPECT_EQ(formatSessionDuration(25 * 60), QStringLiteral("25min"));
  EXPECT_EQ(formatSessionDuration(3600), QStringLiteral("1h 0min"));
  EXPECT_EQ(formatSessionDuration(3900), QStringLiteral("1h 5min"));
  // A clock set back can make the count negative: it shows as zero.
  EXPECT_EQ(_formatElapsed(-1), QStringLiteral("00:00"));
  EXPECT_EQ(_formatElapsed(-3'700), QStringLiteral("00:00"));
  EXPECT_EQ(formatSessionDuration(-300), QStringLiteral("0min"));
}

TEST_F(NotificationsTest, OngoingPostsOrCancelsAndCompletionsGetTheirOwnIds) {
  runSync(showTimerNotification(65, true, QStringLiteral("Maths")));
  ASSERT_EQ(fake->shown.size(), 1u);
  EXPECT_EQ(fake->shown[0], (NotificationRequest{9001, QStringLiteral("Focusing"), QStringLiteral("01:05  |  Maths"),
                                                 NotificationKind::ongoingTimer}));
  runSync(showTimerNotification(0, false, std::nullopt));
  EXPECT_EQ(fake->calls.back(), QStringLiteral("cancel 9001"));

  runSync(showSessionComplete(1500, false));
  EXPECT_EQ(fake->shown.size(), 1u);
  runSync(showSessionComplete(1500, true));
  runSync(showSessionComplete(3600, true));
  ASSERT_EQ(fake->shown.size(), 3u);
  EXPECT_EQ(fake->shown[1].title, QStringLiteral("Session complete"));
  EXPECT_EQ(fake->shown[1].body, QStringLiteral("Great work! You focused for 25min."));
  EXPECT_EQ(fake->shown[2].body, QStringLiteral("Great work! You focused for 1h 0min."));
  EXPECT_NE(fake->shown[1].id, fake->shown[2].id);
  EXPECT_NE(fake->shown[1].id, kTimerNotificationId);
}

TEST_F(NotificationsTest, FailuresAreLoggedAndSwallowed) {
  test::LogCapture log;
  fake->fail = true;
  EXPECT_NO_THROW(runSync(showTimerNotification(1, true, std::nullopt)));
  EXPECT_TRUE(log.contains(QStringLiteral("[notifications] denied")));
}

TEST(MenuBarChannelTest, SendsTheMethodsAndSwallowsFailures) {
  std::vector<std::pair<QString, QVariant>> calls;
  MethodChannel::setHandler(kMenuBarChannel, [&](const QString& method, const QVariant& args) -> Task<QVariant> {
    calls.emplace_back(method, args);
    if (method == QStringLiteral("updatePeople")) throw ChannelError(QStringLiteral("x"), QStringLiteral("no"));
    co_return QVariant();
  });
  runSync(MenuBarChannel::startTimer(3, 1'767'225'600));
  runSync(MenuBarChannel::updatePeople(2));
  runSync(MenuBarChannel::stopTimer());
  MethodChannel::setHandler(kMenuBarChannel, {});
  EXPECT_NO_THROW(runSync(MenuBarChannel::stopTimer()));  // no handler: swallowed

  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, QStringLiteral("startTimer"));
  const QVariantMap start = calls[0].second.toMap();
  EXPECT_EQ(start.value(QStringLiteral("startedAt")).typeId(), QMetaType::Double);
  EXPECT_EQ(start.value(QStringLiteral("startedAt")).toDouble(), 1'767'225'600.0);
  EXPECT_EQ(start.value(QStringLiteral("peopleStudying")).toInt(), 3);
  EXPECT_EQ(calls[1].second.toMap().value(QStringLiteral("peopleStudying")).toInt(), 2);
  EXPECT_EQ(calls[2].first, QStringLiteral("stopTimer"));
}

}  // namespace
}  // namespace pm
