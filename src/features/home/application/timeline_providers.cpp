#include "features/home/application/timeline_providers.h"

#include "core/async/clock.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/home/domain/time_window.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/planning/domain/day_minutes.h"
#include "features/planning/domain/schedule_placer.h"
#include "features/timer/application/sessions_revision.h"

#include <algorithm>

namespace pm {

const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider{
    [](Ref& ref) -> Task<std::vector<TimelineEntry>> {
      ref.watch(sessionsRevisionProvider);
      co_return std::vector<TimelineEntry>{};
    },
    {.name = "todayTimelineProvider"}};

const FutureProvider<std::vector<TimelineEntry>> weekTimelineProvider{
    [](Ref& ref) -> Task<std::vector<TimelineEntry>> {
      ref.watch(sessionsRevisionProvider);
      co_return std::vector<TimelineEntry>{};
    },
    {.name = "weekTimelineProvider"}};

namespace {
struct Candidate {
  QDateTime start;
  QDateTime end;
  QString topicId;
  bool exam = false;
};
}  // namespace

std::optional<PlannedWork> plannedWorkAt(const QDateTime& now, const CategorySettings& settings,
                                         const TopicRepository& topics, const PlanningRepository& plans,
                                         const ExamRepository& exams) {
  const QDate date = now.date();
  const QString key = LarchwellDateUtils::dateKey(date);
  const QList<ExamBlock> dayExams = exams.getForDate(key);
  std::vector<Candidate> candidates;
  for (const PlacedBlock& b : SchedulePlacer::placePeriods(
           QDateTime(date, QTime(0, 0)), plans.getForDate(key), TimeWindow::decodeList(settings.workWindows),
           dayExams, settings.planMiddayHour * 60))
    candidates.push_back({b.start, b.end, b.topicId, false});
  for (const ExamBlock& e : dayExams)
    candidates.push_back({atDayMinute(date, static_cast<int>(e.startMin)),
                          atDayMinute(date, static_cast<int>(e.endMin)), e.topicId, true});
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
  const auto next =
      std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.end > now; });
  if (next == candidates.end()) return std::nullopt;
  const std::optional<Topic> topic = next->topicId.isEmpty() ? std::nullopt : topics.getById(next->topicId);
  PlannedWork work;
  work.label = next->exam ? (QString(topic ? topic->name : QString()) + QStringLiteral(" exam")).trimmed()
                          : (topic ? topic->name : QStringLiteral("Study"));
  work.color = topic ? static_cast<Argb>(topic->colorValue) : AppColors::green;
  work.start = next->start;
  work.end = next->end;
  return work;
}

const Provider<std::optional<PlannedWork>> plannedWorkTodayProvider{
    [](Ref& ref) {
      ref.watch(planningRevisionProvider);
      const CategorySettings settings = ref.watch(homeProvider);
      const auto topics = ref.watch(topicRepositoryProvider);
      const auto plans = ref.watch(planningRepositoryProvider);
      const auto exams = ref.watch(examRepositoryProvider);
      return plannedWorkAt(appClock().now(), settings, *topics, *plans, *exams);
    },
    {.name = "plannedWorkTodayProvider", .autoDispose = true}};

}  // namespace pm
