// The study figures over a year of sessions (20,000 records): the summary, the progress, the 30-day
// figures and the three breakdowns, as the study screen asks for them together.
#include "core/async/clock.h"
#include "core/store/box_store.h"
#include "features/stats/domain/study_figures.h"
#include "features/timer/data/default_session_repository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct YearOfSessions {
  YearOfSessions() {
    clock.setNow(QDateTime(QDate(2026, 6, 30), QTime(18, 0)));
    pm::setAppClock(&clock);
    store.init(dir.path());
    store.registerAdapter<pm::Session>();
    pm::runSync(pm::DefaultSessionRepository::init(store));
    auto repo = pm::DefaultSessionRepository::fromStore(nullptr, store);
    auto box = store.openedBox<pm::Session>(QStringLiteral("sessions"));
    std::mt19937 rng(7);
    std::vector<std::pair<pm::store::BoxKey, pm::Session>> entries;
    const QDateTime first = clock.now().addDays(-365);
    const QString topics[] = {QStringLiteral("topic00000000a1"), QStringLiteral("topic00000000b2"),
                              QStringLiteral("topic00000000c3")};
    for (int i = 0; i < 20'000; ++i) {
      pm::Session s;
      s.id = QStringLiteral("s%1").arg(i, 14, 10, QLatin1Char('0'));
      s.durationSeconds = 300 + rng() % 5400;
      s.completedAt = first.addSecs(qint64(i) * 365 * 86'400 / 20'000 + rng() % 3600);
      s.mode = QStringLiteral("chrono");
      s.category = i % 11 == 0 ? QStringLiteral("sport") : QStringLiteral("study");
      if (i % 4 != 0) s.topicId = topics[i % 3];
      s.syncedToServer = true;
      entries.emplace_back(s.id, s);
    }
    box->putAll(entries);
    sessions = repo->getAll();  // as read back from the box
    spans = pm::StudySpans(sessions);
    settings.modeTargets.insert(pm::CategorySettings::modeTargetKey(pm::FocusMode::normal, pm::TrackingCategory::study), 120);
  }
  ~YearOfSessions() {
    store.closeAll();
    pm::setAppClock(nullptr);
  }
  QTemporaryDir dir;
  pm::VirtualClock clock;
  pm::store::BoxStore store;
  std::vector<pm::Session> sessions;
  pm::StudySpans spans;
  pm::CategorySettings settings;
};

YearOfSessions& data() {
  static YearOfSessions d;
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
  const QDateTime now = d.clock.now();
  for (auto _ : state) allFigures(pm::StudySpans(d.sessions), d.settings, now);
}
BENCHMARK(BM_AllStudyFigures)->Unit(benchmark::kMicrosecond);

// The figures alone, from spans already read (as the providers share them between views).
void BM_AllStudyFiguresFromSpans(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.clock.now();
  for (auto _ : state) allFigures(d.spans, d.settings, now);
}
BENCHMARK(BM_AllStudyFiguresFromSpans)->Unit(benchmark::kMicrosecond);

void BM_ReadStudySpans(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) benchmark::DoNotOptimize(pm::StudySpans(d.sessions));
}
BENCHMARK(BM_ReadStudySpans)->Unit(benchmark::kMicrosecond);

}  // namespace
