// The study screen's own figures and one build of the study plan's month, over a year of data: 20,000
// sessions with places and topics, two plans a day, 200 exams. "frame_share" is one run's time as a
// share of a 16.7 ms frame; the goal for each is under 0.1.
#include "../support/year_of_sessions.h"
#include "core/theme/app_theme.h"
#include "features/planning/domain/plan_calendar.h"
#include "features/stats/domain/accumulated_study.h"
#include "features/stats/domain/study_figures.h"
#include "features/stats/domain/study_places.h"
#include "features/stats/presentation/study_screen_parts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;

void reportShare(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const QString kTopics[] = {QStringLiteral("topic00000000a1"), QStringLiteral("topic00000000b2"),
                           QStringLiteral("topic00000000c3")};

struct StudyYear {
  StudyYear() {
    sessions = year.repo->getAll();
    // Places on most sessions: four saved places, some unnamed spots, some places since removed.
    for (size_t i = 0; i < sessions.size(); ++i) {
      Session& s = sessions[i];
      if (i % 7 == 0) continue;
      s.lat = 50.85 + (i % 5) * 0.01;
      s.lon = 4.35;
      s.locationId = i % 9 == 0 ? QString() : QStringLiteral("place%1").arg(i % 6);
    }
    spans = StudySpans(sessions);
    for (int i = 0; i < 4; ++i)
      places.insert(QStringLiteral("place%1").arg(i),
                    SavedLocation{QStringLiteral("place%1").arg(i), QStringLiteral("Place %1").arg(i), 50.85,
                                  4.35, i != 3});
    for (int i = 0; i < 3; ++i)
      topics.insert(kTopics[i], Topic{kTopics[i], QStringLiteral("Topic %1").arg(i), 0xFF2196F3, i != 2});

    // Two plans a day over the year and the month ahead, 200 exams.
    const QDate today = year.clock.now().date();
    for (int d = -365; d <= 30; ++d) {
      const QDate day = today.addDays(d);
      const QString key = day.toString(Qt::ISODate);
      for (int period = 0; period < 2; ++period)
        plans << PlannedHours{key + QString::number(period), key, kTopics[(d + period + 400) % 3], period};
      if ((d + 400) % 2 == 0 && exams.size() < 200)
        exams << ExamBlock{key, key, kTopics[(d + 400) % 3], 14 * 60, 16 * 60};
    }
  }

  bench::YearOfSessions year;
  std::vector<Session> sessions;
  StudySpans spans;
  QHash<QString, SavedLocation> places;
  QHash<QString, Topic> topics;
  QList<PlannedHours> plans;
  QList<ExamBlock> exams;
};

StudyYear& data() {
  static StudyYear d;
  return d;
}

void BM_PlaceSums(benchmark::State& state) {
  auto& d = data();
  const PlaceLookup lookup = [&d](const QString& id) -> std::optional<SavedLocation> {
    const auto it = d.places.constFind(id);
    return it == d.places.constEnd() ? std::nullopt : std::optional<SavedLocation>(*it);
  };
  for (auto _ : state) benchmark::DoNotOptimize(studyPlaceSums(d.sessions, lookup));
  reportShare(state);
}
BENCHMARK(BM_PlaceSums)->Unit(benchmark::kMicrosecond);

void BM_AccumulatedLines(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.year.clock.now();
  for (auto _ : state) {
    const AccumulatedWeek week = accumulatedStudy(d.spans, 3, now);
    benchmark::DoNotOptimize(accumulatedYTop(week, 7200));
  }
  reportShare(state);
}
BENCHMARK(BM_AccumulatedLines)->Unit(benchmark::kMicrosecond);

// The 12 weeks of "Daily focus": the breakdown, its stacked columns and legend.
void BM_WeekSegmentsAndLegend(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.year.clock.now();
  for (auto _ : state) {
    const StudyBreakdown breakdown =
        computeStudyBreakdown(d.spans, StudyView{StudyGranularity::week, std::nullopt}, 3, now);
    benchmark::DoNotOptimize(dailyFocusChart(breakdown, StudyGranularity::week, d.topics, 120, [](QDate) {}));
  }
  reportShare(state);
}
BENCHMARK(BM_WeekSegmentsAndLegend)->Unit(benchmark::kMicrosecond);

// One build of the month calendar's cells: the month's plans and exams grouped by day, each day's slices
// and morning share.
void BM_MonthCalendarCells(benchmark::State& state) {
  auto& d = data();
  const QDate month = d.year.clock.now().date();
  const QString prefix = month.toString(QStringLiteral("yyyy-MM"));
  const QList<TimeWindow> windows{{480, 720}, {810, 1080}, {1140, 1260}};
  for (auto _ : state) {
    // The month queries walk every stored record, as the repositories do.
    QList<PlannedHours> monthPlans;
    for (const PlannedHours& p : d.plans)
      if (p.dateKey.startsWith(prefix)) monthPlans << p;
    QList<ExamBlock> monthExams;
    for (const ExamBlock& e : d.exams)
      if (e.dateKey.startsWith(prefix)) monthExams << e;
    benchmark::DoNotOptimize(monthCalendarDays(month, monthPlans, monthExams, windows, 780));
  }
  reportShare(state);
}
BENCHMARK(BM_MonthCalendarCells)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Brussels");
  QApplication app(argc, argv);
  applyTheme(app, Brightness::light);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
