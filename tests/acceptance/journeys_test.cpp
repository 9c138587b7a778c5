// The journeys of Pellmoor's users through the assembled app. Each starts from a desktop of its own
// (folders, keyring, notification service, development server) and ends with a screenshot under the
// build folder's acceptance-shots/.
#include "acceptance_fixture.h"

#include "host_shell.h"

#include "app/app.h"
#include "core/di/provider_container.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/remote_timer_state.h"
#include "features/auth/data/auth_repository.h"
#include "features/home/presentation/week_timeline.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/domain/session.h"
#include "features/timer/presentation/topic_selector.h"
#include "sync/timer_sync_service.h"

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
    if (auto* week = qobject_cast<WeekTimeline*>(within)) return weekBarTexts(week);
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
  // The same for the week view, whose bars are painted by its column area: each tapped where it shows.
  QStringList weekBarTexts(WeekTimeline* week) {
    QStringList out;
    QPointer<WeekTimeline> view = week;
    for (std::size_t i = 0; view && i < view->bars().size(); ++i) {
      const WeekTimeline::Bar& bar = view->bars()[i];
      const QRect shown = bar.rect & view->columnArea()->rect();
      if (!bar.shown || shown.isEmpty()) continue;
      click(view->columnArea(), shown.center());
      settle(2);
      if (QWidget* bubble = visible(QStringLiteral("timelineEntryBubble")))
        out << visibleTexts(bubble).join(QLatin1Char(' '));
      if (QWidget* bubble = visible(QStringLiteral("timelineEntryBubble")))
        QTest::keyClick(bubble, Qt::Key_Escape);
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
  // The user signs out (the settings screen that will offer it is not built: its action is called).
  void signOut() {
    runSync(rootContainer().read(authRepositoryProvider)->signOut());
    ASSERT_TRUE(until([&] { return shows(QStringLiteral("loginScreen")); }))
        << "no login screen after sign-out";
    settle();
  }
  // A session as another device of the user uploads it.
  void uploadSession(OtherDevice& device, const QString& id, qint64 seconds, const QDateTime& end) {
    Session session;
    session.id = id;
    session.durationSeconds = seconds;
    session.completedAt = end;
    session.mode = QStringLiteral("chrono");
    session.syncedToServer = true;
    Json body = store::recordJson<Json>(session);
    body["user"] = device.pb->authStore().userId().toStdString();
    body["started_at"] = sessionStartedAtText(session).toStdString();
    runSync(device.pb->collection(QStringLiteral("sessions")).create(body));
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

TEST_F(Journeys, ASecondDeviceIsFollowedLive) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  OtherDevice laptop(server->baseUrl());
  runSync(laptop.signIn(QStringLiteral("Ann"), QStringLiteral("ann@example.com")));
  ASSERT_EQ(laptop.pb->authStore().userId(), ann);
  std::shared_ptr<TimerSyncService> laptopTimer =
      TimerSyncService::create(laptop.pb, [](const RemoteTimerState&, bool) {});
  runSync(laptopTimer->start());

  // The laptop started a run ten minutes ago.
  RemoteTimerState running;
  running.status = QStringLiteral("running");
  running.mode = QStringLiteral("chrono");
  running.startedAtEpoch = appClock().nowSecs() - 600;
  running.elapsedSeconds = 600;
  running.publishedAtEpoch = appClock().nowSecs();
  laptopTimer->publish(running);
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Stop"); }))
      << "the other device's run did not open the panel";
  EXPECT_TRUE(trayToolTip().startsWith(QStringLiteral("10:0"))) << trayToolTip().toStdString();
  pass(5min);
  EXPECT_TRUE(trayToolTip().startsWith(QStringLiteral("15:0"))) << trayToolTip().toStdString();

  // It stops there: its session goes up and the state turns idle.
  const QDateTime end = appClock().now();
  uploadSession(laptop, QStringLiteral("laptopsession01"), 15 * 60, end);
  const QString span = end.addSecs(-15 * 60).toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ") +
                       end.toString(QStringLiteral("HH:mm"));
  RemoteTimerState idle;
  idle.status = QStringLiteral("idle");
  idle.mode = QStringLiteral("chrono");
  idle.publishedAtEpoch = appClock().nowSecs();
  laptopTimer->publish(idle);
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Start"); }))
      << "the other device's stop did not close the panel";
  EXPECT_TRUE(until([&] { return todayTotal().startsWith(QStringLiteral("15m")); }))
      << todayTotal().toStdString();
  QStringList strip;
  EXPECT_TRUE(until([&] {
    strip = stripTexts();
    return anyContains(strip, QStringLiteral("Study ") + span + QStringLiteral(" 15m"));
  })) << shown(strip);
  // One session: this device did not write one of its own for the run it only followed.
  settle(20);
  EXPECT_EQ(recordsOf("sessions", ann).size(), 1u);
  runSync(laptopTimer->stop());
  screenshot();
}

TEST_F(Journeys, ARestartKeepsTheSignInTheSessionsAndTheRun) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  startRun(QStringLiteral("Physics"), QString());
  pass(30min, 5s);
  stopRun();
  startRun(QString(), QString());
  pass(10min, 5s);
  ASSERT_TRUE(until([&] {
    const auto states = recordsOf("timer_state", ann);
    return recordsOf("sessions", ann).size() == 1 && states.size() == 1 &&
           states.front().value("status", std::string()) == "running";
  })) << "the session and the run did not reach the server";

  quitApp();
  time.advance(5min);
  startApp();
  ASSERT_TRUE(
      until([&] { return shows(QStringLiteral("HomeScreen")) || shows(QStringLiteral("loginScreen")); }));
  ASSERT_TRUE(shows(QStringLiteral("HomeScreen"))) << "signed out by the restart";
  // The run goes on from where it started, fifteen minutes ago.
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Stop"); }))
      << "the run in progress was not adopted";
  EXPECT_TRUE(trayToolTip().startsWith(QStringLiteral("15:0"))) << trayToolTip().toStdString();
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("sessionClock")); }));
  QWidget* clock = visible(QStringLiteral("sessionClock"));
  EXPECT_TRUE(clock->accessibleName().startsWith(QStringLiteral("15:0")))
      << clock->accessibleName().toStdString();
  stopRun();
  QStringList strip;
  EXPECT_TRUE(until([&] {
    strip = stripTexts();
    return anyContains(strip, QStringLiteral("Physics 09:00 – 09:30 30m")) &&
           anyContains(strip, QStringLiteral("Physics 09:30 – 09:45 15m"));
  })) << shown(strip);
  EXPECT_TRUE(until([&] { return recordsOf("sessions", ann).size() == 2; }));
  screenshot();
}

TEST_F(Journeys, SignOutAndInAgainLosesNothingAndShowsNothingOfAnother) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  startRun(QStringLiteral("History"), QStringLiteral("calm"));
  pass(20min, 5s);
  stopRun();
  ASSERT_TRUE(until([&] { return recordsOf("sessions", ann).size() == 1; }));
  // Bob, who shares nothing with Ann, studied on his own computer this morning.
  OtherDevice bobsComputer(server->baseUrl());
  runSync(bobsComputer.signIn(QStringLiteral("Bob"), QStringLiteral("bob@example.com")));
  const QString bob = bobsComputer.pb->authStore().userId();
  uploadSession(bobsComputer, QStringLiteral("bobsession00001"), 40 * 60,
                QDateTime(QDate(2026, 3, 10), QTime(8, 40)));

  signOut();
  EXPECT_FALSE(wallet->value(QStringLiteral("pellmoor"), QStringLiteral("pb_auth")).has_value());
  signInAgain();
  // Her session and topic come back from the full sync; Bob's session does not appear.
  QStringList strip;
  EXPECT_TRUE(until([&] {
    strip = stripTexts();
    return anyContains(strip, QStringLiteral("History 09:00 – 09:20 20m")) &&
           !anyContains(strip, QStringLiteral("40m"));
  })) << shown(strip);
  EXPECT_TRUE(until([&] { return todayTotal().startsWith(QStringLiteral("20m")); }))
      << todayTotal().toStdString();
  startRun(QString(), QString());
  auto* chosen = qobject_cast<TopicChip*>(chip(QStringLiteral("History")));
  EXPECT_TRUE(chosen) << "the topic did not come back";
  pass(5min, 5s);
  stopRun();
  EXPECT_TRUE(until([&] { return recordsOf("sessions", ann).size() == 2; }));
  settle(20);
  EXPECT_EQ(recordsOf("sessions", ann).size(), 2u);
  EXPECT_EQ(recordsOf("sessions", bob).size(), 1u);
  EXPECT_EQ(recordsOf("topics", ann).size(), 1u);
  screenshot();
}

// Another person signing in on the same computer: nothing of the first shows, and the realtime
// connection is the second person's.
TEST_F(Journeys, AnotherPersonSignsInOnTheSameComputer) {
  startApp();
  signInAsNewUser();
  startRun(QStringLiteral("History"), QString());
  pass(20min, 5s);
  stopRun();
  signOut();
  browser.name = QStringLiteral("Bob");
  browser.email = QStringLiteral("bob@example.com");
  clickOn(QStringLiteral("signInButton"));
  ASSERT_TRUE(until(
      [&] { return shows(QStringLiteral("HomeScreen")) || shows(QStringLiteral("OnboardingScreen")); }, 30000));
  if (shows(QStringLiteral("OnboardingScreen"))) passOnboarding();
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); }));
  QStringList strip;
  EXPECT_TRUE(until([&] {
    strip = stripTexts();
    return !anyContains(strip, QStringLiteral("History"));
  })) << shown(strip);
  settle(20);
  EXPECT_FALSE(logs.contains(QStringLiteral("authorization don't match")));
  // The app categories on this computer go up for Bob under ids of his own.
  const QString bob = userIdOf(QStringLiteral("bob@example.com"));
  EXPECT_TRUE(until([&] { return !recordsOf("app_categories", bob).empty(); }));
  EXPECT_EQ(recordsOf("app_categories", bob).size(), recordsOf("app_categories", userIdOf(QStringLiteral("ann@example.com"))).size());
  screenshot();
}

TEST_F(Journeys, LinksAtStartAndHandedOverWhileRunning) {
  const QString bob =
      QString::fromStdString(server->createUser("bob@example.com", "secret-pass-1", "Bob")["id"]);
  server->putRecord("groups",
                    {{"name", "Night Owls"}, {"invite_code", "QRS234"}, {"created_by", bob.toStdString()}});
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  quitApp();

  // Opened with a link to a page: the app starts on it.
  startApp({QStringLiteral("pellmoor://settings/picker")});
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("appPickerScreen")); })) << "not on the linked page";
  quitApp();

  // An invitation handed over while a run goes: the window comes to the front and the run ends.
  startApp();
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); }));
  startRun(QString(), QString());
  pass(10min, 5s);
  window().showMinimized();
  settle();
  startAgain({QStringLiteral("pellmoor://join/QRS234")});
  ASSERT_TRUE(until([&] { return !window().isMinimized() && window().isVisible(); }))
      << "the window stayed down";
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Start"); }))
      << "the run went on after the invitation";
  EXPECT_TRUE(shows(QStringLiteral("HomeScreen")));
  EXPECT_TRUE(until([&] { return recordsOf("sessions", ann).size() == 1; })) << "the ended run was not saved";
  // The panel closes again over home.
  EXPECT_TRUE(until([&] { 
    QWidget* panel = visible(QStringLiteral("StudyStartButton"));
    return panel && !shows(QStringLiteral("liveStatsOpen")) && panel->height() < window().height() / 4;
  }))
      << "the panel stayed open";
  settle(5);
  screenshot();
}

TEST_F(Journeys, AServerRefusingWritesLosesNothingAndLeavesNoStaleError) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  settle(20);
  devserver::DevServer::Fault unavailable;
  unavailable.status = 503;
  server->setFault("POST", "/api/collections/*/records", unavailable);
  server->setFault("PATCH", "/api/collections/*/records/*", unavailable);
  server->setFault("DELETE", "/api/collections/*/records/*", unavailable);

  startRun(QStringLiteral("Chemistry"), QStringLiteral("tired"));
  pass(30min, 5s);
  stopRun();
  pass(2min);
  EXPECT_TRUE(recordsOf("sessions", ann).empty());

  // The server is back. What failed while it refused waits in the app and goes up while it runs, at the
  // next pass over the pending writes.
  server->clearFaults();
  pass(2min);
  EXPECT_TRUE(until([&] {
    return recordsOf("sessions", ann).size() == 1 && recordsOf("topics", ann).size() == 1;
  })) << "still missing on the server: "
      << recordsOf("sessions", ann).size() << " sessions, " << recordsOf("topics", ann).size() << " topics";
  const auto session = recordsOf("sessions", ann);
  const auto topics = recordsOf("topics", ann);
  if (!session.empty() && !topics.empty()) {
    EXPECT_EQ(session.front().value("topic_id", std::string()), topics.front().value("id", std::string()));
  }
  QStringList strip;
  EXPECT_TRUE(until([&] {
    strip = stripTexts();
    return anyContains(strip, QStringLiteral("Chemistry 09:00 – 09:30 30m"));
  })) << shown(strip);
  const QStringList texts = visibleTexts();
  for (const QString& part : {QStringLiteral("rror"), QStringLiteral("ould not"), QStringLiteral("ailed"),
                              QStringLiteral("503"), QStringLiteral("navailable")})
    EXPECT_FALSE(anyContains(texts, part)) << shown(texts);
  EXPECT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); }));
  screenshot();
}

}  // namespace
}  // namespace pm::test
