#include "features/home/application/timeline_providers.h"

#include "core/async/clock.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/data/session_repository.h"

namespace pm {

namespace {

struct Repositories {
  std::shared_ptr<SessionRepository> sessions;
  std::shared_ptr<SleepHistoryRepository> sleep;
  std::shared_ptr<TopicRepository> topics;
  std::shared_ptr<PlanningRepository> plans;
  std::shared_ptr<ExamRepository> exams;
};

std::function<DayPlan(const QString&)> dayPlanFrom(std::shared_ptr<PlanningRepository> plans,
                                                   std::shared_ptr<ExamRepository> exams) {
  return [plans, exams](const QString& key) { return DayPlan{exams->getForDate(key), plans->getForDate(key)}; };
}

// The sessions of the days [first, last] as the timelines place them, with slack for local dates and
// days that start or end off midnight; the timeline computations sift them exactly.
std::vector<Session> sessionsAround(const SessionRepository& sessions, const QDate& first,
                                    const QDate& last) {
  constexpr int kSlackDays = 3;
  const qint64 fromMs = LarchwellDateUtils::atHour(first.addDays(-kSlackDays), 0).toMSecsSinceEpoch();
  const qint64 toMs = LarchwellDateUtils::atHour(last.addDays(1 + kSlackDays), 0).toMSecsSinceEpoch();
  return sessions.sessionsTouching(fromMs, toMs);
}

TimelineRecords recordsFrom(const Repositories& r, CategorySettings settings, const QDate& first,
                            const QDate& last) {
  TimelineRecords records;
  records.sessions = sessionsAround(*r.sessions, first, last);
  records.nights = r.sleep->getAllInStoreOrder();
  records.topics = topicsById(r.topics->getAll());
  records.settings = std::move(settings);
  records.dayPlan = dayPlanFrom(r.plans, r.exams);
  return records;
}

}  // namespace

std::optional<PlannedWork> plannedWorkAt(const QDateTime& now, const CategorySettings& settings,
                                         const TopicRepository& topics, const PlanningRepository& plans,
                                         const ExamRepository& exams) {
  const QString key = LarchwellDateUtils::dateKey(now);
  return nextPlannedWork(now, DayPlan{exams.getForDate(key), plans.getForDate(key)}, settings,
                         topicsById(topics.getAll()));
}

const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider{
    [](Ref& ref) -> Task<std::vector<TimelineEntry>> {
      ref.watch(planningRevisionProvider);
      ref.watch(sessionsRevisionProvider);
      Repositories r{ref.watch(sessionRepositoryProvider), ref.watch(sleepHistoryRepositoryProvider),
                     ref.watch(topicRepositoryProvider), ref.watch(planningRepositoryProvider),
                     ref.watch(examRepositoryProvider)};
      const CategorySettings settings = ref.watch(homeProvider);
      const QDateTime now = appClock().now();
      const QDate today = now.toLocalTime().date();
      co_return todayTimelineEntries(now, recordsFrom(r, settings, today.addDays(-2), today.addDays(1)));
    },
    {.name = "todayTimelineProvider", .autoDispose = true}};

const FutureProvider<EntryColumns> weekTimelineProvider{
    [](Ref& ref) -> Task<EntryColumns> {
      ref.watch(planningRevisionProvider);
      ref.watch(sessionsRevisionProvider);
      const CategorySettings settings = ref.watch(homeProvider);
      Repositories r{ref.read(sessionRepositoryProvider), ref.read(sleepHistoryRepositoryProvider),
                     ref.read(topicRepositoryProvider), ref.read(planningRepositoryProvider),
                     ref.read(examRepositoryProvider)};
      const QDateTime now = appClock().now();
      const QList<QDate> days = weekTimelineDays(now);
      co_return weekTimelineColumns(now, recordsFrom(r, settings, days.front(), days.back()));
    },
    {.name = "weekTimelineProvider", .autoDispose = true}};

const Provider<std::optional<PlannedWork>> plannedWorkTodayProvider{
    [](Ref& ref) -> std::optional<PlannedWork> {
      ref.watch(planningRevisionProvider);
      auto topics = ref.watch(topicRepositoryProvider);
      auto plans = ref.watch(planningRepositoryProvider);
      auto exams = ref.watch(examRepositoryProvider);
      const CategorySettings settings = ref.watch(homeProvider);
      return plannedWorkAt(appClock().now(), settings, *topics, *plans, *exams);
    },
    {.name = "plannedWorkTodayProvider", .autoDispose = true}};

const Provider<int> dayStartHourProvider{
    [](Ref& ref) {
      QList<std::optional<QDateTime>> wakes;
      for (const SleepRecord& r : ref.watch(sleepHistoryRepositoryProvider)->getAll())
        wakes.append(r.wakeTime.toLocalTime());
      return LarchwellDateUtils::dayStartHour(wakes);
    },
    {.name = "dayStartHourProvider", .autoDispose = true}};

}  // namespace pm
