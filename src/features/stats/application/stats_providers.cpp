#include "features/stats/application/stats_providers.h"

#include "core/async/clock.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/domain/focus_interval.h"
#include "features/stats/data/stats_repository.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/data/session_repository.h"
#include "platform/usage_tracker_channel.h"

#include <algorithm>
#include <map>

namespace pm {

namespace {
int storedCutoff(Ref& ref) { return ref.watch(categorySettingsRepositoryProvider)->get().dayCutoffHour; }
}  // namespace

const FutureProvider<UsageSummary> statsSummaryProvider{
    [](Ref& ref) -> Task<UsageSummary> {
      ref.watch(sessionsRevisionProvider);
      const int cutoff = storedCutoff(ref);
      auto stats = ref.watch(statsRepositoryProvider);
      co_return co_await stats->getSummary(cutoff);
    },
    {.name = "statsSummaryProvider"}};

Task<CategoryProgress> studyProgress(Ref& ref) {
  const CategorySettings settings = ref.watch(homeProvider);
  if (!settings.studyEnabled) co_return CategoryProgress::untracked(TrackingCategory::study);
  const UsageSummary summary = co_await ref.watchFuture(statsSummaryProvider);
  co_return studyProgressFrom(settings, summary);
}

PELLMOOR_MAKE_FUTURE_PROVIDER(CategoryProgress);
const FutureProvider<CategoryProgress> studyProgressProvider{
    [](Ref& ref) -> Task<CategoryProgress> { return studyProgress(ref); }, {.name = "studyProgressProvider"}};

const Provider<std::vector<Session>> studySessionsProvider{
    [](Ref& ref) {
      ref.watch(sessionsRevisionProvider);
      return ref.watch(sessionRepositoryProvider)->getAll();
    },
    {.name = "studySessionsProvider"}};

const Provider<StudySpans> studySpansProvider{[](Ref& ref) { return StudySpans(ref.watch(studySessionsProvider)); },
                                              {.name = "studySpansProvider"}};

const Provider<StudyStats> studyStatsProvider{
    [](Ref& ref) {
      const StudySpans spans = ref.watch(studySpansProvider);
      return computeStudyStats(spans, storedCutoff(ref), appClock().now());
    },
    {.name = "studyStatsProvider"}};

const ProviderFamily<StudyBreakdown, StudyView> studyBreakdownForProvider{
    [](Ref& ref, const StudyView& view) {
      const StudySpans spans = ref.watch(studySpansProvider);
      return computeStudyBreakdown(spans, view, storedCutoff(ref), appClock().now());
    },
    {.name = "studyBreakdownForProvider"}};

const ProviderFamily<QList<int>, bool> studyRhythmProvider{
    [](Ref& ref, const bool& byWeekday) {
      const StudySpans spans = ref.watch(studySpansProvider);
      const QDateTime now = appClock().now();
      return byWeekday ? dayOfWeekHistogram(spans, storedCutoff(ref), now) : hourOfDayHistogram(spans, now);
    },
    {.name = "studyRhythmProvider"}};

Task<QList<StudyAppUsage>> studyAppsUsedWhileStudying(std::vector<Session> sessions) {
  const QDateTime now = appClock().now();
  const double since = now.toMSecsSinceEpoch() / 1000.0 - 7 * 86'400.0;
  QList<FocusInterval> study;
  for (const Session& s : sessions) {
    if (s.category == QLatin1String("sport") || !s.completedAt.isValid()) continue;
    const double end = s.completedAt.toMSecsSinceEpoch() / 1000.0;
    if (!(end > since)) continue;
    study.append(FocusInterval{end - double(s.durationSeconds), end});
  }
  // Merged once; each segment is then matched against the merged list.
  study = mergeIntervals(std::move(study));
  if (study.isEmpty()) co_return QList<StudyAppUsage>{};

  std::map<QString, double> seconds;
  QList<QString> order;
  const QDate today = now.toLocalTime().date();
  for (int i = 0; i < 7; ++i) {
    const QList<UsageSegment> segments =
        co_await UsageTrackerChannel::getSegments(LarchwellDateUtils::dateKey(today.addDays(-i)));
    for (const UsageSegment& segment : segments) {
      if (!(segment.end > segment.start)) continue;
      auto it = std::upper_bound(study.begin(), study.end(), segment.start,
                                 [](double v, const FocusInterval& f) { return v < f.end; });
      double overlap = 0;
      for (; it != study.end() && it->start < segment.end; ++it)
        overlap += std::max(0.0, std::min(it->end, segment.end) - std::max(it->start, segment.start));
      if (overlap > 0) {
        if (!seconds.count(segment.bundleId)) order.append(segment.bundleId);
        seconds[segment.bundleId] += overlap;
      }
    }
  }
  QList<StudyAppUsage> out;
  for (const QString& id : order) out.append(StudyAppUsage{id, seconds[id]});
  std::stable_sort(out.begin(), out.end(), [](const StudyAppUsage& a, const StudyAppUsage& b) { return a.seconds > b.seconds; });
  co_return out;
}

const FutureProvider<QList<StudyAppUsage>> studyAppsProvider{
    [](Ref& ref) -> Task<QList<StudyAppUsage>> {
      ref.watch(sessionsRevisionProvider);
      return studyAppsUsedWhileStudying(ref.watch(sessionRepositoryProvider)->getAll());
    },
    {.name = "studyAppsProvider"}};

}  // namespace pm
