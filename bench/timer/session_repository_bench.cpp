// todayStudySeconds and today's soft-session check over a year of sessions (20,000 records).
#include "../support/year_of_sessions.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

pm::bench::YearOfSessions& data() {
  static pm::bench::YearOfSessions d;
  return d;
}

void BM_TodayStudySeconds(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.repo->todayStudySeconds(3));
}
BENCHMARK(BM_TodayStudySeconds)->Unit(benchmark::kMicrosecond);

void BM_TodayHardStudySeconds(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(d.repo->todayHardStudySeconds());
}
BENCHMARK(BM_TodayHardStudySeconds)->Unit(benchmark::kMicrosecond);

// The soft-session computation when nothing changed: today's soft sessions against the wanted spans.
void BM_ReplaceSoftSessionsUnchanged(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.clock.now();
  std::vector<pm::SoftSpan> spans{{now.addSecs(-7200), now.addSecs(-5400)}, {now.addSecs(-3600), now.addSecs(-3000)}};
  pm::runSync(d.repo->replaceSoftSessionsForToday(spans));
  for (auto _ : state) pm::runSync(d.repo->replaceSoftSessionsForToday(spans));
}
BENCHMARK(BM_ReplaceSoftSessionsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_UpsertSoftSessionUnchanged(benchmark::State& state) {
  auto& d = data();
  pm::runSync(d.repo->upsertSoftSessionForToday(1800));
  for (auto _ : state) pm::runSync(d.repo->upsertSoftSessionForToday(1800));
}
BENCHMARK(BM_UpsertSoftSessionUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
