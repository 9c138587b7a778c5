// The journeys of Pellmoor's users through the assembled app. Each starts from a desktop of its own
// (folders, keyring, notification service, development server) and ends with a screenshot under the
// build folder's acceptance-shots/.
#include "acceptance_fixture.h"

#include "host_shell.h"

#include "features/timer/presentation/topic_selector.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

bool anyContains(const QStringList& texts, const QString& part) {
  for (const QString& t : texts)
    if (t.contains(part)) return true;
  return false;
}

std::string shown(const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }

class Journeys : public Journey {
 protected:
  // Start on the panel, a new topic chosen and a mood typed.
  void startRun(const QString& topic, const QString& mood) {
    QAbstractButton* action = studyAction();
    ASSERT_TRUE(action);
    ASSERT_EQ(action->text(), QStringLiteral("Start"));
    click(action);
    ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Stop"); }))
        << "the panel did not open";
    if (!topic.isEmpty()) {
      clickOn(QStringLiteral("addTopicChip"));
      type(QStringLiteral("topicName"), topic);
      clickOn(QStringLiteral("addTopic"));
      ASSERT_TRUE(until([&] { return !shows(QStringLiteral("AddTopicSheet")) && chip(topic); }))
          << "no chip for the new topic";
      // A new topic is the run's topic at once: its chip shows chosen.
      auto* chosen = qobject_cast<TopicChip*>(chip(topic));
      ASSERT_TRUE(chosen);
      EXPECT_TRUE(chosen->isSelectedChip());
    }
    if (!mood.isEmpty()) type(QStringLiteral("moodField"), mood);
    settle();
  }
  QWidget* chip(const QString& topic) const {
    for (QWidget* w : visibleAll(QStringLiteral("topicChip")))
      if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().contains(topic)) return w;
    for (QWidget* w : visibleAll(QStringLiteral("topicChip")))
      if (w->accessibleName().contains(topic)) return w;
    return nullptr;
  }
  void stopRun() {
    QAbstractButton* action = studyAction();
    ASSERT_TRUE(action);
    ASSERT_EQ(action->text(), QStringLiteral("Stop"));
    click(action);
    // The celebration closes on its own.
    ASSERT_TRUE(until([&] {
      return studyAction() && studyAction()->text() == QStringLiteral("Start") &&
             !shows(QStringLiteral("CelebrationDialog")) && !shows(QStringLiteral("LevelUpDialog"));
    })) << "the panel did not close";
    settle();
  }
  // The texts of the bubble of every bar the widget shows (each bar tapped in turn).
  QStringList barTexts(QWidget* within) {
    QStringList out;
    QPointer<QWidget> area = within;
    // Bars are built anew when their data changes: each is looked up again.
    for (int i = 0; area && i < visibleAll(QStringLiteral("timelineBar"), area).size(); ++i) {
      QWidget* bar = visibleAll(QStringLiteral("timelineBar"), area).at(i);
      click(bar);
      settle(2);
      if (QWidget* bubble = visible(QStringLiteral("timelineEntryBubble")))
        out << visibleTexts(bubble).join(QLatin1Char(' '));
      // Escape closes the bubble.
      if (QWidget* bubble = visible(QStringLiteral("timelineEntryBubble"))) QTest::keyClick(bubble, Qt::Key_Escape);
      settle(2);
    }
    return out;
  }
  QStringList stripTexts() { return barTexts(visible(QStringLiteral("todayBand"))); }
  // Opens "Recent activity" with a tap on the strip away from its bars, reads it, closes it.
  QStringList weekTexts() {
    QWidget* band = visible(QStringLiteral("todayBand"));
    if (!band) return {};
    click(band, QPoint(band->width() - 4, band->height() / 2));
    if (!until([&] { return shows(QStringLiteral("weekTimeline")); })) return {QStringLiteral("(no week view)")};
    settle(5);
    QStringList texts = barTexts(visible(QStringLiteral("weekTimeline")));
    return texts;
  }
  void closeSheet() {
    if (QWidget* bubble = visible(QStringLiteral("timelineEntryBubble"))) QTest::keyClick(bubble, Qt::Key_Escape);
    if (QWidget* sheet = visible(QStringLiteral("weekSheet"))) QTest::keyClick(sheet, Qt::Key_Escape);
    until([&] { return !shows(QStringLiteral("weekSheet")); }, 3000);
    settle();
  }
  QString todayTotal() const {
    QWidget* total = visible(QStringLiteral("todayTotal"));
    return total ? total->accessibleName() : QString();
  }
};

TEST_F(Journeys, ANewUserSignsInAndArrivesHome) {
  startApp();
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Pellmoor"));
  EXPECT_EQ(trayToolTip(), QStringLiteral("Pellmoor"));
  signInAsNewUser();
  EXPECT_EQ(browser.opened, 1);
  // The account is the browser's person, and the keyring holds the sign-in.
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  EXPECT_FALSE(ann.isEmpty());
  EXPECT_TRUE(wallet->value(QStringLiteral("pellmoor"), QStringLiteral("pb_auth")).has_value());
  // Home: the study panel idle, the day strip empty; the tray and the title as before.
  QAbstractButton* action = studyAction();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), QStringLiteral("Start"));
  EXPECT_TRUE(shows(QStringLiteral("todayTimeline")));
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Pellmoor"));
  EXPECT_EQ(trayToolTip(), QStringLiteral("Pellmoor"));
  EXPECT_EQ(trayStatusLine(), QStringLiteral("Pellmoor"));
  screenshot();
}

TEST_F(Journeys, AStudyRunOfSixtyFiveMinutes) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  startRun(QStringLiteral("Algebra"), QStringLiteral("focused"));
  // The run shows in the tray and in the desktop's notifications.
  EXPECT_TRUE(trayToolTip().startsWith(QStringLiteral("00:0"))) << trayToolTip().toStdString();
  ASSERT_TRUE(until([&] { return !notifications.visible().isEmpty(); })) << "no ongoing notification";

  pass(65min, 5s);
  EXPECT_TRUE(trayToolTip().startsWith(QStringLiteral("1:05:"))) << trayToolTip().toStdString();
  EXPECT_TRUE(trayStatusLine().startsWith(QStringLiteral("1:05:"))) << trayStatusLine().toStdString();
  stopRun();

  EXPECT_EQ(trayToolTip(), QStringLiteral("Pellmoor"));
  EXPECT_TRUE(until([&] { return notifications.visible().isEmpty(); }))
      << "still on screen: " << shown(notifications.visible());
  bool notifiedWhileRunning = false;
  for (const auto& call : notifications.calls)
    notifiedWhileRunning = notifiedWhileRunning ||
                           (call.method == QStringLiteral("Notify") &&
                            call.hints.value(QStringLiteral("category")).toString() == QStringLiteral("x-larchwell.timer"));
  EXPECT_TRUE(notifiedWhileRunning);

  EXPECT_TRUE(todayTotal().startsWith(QStringLiteral("1h 5m"))) << todayTotal().toStdString();
  const QStringList strip = stripTexts();
  EXPECT_TRUE(anyContains(strip, QStringLiteral("Algebra")) && anyContains(strip, QStringLiteral("1h 5m")))
      << shown(strip);
  const QStringList week = weekTexts();
  EXPECT_TRUE(anyContains(week, QStringLiteral("Algebra")) && anyContains(week, QStringLiteral("1h 5m")))
      << shown(week);
  closeSheet();

  // The server holds the session, with its topic.
  ASSERT_TRUE(until([&] { return recordsOf("sessions", ann).size() == 1; })) << "no session on the server";
  const auto session = recordsOf("sessions", ann).front();
  EXPECT_NEAR(session.value("duration", 0), 3900, 5);
  const auto topics = recordsOf("topics", ann);
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(session.value("topic_id", std::string()), topics.front().value("id", std::string()));
  screenshot();
}

}  // namespace
}  // namespace pm::test
