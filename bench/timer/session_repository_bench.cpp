// todayStudySeconds and today's soft-session check over a year of sessions (20,000 records).
#include "core/async/clock.h"
#include "core/store/box_store.h"
#include "features/timer/data/default_session_repository.h"

#include <QCoreApplication>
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
    repo = pm::DefaultSessionRepository::fromStore(nullptr, store);
    auto box = store.openedBox<pm::Session>(QStringLiteral("sessions"));
    std::mt19937 rng(7);
    std::vector<std::pair<pm::store::BoxKey, pm::Session>> entries;
    const QDateTime first = clock.now().addDays(-365);
    for (int i = 0; i < 20'000; ++i) {
      pm::Session s;
      s.id = QStringLiteral("s%1").arg(i, 14, 10, QLatin1Char('0'));
      s.durationSeconds = 300 + rng() % 5400;
      s.completedAt = first.addSecs(qint64(i) * 365 * 86'400 / 20'000 + rng() % 3600);
      s.mode = QStringLiteral("chrono");
      s.source = i % 5 == 0 ? QStringLiteral("soft") : QStringLiteral("hard");
      s.category = i % 11 == 0 ? QStringLiteral("sport") : QStringLiteral("study");
      s.syncedToServer = true;
      entries.emplace_back(s.id, s);
    }
    box->putAll(entries);
  }
  ~YearOfSessions() {
    store.closeAll();
    pm::setAppClock(nullptr);
  }
  QTemporaryDir dir;
  pm::VirtualClock clock;
  pm::store::BoxStore store;
  std::shared_ptr<pm::DefaultSessionRepository> repo;
};

YearOfSessions& data() {
  static YearOfSessions d;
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
