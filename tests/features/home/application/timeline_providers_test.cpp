#include "core/store/box_store.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/data/default_session_repository.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Every box the timelines read, in a temporary store, and a container over them.
class TimelineProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time.clock().setNow(at(2026, 6, 3, 12));
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<SleepRecord>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<CategorySettings>();
    runSync(DefaultSessionRepository::init(store));
    runSync(SleepHistoryRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    sessions = DefaultSessionRepository::fromStore(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        sleepHistoryRepositoryProvider.overrideWithValue(std::make_shared<SleepHistoryRepository>(store)),
        topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store)),
        planningRepositoryProvider.overrideWithValue(std::make_shared<PlanningRepository>(nullptr, store)),
        examRepositoryProvider.overrideWithValue(std::make_shared<ExamRepository>(nullptr, store)),
        categorySettingsRepositoryProvider.overrideWithValue(
            std::make_shared<CategorySettingsRepository>(nullptr, store))});
  }
  void TearDown() override {
    container.reset();
    drainBackgroundWrites();
    store.closeAll();
  }
  void save(const QString& id, const QDateTime& start, const QDateTime& end) {
    SaveSessionOptions o;
    o.completedAt = end;
    o.dedupKey = id;
    runSync(sessions->saveSession(true, start.secsTo(end), o));
  }
  void night(const QString& date, const QDateTime& bed, const QDateTime& wake,
             const QString& source = "manual", QString id = {}) {
    if (id.isEmpty()) id = date;
    store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))
        ->put(id, SleepRecord{.id = id,
                              .date = date,
                              .bedtime = bed,
                              .wakeTime = wake,
                              .source = source,
                              .syncedToServer = false,
                              .lat = {},
                              .lon = {},
                              .locationId = {}});
  }
  int studyEntries(const std::vector<TimelineEntry>& entries) {
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const TimelineEntry& e) { return e.category == TrackingCategory::study; }));
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(TimelineProvidersTest, TimelinesRecomputeWhenSessionsOrPlansChange) {
  std::vector<TimelineEntry> strip;
  auto watch = container->listen(todayTimelineProvider, [&](const AsyncValue<std::vector<TimelineEntry>>& v) {
    if (v.hasValue() && !v.isLoading()) strip = *v.value();
  }, true);
  save("a", at(2026, 6, 3, 8), at(2026, 6, 3, 9));
  bumpSessionsRevision(*container);
  ASSERT_TRUE(waitUntil([&] { return studyEntries(strip) == 1; }));

  store.openedBox<ExamBlock>(QStringLiteral("exam_blocks"))->put("x", ExamBlock{"x", "2026-06-04", "", 540, 600});
  bumpPlanningRevision(*container);
  ASSERT_TRUE(waitUntil([&] { return studyEntries(strip) == 2; }));

  const EntryColumns columns = runSync(container->future(weekTimelineProvider));
  ASSERT_EQ(columns.size(), 29u);
  EXPECT_EQ(studyEntries(columns[14]), 1);
  EXPECT_EQ(studyEntries(columns[15]), 1);
  EXPECT_EQ(container->read(plannedWorkTodayProvider), std::nullopt);
}

TEST_F(TimelineProvidersTest, DayStartHourFollowsTheNewestWake) {
  EXPECT_EQ(container->read(dayStartHourProvider), 7);
  night("2026-06-01", at(2026, 5, 31, 23), at(2026, 6, 1, 11, 15));
  container->invalidate(dayStartHourProvider);
  EXPECT_EQ(container->read(dayStartHourProvider), 10);
  night("2026-06-02", at(2026, 6, 1, 23), at(2026, 6, 2, 4, 30));
  container->invalidate(dayStartHourProvider);
  EXPECT_EQ(container->read(dayStartHourProvider), 5);
}

TEST_F(TimelineProvidersTest, TheStripDrawsTheNightTheRepositoryGivesForToday) {
  // Two nights filed under today (one detected here, one from another device): the strip shows the
  // same one as the sleep views.
  night("2026-06-03", at(2026, 6, 2, 22), at(2026, 6, 3, 6), "auto:screen", "night1");
  night("2026-06-03", at(2026, 6, 2, 23), at(2026, 6, 3, 7), "manual", "night2");
  const std::optional<SleepRecord> today = container->read(sleepHistoryRepositoryProvider)->getToday();
  ASSERT_TRUE(today);
  ASSERT_EQ(today->source, QStringLiteral("auto:screen"));  // the first in store order
  const std::vector<TimelineEntry> strip = runSync(container->future(todayTimelineProvider));
  std::vector<TimelineEntry> nights;
  for (const TimelineEntry& e : strip)
    if (e.category == TrackingCategory::sleep && !e.planned) nights.push_back(e);
  ASSERT_EQ(nights.size(), 1u);
  EXPECT_EQ(nights[0].start, today->bedtime);
  EXPECT_EQ(nights[0].end, today->wakeTime);
  EXPECT_TRUE(nights[0].isAuto);
}

TEST_F(TimelineProvidersTest, AClosedBoxEndsInTheErrorState) {
  store.closeAll();
  EXPECT_THROW(runSync(container->future(todayTimelineProvider)), std::exception);
}

}  // namespace
}  // namespace pm::test
