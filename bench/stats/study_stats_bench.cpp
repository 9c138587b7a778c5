// The study figures over a year of sessions (20,000 records): the summary, the progress, the 30-day
// figures and the three breakdowns, as the study screen asks for them together.
#include "../support/year_of_sessions.h"
#include "features/stats/domain/study_figures.h"

#include <benchmark/benchmark.h>

namespace {

struct StudyData {
  StudyData() {
    sessions = year.repo->getAll();  // as read back from the box
    spans = pm::StudySpans(sessions);
    settings.modeTargets.insert(pm::CategorySettings::modeTargetKey(pm::FocusMode::normal, pm::TrackingCategory::study), 120);
  }
  pm::bench::YearOfSessions year;
  std::vector<pm::Session> sessions;
  pm::StudySpans spans;
  pm::CategorySettings settings;
};

StudyData& data() {
  static StudyData d;
  return d;
}

void allFigures(const pm::StudySpans& spans, const pm::CategorySettings& settings, const QDateTime& now) {
  const pm::UsageSummary summary = pm::computeUsageSummary(spans, 3, now);
  benchmark::DoNotOptimize(pm::studyProgressFrom(settings, summary));
  benchmark::DoNotOptimize(pm::computeStudyStats(spans, 3, now));
  for (const auto g : {pm::StudyGranularity::week, pm::StudyGranularity::day, pm::StudyGranularity::hour})
    benchmark::DoNotOptimize(pm::computeStudyBreakdown(spans, pm::StudyView{g, std::nullopt}, 3, now));
}

// From the stored sessions: the spans are read once, then every figure (the goal: under 5 ms).
void BM_AllStudyFigures(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.year.clock.now();
  for (auto _ : state) allFigures(pm::StudySpans(d.sessions), d.settings, now);
}
BENCHMARK(BM_AllStudyFigures)->Unit(benchmark::kMicrosecond);

// The figures alone, from spans already read (as the providers share them between views).
void BM_AllStudyFiguresFromSpans(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.year.clock.now();
  for (auto _ : state) allFigures(d.spans, d.settings, now);
}
BENCHMARK(BM_AllStudyFiguresFromSpans)->Unit(benchmark::kMicrosecond);

void BM_ReadStudySpans(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(pm::StudySpans(d.sessions));
}
BENCHMARK(BM_ReadStudySpans)->Unit(benchmark::kMicrosecond);

}  // namespace
