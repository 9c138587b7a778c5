#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/timer/data/default_session_repository.h"
#include "core/services/pb_client.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// A store with the three planning boxes and the sessions boxes, and repositories without a backend.
class PlanningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.init(dir.path());
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<Session>();
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(DefaultSessionRepository::init(store));
    topics = std::make_shared<TopicRepository>(nullptr, store);
    plans = std::make_shared<PlanningRepository>(nullptr, store);
    exams = std::make_shared<ExamRepository>(nullptr, store);
    sessions = DefaultSessionRepository::fromStore(nullptr, store);
    time.clock().setNow(local(2026, 3, 10, 9));
  }
  void TearDown() override {
    drainBackgroundWrites();
    store.closeAll();
  }

  void putPlan(const QString& id, const QString& day, const QString& topic, int period) {
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))->put(id, PlannedHours{id, day, topic, period});
  }
  QStringList planIds() {
    QStringList out;
    for (const PlannedHours& p : plans->getAll()) out << p.id;
    return out;
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<TopicRepository> topics;
  std::shared_ptr<PlanningRepository> plans;
  std::shared_ptr<ExamRepository> exams;
  std::shared_ptr<DefaultSessionRepository> sessions;
};

TEST_F(PlanningTest, SetPeriodReplacesEveryPlanOfTheHalfDayWithOneNewRecord) {
  putPlan(QStringLiteral("a1"), QStringLiteral("2026-03-12"), QStringLiteral("t1"), 0);
  putPlan(QStringLiteral("a2"), QStringLiteral("2026-03-12"), QStringLiteral("t2"), 0);
  putPlan(QStringLiteral("b1"), QStringLiteral("2026-03-12"), QStringLiteral("t1"), 1);
  runSync(plans->setPeriod(QStringLiteral("2026-03-12"), 0, QStringLiteral("t3")));
  const QList<PlannedHours> day = plans->getForDate(QStringLiteral("2026-03-12"));
  ASSERT_EQ(day.size(), 2);
  QList<PlannedHours> mornings;
  for (const PlannedHours& p : day)
    if (p.period == 0) mornings << p;
  ASSERT_EQ(mornings.size(), 1);
  EXPECT_EQ(mornings[0].topicId, QStringLiteral("t3"));
  EXPECT_EQ(mornings[0].id.size(), 15);
  EXPECT_TRUE(planIds().contains(QStringLiteral("b1")));

  runSync(plans->setPeriod(QStringLiteral("2026-03-12"), 1));  // clears the afternoon, creates nothing
  EXPECT_EQ(planIds(), QStringList{mornings[0].id});
}

TEST_F(PlanningTest, DeletePlansForTopicKeepsThePast) {
  putPlan(QStringLiteral("p1"), QStringLiteral("2026-03-09"), QStringLiteral("t1"), 0);
  putPlan(QStringLiteral("p2"), QStringLiteral("2026-03-10"), QStringLiteral("t1"), 1);
  putPlan(QStringLiteral("p3"), QStringLiteral("2026-03-11"), QStringLiteral("t1"), 0);
  putPlan(QStringLiteral("p4"), QStringLiteral("2026-03-11"), QStringLiteral("t2"), 1);
  time.clock().setNow(local(2026, 3, 10, 1));  // before the cut-off hour: still the calendar date
  runSync(plans->deletePlansForTopic(QStringLiteral("t1")));
  EXPECT_EQ(planIds(), (QStringList{QStringLiteral("p1"), QStringLiteral("p4")}));
}

TEST_F(PlanningTest, MonthsAndDaysByKey) {
  putPlan(QStringLiteral("p1"), QStringLiteral("2025-03-01"), QStringLiteral("t"), 0);
  putPlan(QStringLiteral("p2"), QStringLiteral("2025-03-31"), QStringLiteral("t"), 0);
  putPlan(QStringLiteral("p3"), QStringLiteral("2025-11-03"), QStringLiteral("t"), 0);
  QStringList march;
  for (const PlannedHours& p : plans->getForMonth(2025, 3)) march << p.id;
  EXPECT_EQ(march, (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));

  runSync(exams->save(ExamBlock{QStringLiteral("e1"), QStringLiteral("2025-03-05"), QStringLiteral("t"), 900, 960}));
  runSync(exams->save(ExamBlock{QStringLiteral("e2"), QStringLiteral("2025-03-05"), QStringLiteral("t"), 540, 600}));
  const QList<ExamBlock> day = exams->getForDate(QStringLiteral("2025-03-05"));
  ASSERT_EQ(day.size(), 2);
  EXPECT_EQ(day[0].id, QStringLiteral("e2"));
  EXPECT_EQ(exams->getForMonth(2025, 3).size(), 2);
}

TEST_F(PlanningTest, PastExamsBecomeOneSessionEach) {
  runSync(exams->save(ExamBlock{QStringLiteral("e1"), QStringLiteral("2026-03-10"), QStringLiteral("t1"), 600, 720}));
  runSync(exams->materializePastExams(*sessions));
  EXPECT_TRUE(sessions->getAll().empty());  // 09:00: not over yet

  time.clock().setNow(local(2026, 3, 10, 12));
  runSync(exams->materializePastExams(*sessions));
  EXPECT_TRUE(sessions->getAll().empty());  // ends exactly now

  time.clock().setNow(local(2026, 3, 10, 12, 1));
  runSync(exams->materializePastExams(*sessions));
  runSync(exams->materializePastExams(*sessions));
  const auto all = sessions->getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].durationSeconds, 7200);
  EXPECT_EQ(all[0].mode, QStringLiteral("exam"));
  EXPECT_EQ(all[0].topicId, QStringLiteral("t1"));
  EXPECT_EQ(all[0].category, QStringLiteral("study"));
  EXPECT_EQ(all[0].source, QStringLiteral("hard"));
  EXPECT_EQ(all[0].completedAt, local(2026, 3, 10, 12));

  // Deleting the exam keeps its session.
  runSync(exams->remove(QStringLiteral("e1")));
  EXPECT_EQ(sessions->getAll().size(), 1u);
}

TEST_F(PlanningTest, MalformedExamsAreSkippedAndTheOthersStillMaterialise) {
  LogCapture logs;
  runSync(exams->save(ExamBlock{QStringLiteral("a-bad-key"), QStringLiteral("10/03/2026"), QStringLiteral("t"), 60, 120}));
  runSync(exams->save(ExamBlock{QStringLiteral("b-reversed"), QStringLiteral("2026-03-09"), QStringLiteral("t"), 600, 540}));
  runSync(exams->save(ExamBlock{QStringLiteral("c-good"), QStringLiteral("2026-03-09"), QStringLiteral("t"), 540, 600}));
  runSync(exams->materializePastExams(*sessions));
  runSync(exams->materializePastExams(*sessions));
  const auto all = sessions->getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].durationSeconds, 3600);
  EXPECT_EQ(logs.lines().filter(QStringLiteral("[exam] skipped")).size(), 2);
}

TEST_F(PlanningTest, ExamEndIsAWallTimeAcrossAClockChange) {
  time.clock().setNow(local(2026, 3, 30, 9));
  runSync(exams->save(ExamBlock{QStringLiteral("e"), QStringLiteral("2026-03-29"), QStringLiteral("t"), 540, 720}));
  runSync(exams->materializePastExams(*sessions));
  ASSERT_EQ(sessions->getAll().size(), 1u);
  EXPECT_EQ(sessions->getAll()[0].completedAt.toLocalTime(), local(2026, 3, 29, 12));
}

TEST_F(PlanningTest, TopicRepositoryArchivesAndIgnoresUnknownIds) {
  const Topic t = runSync(topics->add(QStringLiteral("Maths"), 0xFF2196F3));
  EXPECT_TRUE(t.isActive);
  EXPECT_EQ(t.colorValue, 0xFF2196F3LL);
  runSync(topics->rename(QStringLiteral("nope"), QStringLiteral("x")));
  runSync(topics->setActive(t.id));
  EXPECT_TRUE(topics->getActive().isEmpty());
  ASSERT_TRUE(topics->getById(t.id));
  EXPECT_FALSE(topics->getById(t.id)->isActive);
  EXPECT_EQ(topics->getAll().size(), 1);
}

TEST_F(PlanningTest, TopicNotifierDeleteArchivesRemovesFuturePlansAndBumpsTheRevision) {
  ProviderContainer container({topicRepositoryProvider.overrideWithValue(topics),
                               planningRepositoryProvider.overrideWithValue(plans)});
  TopicNotifier& notifier = container.notifier(topicProvider);
  const Topic maths = runSync(notifier.addAndReturn(QStringLiteral("Maths"), Topic::defaultColors[0]));
  const Topic art = runSync(notifier.addAndReturn(QStringLiteral("Art"), Topic::defaultColors[1]));
  EXPECT_EQ(container.read(topicProvider).size(), 2);
  EXPECT_EQ(container.read(planningRevisionProvider), 2);
  runSync(notifier.rename(art.id, QStringLiteral("Drawing")));
  putPlan(QStringLiteral("old"), QStringLiteral("2026-03-09"), maths.id, 0);
  putPlan(QStringLiteral("new"), QStringLiteral("2026-03-11"), maths.id, 0);

  runSync(container.notifier(topicProvider).remove(maths.id));
  const QList<Topic> active = container.read(topicProvider);
  ASSERT_EQ(active.size(), 1);
  EXPECT_EQ(active[0].name, QStringLiteral("Drawing"));
  EXPECT_FALSE(topics->getById(maths.id)->isActive);
  EXPECT_EQ(planIds(), QStringList{QStringLiteral("old")});
  EXPECT_EQ(container.read(planningRevisionProvider), 4);
}

TEST_F(PlanningTest, ClearAllEmptiesTheBoxes) {
  putPlan(QStringLiteral("p"), QStringLiteral("2026-03-09"), QStringLiteral("t"), 0);
  runSync(topics->add(QStringLiteral("Maths"), 0xFF4CAF50));
  runSync(exams->save(ExamBlock{QStringLiteral("e"), QStringLiteral("2026-03-09"), QStringLiteral("t"), 1, 2}));
  runSync(plans->clearAll());
  runSync(topics->clearAll());
  runSync(exams->clearAll());
  EXPECT_TRUE(plans->getAll().isEmpty());
  EXPECT_TRUE(topics->getAll().isEmpty());
  EXPECT_TRUE(exams->getForMonth(2026, 3).isEmpty());
}

}  // namespace
}  // namespace pm::test
