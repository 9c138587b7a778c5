// The study panel driven as a user would: start and stop, topics and mood, today's total, the
// celebrations that a Stop opens and the level check; on virtual time.
#include "core/extensions/seconds_format.h"
#include "core/widgets/bottom_sheet.h"
#include "features/group/application/study_links.h"
#include "features/group/application/studying_group_members_provider.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/planning/presentation/add_topic_sheet.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/presentation/celebration_dialogs.h"
#include "features/timer/presentation/clock_animation.h"
#include "features/timer/presentation/focus_mode_card.h"
#include "features/timer/presentation/topic_selector.h"
#include "study_panel_fixture.h"

#include <QPointer>
#include <QTest>

namespace pm::test {
namespace {

TEST_F(StudyPanelTest, StartRunsTheTimerAndOpensThePanelStopClosesItAndCountsTheSession) {
  setStudyTarget(60);
  storedStudy(600, 60);
  show();
  EXPECT_EQ(panel->height(), StudyStartButton::kClosedHeight);
  EXPECT_FALSE(panel->showsOpenLayout());
  EXPECT_EQ(panel->actionButton()->text(), QStringLiteral("Start"));
  EXPECT_EQ(panel->liveStats()->doneText(), QStringLiteral("10m"));
  EXPECT_EQ(panel->liveStats()->targetText(), QStringLiteral("1h"));

  press();
  EXPECT_TRUE(timer().isRunning());
  EXPECT_EQ(timer().mode, TimerMode::chrono);
  advance(StudyStartButton::kOpenMs + ClockAnimation::kFrame.count());
  EXPECT_DOUBLE_EQ(panel->openFraction(), 1.0);
  EXPECT_EQ(panel->geometry(), window.rect());
  EXPECT_EQ(panel->actionButton()->text(), QStringLiteral("Stop"));
  for (int i = 0; i < 65; ++i) advance(1000);
  EXPECT_EQ(panel->sessionClock()->text(), QStringLiteral("01:05"));
  EXPECT_DOUBLE_EQ(panel->sessionClock()->fontSize(), SessionClock::kOpenSize);
  // Today's figure runs with the clock.
  EXPECT_EQ(panel->liveStats()->doneSeconds(), 600 + 65);
  EXPECT_EQ(panel->liveStats()->doneText(), QStringLiteral("11m"));

  press();
  drainBackgroundWrites();
  settle();
  EXPECT_FALSE(timer().isRunning());
  advance(StudyStartButton::kOpenMs + ClockAnimation::kFrame.count());
  EXPECT_EQ(panel->height(), StudyStartButton::kClosedHeight);
  EXPECT_EQ(panel->actionButton()->text(), QStringLiteral("Start"));
  EXPECT_EQ(sessions->getAll().size(), 2u);
  EXPECT_EQ(panel->liveStats()->doneSeconds(), 665);
}

TEST_F(StudyPanelTest, WithReducedMotionThePanelOpensAtOnce) {
  AppTheme::setReduceMotion(true);
  show();
  press();
  EXPECT_DOUBLE_EQ(panel->openFraction(), 1.0);
  press();
  EXPECT_DOUBLE_EQ(panel->openFraction(), 0.0);
  AppTheme::setReduceMotion(false);
}

TEST_F(StudyPanelTest, StopBeforeAMinuteStoresNothingFromAMinuteOnTheSessionIsStored) {
  const std::pair<int, size_t> cases[] = {{59, 0}, {60, 1}};
  for (auto [seconds, stored] : cases) {
    SCOPED_TRACE(seconds);
    runSync(sessions->clearAll());
    delete panel;
    show();
    QList<QWidget*> opened;
    QObject::connect(panel, &StudyStartButton::celebrationOpened, [&](QWidget* d) { opened << d; });
    runFor(seconds);
    EXPECT_EQ(sessions->getAll().size(), stored);
    EXPECT_EQ(panel->liveStats()->doneSeconds(), static_cast<int>(stored) * seconds);
    EXPECT_TRUE(opened.isEmpty());
  }
}

TEST_F(StudyPanelTest, TheCelebrationOpensFromFiveMinutesWithTodayBeforeTheSession) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3);
  setStudyTarget(60);
  const struct {
    int seconds;
    bool opens;
  } cases[] = {{299, false}, {300, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.seconds);
    runSync(sessions->clearAll());
    storedStudy(600, 60);
    delete panel;
    show();
    container->notifier(timerProvider).updateTopic(QStringLiteral("t1"));
    QList<QPointer<QWidget>> opened;
    QObject::connect(panel, &StudyStartButton::celebrationOpened, [&](QWidget* d) { opened << d; });
    runFor(c.seconds);
    ASSERT_EQ(opened.size(), c.opens ? 1 : 0);
    if (!c.opens) continue;
    auto* dialog = qobject_cast<CelebrationDialog*>(opened[0].data());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->topicLine(), QStringLiteral("focused on Maths"));
    EXPECT_EQ(dialog->accent(), QColor::fromRgba(0xFF2196F3));
    // Today before the session (10 minutes stored), not with it.
    advance(CelebrationDialog::kFlightStartMs + CelebrationDialog::kFlightMs);
    EXPECT_EQ(dialog->shownGoalText(), QStringLiteral("15m / 1h"));
    dialog->dismiss();
    settle();
  }
}

TEST_F(StudyPanelTest, WithoutATargetTheCelebrationHasNoGoalBar) {
  setStudyTarget(0);
  show();
  EXPECT_EQ(panel->liveStats()->targetText(), QStringLiteral("0m"));
  EXPECT_EQ(panel->liveStats()->fraction(), 0.0);
  QPointer<CelebrationDialog> dialog;
  QObject::connect(panel, &StudyStartButton::celebrationOpened,
                   [&](QWidget* d) { dialog = qobject_cast<CelebrationDialog*>(d); });
  runFor(300);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->hasGoal());
  EXPECT_EQ(dialog->topicLine(), QStringLiteral("focus session done"));
  advance(CelebrationDialog::kSecondMeasureMs);
  EXPECT_FALSE(dialog->flightTarget());
  EXPECT_EQ(dialog->particlesInFlight(), 0);
}

TEST_F(StudyPanelTest, ChipsChooseAndClearTheTimersTopicAndNewOpensTheAddTopicSheet) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3);
  topic(QStringLiteral("t2"), QStringLiteral("Law"), 0xFFF44336);
  topic(QStringLiteral("t3"), QStringLiteral("Old"), 0xFF9C27B0, false);
  show();
  press();
  advance(StudyStartButton::kOpenMs);
  TopicSelector* selector = panel->topicSelector();
  ASSERT_EQ(selector->chips().size(), 2);  // archived topics are not offered
  QTest::mouseClick(selector->chips()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(timer().topicId, QStringLiteral("t2"));
  EXPECT_EQ(selector->selectedTopicId(), QStringLiteral("t2"));
  EXPECT_EQ(panel->compactTopicPill()->topic()->name, QStringLiteral("Law"));
  EXPECT_EQ(panel->liveStats()->bar()->paintInputs().color, QColor::fromRgba(0xFFF44336));
  QTest::mouseClick(selector->chips()[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(timer().topicId, std::nullopt);
  EXPECT_EQ(panel->liveStats()->bar()->paintInputs().color, QColor::fromRgba(0xFF4CAF50));

  QTest::mouseClick(selector->addChip(), Qt::LeftButton);
  settle();
  QPointer<BottomSheet> sheet = window.findChild<BottomSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->findChild<AddTopicSheet*>());
  delete sheet;
}

TEST_F(StudyPanelTest, MoodGoesToTheTimerAsTypedComesBackFromElsewhereAndEmptiesOnStop) {
  show();
  press();
  advance(StudyStartButton::kOpenMs);
  MoodField* mood = panel->moodField();
  EXPECT_EQ(mood->placeholderText(), QStringLiteral("mood..."));
  EXPECT_EQ(mood->maxLength(), 60);
  QTest::keyClicks(mood, QStringLiteral("calm"));
  settle();
  EXPECT_EQ(timer().mood, QStringLiteral("calm"));
  // A click on the panel outside its controls takes the keyboard away from the field.
  QApplication::setActiveWindow(&window);
  mood->setFocus();
  ASSERT_TRUE(mood->hasFocus());
  QWidget* empty = panel->childAt(5, 5);
  ASSERT_TRUE(empty);
  QTest::mouseClick(empty, Qt::LeftButton, {}, empty->mapFrom(panel, QPoint(5, 5)));
  EXPECT_FALSE(mood->hasFocus());
  EXPECT_EQ(mood->text(), QStringLiteral("calm"));
  // A mood set elsewhere (another device) shows with the caret at its end.
  container->notifier(timerProvider).updateMood(QStringLiteral("tired"));
  settle();
  EXPECT_EQ(mood->text(), QStringLiteral("tired"));
  EXPECT_EQ(mood->cursorPosition(), 5);
  EXPECT_EQ(timer().mood, QStringLiteral("tired"));
  press();
  settle();
  EXPECT_EQ(mood->text(), QString());
  EXPECT_EQ(timer().mood, std::nullopt);
}

TEST_F(StudyPanelTest, StartTakesTodaysFirstPlannedTopicOnlyWhenTheTimerHasNone) {
  const struct {
    const char* name;
    bool archived;
    bool planned;
    std::optional<QString> before;
    std::optional<QString> started;
  } cases[] = {
      {"planned topic", false, true, std::nullopt, QStringLiteral("t1")},
      {"no plan", false, false, std::nullopt, std::nullopt},
      {"archived plan topic", true, true, std::nullopt, std::nullopt},
      {"keeps the last topic", false, true, QStringLiteral("t2"), QStringLiteral("t2")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delete panel;
    container.reset();
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))->clear();
    topic(QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3, !c.archived);
    topic(QStringLiteral("t2"), QStringLiteral("Law"), 0xFFF44336);
    if (c.planned) plan(QStringLiteral("p1"), QStringLiteral("t1"), 0);
    show();
    if (c.before) container->notifier(timerProvider).updateTopic(*c.before);
    press();
    EXPECT_TRUE(timer().isRunning());
    EXPECT_EQ(timer().topicId, c.started);
    press();
    drainBackgroundWrites();
  }
}

TEST_F(StudyPanelTest, LevelCheckRecordsTheFirstLevelAndAnnouncesALaterRise) {
  auto level = std::make_shared<int>(3);
  show({studyProgressProvider.overrideWith([level](Ref& ref) -> Task<CategoryProgress> {
    ref.watch(sessionsRevisionProvider);
    CategoryProgress p;
    p.level = CategoryLevel::fromXp(0);
    p.level->level = *level;
    p.level->tier = LevelTierX::forLevel(*level);
    co_return p;
  })});
  QList<QPointer<LevelUpDialog>> shown;
  QObject::connect(panel, &StudyStartButton::levelUpOpened,
                   [&](QWidget* d) { shown << qobject_cast<LevelUpDialog*>(d); });
  const auto stored = [&] { return settings->lastSeenLevel(QString(lastSeenLevelKey)); };

  runFor(10);  // the first check ever records only, also after a session too short to keep
  EXPECT_EQ(stored(), 3);
  EXPECT_TRUE(shown.isEmpty());

  *level = 6;  // several levels at once: one dialog with the newest
  container->invalidate(studyProgressProvider);
  runFor(10);
  EXPECT_EQ(stored(), 6);
  ASSERT_EQ(shown.size(), 1);
  ASSERT_TRUE(shown[0]);
  EXPECT_EQ(shown[0]->levelLine(), QStringLiteral("Apprentice - Level 6"));

  *level = 5;  // a level that goes down is recorded quietly
  container->invalidate(studyProgressProvider);
  runFor(10);
  EXPECT_EQ(stored(), 5);
  EXPECT_EQ(shown.size(), 1);
}

// The study progress at `level`, known only after `delayMs` of virtual time.
Override studyLevelAfter(int level, int delayMs) {
  return studyProgressProvider.overrideWith([level, delayMs](Ref&) -> Task<CategoryProgress> {
    if (delayMs > 0) co_await appClock().delay(Millis(delayMs));
    CategoryProgress p;
    p.level = CategoryLevel::fromXp(0);
    p.level->level = level;
    p.level->tier = LevelTierX::forLevel(level);
    co_return p;
  });
}

TEST_F(StudyPanelTest, AFiveMinuteStopThatRaisesTheLevelShowsTheLevelUpOverTheCelebration) {
  settings->recordSeenLevel(QString(lastSeenLevelKey), 2);
  show({studyLevelAfter(3, 0)});
  runFor(300);
  const auto celebrations = window.findChildren<CelebrationDialog*>();
  const auto levelUps = window.findChildren<LevelUpDialog*>();
  ASSERT_EQ(celebrations.size(), 1);
  ASSERT_EQ(levelUps.size(), 1);
  EXPECT_TRUE(celebrations[0]->isVisible());
  EXPECT_EQ(window.childAt(window.rect().center()), levelUps[0]);
  // Closing the level-up uncovers the celebration.
  levelUps[0]->dismiss();
  settle();
  EXPECT_EQ(window.childAt(window.rect().center()), celebrations[0]);
}

TEST_F(StudyPanelTest, ALevelKnownOnlyAfterThePanelHasGoneIsRecordedWithoutADialog) {
  settings->recordSeenLevel(QString(lastSeenLevelKey), 2);
  show({studyLevelAfter(4, 1'000)});
  press();
  advance(10'000);
  press();
  drainBackgroundWrites();
  delete panel;
  panel = nullptr;
  advance(1'000);
  EXPECT_EQ(settings->lastSeenLevel(QString(lastSeenLevelKey)), 4);
  EXPECT_TRUE(window.findChildren<LevelUpDialog*>().isEmpty());
}

TEST_F(StudyPanelTest, ARunAdoptedFromElsewhereOpensThePanelAndItsEndClosesItWithoutCelebration) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3);
  show();
  QList<QWidget*> opened;
  QObject::connect(panel, &StudyStartButton::celebrationOpened, [&](QWidget* d) { opened << d; });
  QObject::connect(panel, &StudyStartButton::levelUpOpened, [&](QWidget* d) { opened << d; });
  const qint64 now = time.clock().nowSecs();
  RemoteTimerState remote =
      remoteState(QStringLiteral("running"), QStringLiteral("chrono"), 0, 400, now - 400, now);
  remote.topicId = QStringLiteral("t1");
  remote.mood = QStringLiteral("focused");
  container->notifier(timerProvider).applyRemote(remote);
  settle();
  advance(StudyStartButton::kOpenMs);
  EXPECT_TRUE(panel->showsOpenLayout());
  EXPECT_EQ(panel->topicSelector()->selectedTopicId(), QStringLiteral("t1"));
  EXPECT_EQ(panel->moodField()->text(), QStringLiteral("focused"));

  RemoteTimerState idle = remoteState(QStringLiteral("idle"), QStringLiteral("chrono"), 0, 0, 0, now + 1);
  container->notifier(timerProvider).applyRemote(idle);
  settle();
  advance(StudyStartButton::kOpenMs);
  EXPECT_FALSE(panel->showsOpenLayout());
  EXPECT_EQ(panel->moodField()->text(), QString());
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(StudyPanelTest, TheFocusModeCardStoresTheTappedModeAndThePillFollows) {
  show();
  FocusModeCard card(container.get());
  FocusModePill pill(container.get());
  card.show();
  pill.show();
  settle();
  EXPECT_EQ(pill.mode(), FocusMode::normal);
  ASSERT_EQ(card.buttons().size(), 3);
  EXPECT_TRUE(card.buttons()[0]->isCurrent());
  const auto checkMode = [&](int index, FocusMode mode) {
    QTest::mouseClick(card.buttons()[index], Qt::LeftButton);
    drainBackgroundWrites();
    settle();
    EXPECT_EQ(settings->get().focusMode(), mode);
    EXPECT_EQ(container->read(homeProvider).focusMode(), mode);
    EXPECT_EQ(pill.mode(), mode);
    EXPECT_EQ(card.descriptionText(), FocusModeX::description(mode));
    int current = 0;
    for (FocusModeButton* b : card.buttons()) current += b->isCurrent() ? 1 : 0;
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(card.buttons()[index]->isCurrent());
  };
  checkMode(1, FocusMode::blocus);
  checkMode(2, FocusMode::holidays);
  // The holidays target (none for study) reaches the panel.
  EXPECT_EQ(panel->liveStats()->targetText(),
            SecondsFormat::secondsToHourMin(
                CategorySettings::builtInTarget(TrackingCategory::study, FocusMode::holidays) * 60));
  checkMode(0, FocusMode::normal);

  // The pill opens the card in a sheet.
  QTest::mouseClick(&pill, Qt::LeftButton);
  settle();
  QPointer<BottomSheet> sheet = pill.window()->findChild<BottomSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->findChild<FocusModeCard*>());
  delete sheet;
}

TEST_F(StudyPanelTest, ThePlannedWorkPillShowsTheLabelThenTheTimeLeftThenNothing) {
  PlannedWork work{QStringLiteral("Maths"), 0xFF2196F3, QDateTime(QDate(2026, 3, 10), QTime(9, 0)),
                   QDateTime(QDate(2026, 3, 10), QTime(11, 30))};
  const struct {
    QTime at;
    QString text;
  } cases[] = {
      {QTime(8, 59, 59), QStringLiteral("Maths")},
      {QTime(9, 0), QStringLiteral("Maths  2h 30m work left")},
      {QTime(10, 0, 30), QStringLiteral("Maths  1h 29m work left")},  // whole minutes, truncated
      {QTime(11, 30), QStringLiteral("Maths  0m work left")},
      {QTime(11, 30, 1), QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plannedWorkText(work, QDateTime(QDate(2026, 3, 10), c.at)), c.text)
        << c.at.toString().toStdString();
  EXPECT_EQ(plannedWorkText(std::nullopt, QDateTime(QDate(2026, 3, 10), QTime(9, 0))), QString());

  // From today's plan: the afternoon block is next at 10:00; an exam without a topic says "exam".
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3);
  plan(QStringLiteral("p1"), QStringLiteral("t1"), 1);
  show();
  EXPECT_TRUE(panel->plannedWorkPill()->isVisible());
  EXPECT_EQ(panel->plannedWorkPill()->text(), QStringLiteral("Maths"));
  store.openedBox<ExamBlock>(QStringLiteral("exam_blocks"))
      ->put(QStringLiteral("e1"),
            ExamBlock{QStringLiteral("e1"), QStringLiteral("2026-03-10"), QString(), 9 * 60, 11 * 60});
  container->invalidate(plannedWorkTodayProvider);
  const auto next = container->read(plannedWorkTodayProvider);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->label, QStringLiteral("exam"));
  EXPECT_EQ(next->color, AppColors::green);
  settle();
  EXPECT_EQ(panel->plannedWorkPill()->text(), QStringLiteral("exam  1h work left"));
  // With nothing left today the pill is gone.
  time.clock().setNow(QDateTime(QDate(2026, 3, 10), QTime(23, 0)));
  container->invalidate(plannedWorkTodayProvider);
  settle();
  EXPECT_FALSE(panel->plannedWorkPill()->isVisible());
}

TEST_F(StudyPanelTest, Gallery) {
  topic(QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF2196F3);
  topic(QStringLiteral("t2"), QStringLiteral("Organic chemistry"), 0xFF9C27B0);
  topic(QStringLiteral("t3"), QStringLiteral("Law"), 0xFFFF9800);
  plan(QStringLiteral("p1"), QStringLiteral("t2"), 1);
  setStudyTarget(120);
  storedStudy(2'700, 90);
  // Two group members studying now, linked to each other, in both forms of the panel.
  std::vector<GroupMember> studying;
  for (const auto& [id, name, minutes] : {std::tuple{"b1", "Bea", 40}, std::tuple{"c1", "Cal", 12}}) {
    GroupMember m;
    m.userId = QString::fromLatin1(id);
    m.username = QString::fromLatin1(name);
    m.activeStatus = TrackingCategory::study;
    m.sessionElapsedSec = minutes * 60;
    studying.push_back(m);
  }
  studying[0].mood = QStringLiteral("flashcards");
  studying[1].focusMode = FocusMode::blocus;
  show({studyingGroupMembersProvider.overrideWithValue(studying),
        studyLinksProvider.overrideWithValue(
            std::vector<StudyLink>{StudyLink{QStringLiteral("l1"), QStringLiteral("b1"), QStringLiteral("c1")}})});
  for (const auto& [brightness, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                         std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, brightness);
    settle();
    save(&window, QStringLiteral("study_panel_idle_") + name);
    press();
    container->notifier(timerProvider).updateTopic(QStringLiteral("t1"));
    QTest::keyClicks(panel->moodField(), QStringLiteral("in the zone"));
    for (int i = 0; i < 25 * 60 + 7; i += 60) advance(60'000);
    save(&window, QStringLiteral("study_panel_running_") + name);
    press();
    drainBackgroundWrites();
    advance(StudyStartButton::kOpenMs + 16);
    for (QWidget* d : window.findChildren<CelebrationOverlay*>()) delete d;
  }
}

}  // namespace
}  // namespace pm::test
