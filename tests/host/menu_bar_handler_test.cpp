#include "menu_bar_handler.h"

#include "platform/method_channel.h"
#include "support/test_env.h"

#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace pm;
using namespace pm::host;

namespace {

QVariantMap startArgs(double startedAt, QVariant people) {
  return {{QStringLiteral("startedAt"), startedAt}, {QStringLiteral("peopleStudying"), std::move(people)}};
}

QString errorCode(MenuBarHandler& handler, const QString& method, const QVariant& args) {
  try {
    runSync(handler.handle(method, args));
  } catch (const ChannelError& error) {
    return error.code();
  }
  return {};
}

class MenuBarHandlerTest : public ::testing::Test {
 protected:
  test::VirtualTime time;
  double nowSecs() { return static_cast<double>(time.clock().nowMs()) / 1000.0; }
};

}  // namespace

TEST(MenuBarHandlerFormat, ElapsedText) {
  const std::pair<qint64, const char*> cases[] = {
      {0, "00:00"},        {59, "00:59"},         {1507, "25:07"},        {3599, "59:59"},
      {3600, "1:00:00"},   {3909, "1:05:09"},     {36000, "10:00:00"},    {-5, "00:00"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(MenuBarHandler::formatElapsed(seconds), QString::fromLatin1(text)) << seconds;
  }
}

TEST_F(MenuBarHandlerTest, ClockTicksFromStartedAtAndStops) {
  QSystemTrayIcon tray;  // never shown; its tooltip is what a tray would show
  MenuBarHandler handler(time.clock(), &tray);
  EXPECT_EQ(tray.toolTip(), QStringLiteral("Pellmoor"));

  // A fractional start, 25 min 7.4 s ago, from another device: whole seconds count.
  const QVariant answer = runSync(handler.handle(QStringLiteral("startTimer"), startArgs(nowSecs() - 1507.4, 2)));
  EXPECT_TRUE(answer.isNull());
  EXPECT_TRUE(handler.isRunning());
  EXPECT_EQ(handler.clockText(), QStringLiteral("25:07"));
  EXPECT_EQ(handler.peopleText(), QStringLiteral("2 studying"));
  EXPECT_EQ(tray.toolTip(), QStringLiteral("25:07 · 2 studying"));

  time.advance(Millis(1000));
  EXPECT_EQ(tray.toolTip(), QStringLiteral("25:08 · 2 studying"));

  // Past the hour the hours appear.
  time.advance(Millis((3600 - 1508) * 1000));
  EXPECT_EQ(tray.toolTip(), QStringLiteral("1:00:00 · 2 studying"));

  EXPECT_TRUE(runSync(handler.handle(QStringLiteral("updatePeople"), QVariantMap{{QStringLiteral("peopleStudying"), 3}}))
                  .isNull());
  EXPECT_EQ(tray.toolTip(), QStringLiteral("1:00:00 · 3 studying"));

  EXPECT_TRUE(runSync(handler.handle(QStringLiteral("stopTimer"), {})).isNull());
  EXPECT_FALSE(handler.isRunning());
  EXPECT_TRUE(handler.clockText().isEmpty());
  EXPECT_EQ(tray.toolTip(), QStringLiteral("Pellmoor"));
  time.advance(Millis(5000));  // the ticker is gone: nothing comes back
  EXPECT_EQ(tray.toolTip(), QStringLiteral("Pellmoor"));

  // A run taken over later starts the clock from its own start.
  runSync(handler.handle(QStringLiteral("startTimer"), startArgs(nowSecs() - 10, 1)));
  EXPECT_EQ(tray.toolTip(), QStringLiteral("00:10 · 1 studying"));
  runSync(handler.handle(QStringLiteral("startTimer"), startArgs(nowSecs() - 3909, 4)));
  time.advance(Millis(1000));
  EXPECT_EQ(tray.toolTip(), QStringLiteral("1:05:10 · 4 studying"));
}

TEST_F(MenuBarHandlerTest, WithoutATrayItKeepsTheState) {
  MenuBarHandler handler(time.clock(), nullptr);
  runSync(handler.handle(QStringLiteral("startTimer"), startArgs(nowSecs() + 30, 1)));  // a clock ahead of ours
  EXPECT_EQ(handler.displayText(), QStringLiteral("00:00 · 1 studying"));
  time.advance(Millis(40'000));
  EXPECT_EQ(handler.clockText(), QStringLiteral("00:10"));
  runSync(handler.handle(QStringLiteral("updatePeople"), QVariantMap{{QStringLiteral("peopleStudying"), 5}}));
  EXPECT_EQ(handler.peopleStudying(), 5);
  runSync(handler.handle(QStringLiteral("stopTimer"), {}));
  EXPECT_EQ(handler.displayText(), QStringLiteral("Pellmoor"));
}

TEST_F(MenuBarHandlerTest, BadCallsAnswerAnErrorAndChangeNothing) {
  MenuBarHandler handler(time.clock(), nullptr);
  runSync(handler.handle(QStringLiteral("startTimer"), startArgs(nowSecs() - 60, 2)));

  EXPECT_EQ(errorCode(handler, QStringLiteral("startTimer"), QVariantMap{{QStringLiteral("peopleStudying"), 1}}),
            QStringLiteral("bad-arguments"));
  EXPECT_EQ(errorCode(handler, QStringLiteral("startTimer"),
                      QVariantMap{{QStringLiteral("startedAt"), QStringLiteral("1767225600")},
                                  {QStringLiteral("peopleStudying"), 1}}),
            QStringLiteral("bad-arguments"));
  EXPECT_EQ(errorCode(handler, QStringLiteral("startTimer"), startArgs(qQNaN(), 1)), QStringLiteral("bad-arguments"));
  EXPECT_EQ(errorCode(handler, QStringLiteral("updatePeople"), QVariant()), QStringLiteral("bad-arguments"));
  EXPECT_EQ(errorCode(handler, QStringLiteral("blink"), QVariant()), QStringLiteral("unimplemented"));
  EXPECT_EQ(handler.displayText(), QStringLiteral("01:00 · 2 studying"));
}

TEST_F(MenuBarHandlerTest, TheTrayMenuShowsTheClockOpensTheWindowAndQuits) {
  QSystemTrayIcon tray;
  MenuBarHandler handler(time.clock(), &tray);
  ASSERT_EQ(tray.contextMenu(), handler.menu());
  const QList<QAction*> actions = handler.menu()->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Pellmoor"));
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Open Pellmoor"));
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->text(), QStringLiteral("Quit"));

  runSync(handler.handle(QStringLiteral("startTimer"), startArgs(nowSecs() - 59, 3)));
  EXPECT_EQ(actions[0]->text(), QStringLiteral("00:59 · 3 studying"));
  time.advance(Millis(1000));
  EXPECT_EQ(actions[0]->text(), QStringLiteral("01:00 · 3 studying"));
  runSync(handler.handle(QStringLiteral("stopTimer"), {}));
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Pellmoor"));

  QSignalSpy opened(&handler, &MenuBarHandler::openRequested);
  QSignalSpy quit(&handler, &MenuBarHandler::quitRequested);
  actions[2]->trigger();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(quit.count(), 0);
  actions[4]->trigger();
  EXPECT_EQ(quit.count(), 1);
}
