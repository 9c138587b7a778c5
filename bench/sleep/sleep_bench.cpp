// Sleep and sport figures over a year: the night inference for every day of the year, one sleep-progress
// computation (detection from two days of activity, then the figures over a year of nights) and one
// sport-progress computation over 20,000 sessions. Goals: each computation under a quarter of a
// 16.7 ms frame.
#include "../support/year_of_sessions.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/screen_time/domain/sleep_inference.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/data/sport_repository.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {

using pm::BusySpan;

// Activity of one day as the tracker keeps it: 30-second samples of use, merged while the pauses
// between them stay within ten minutes.
QList<BusySpan> dayOfActivity(const QDate& day, std::mt19937& rng) {
  QList<BusySpan> spans;
  const qint64 dayStart = pm::LarchwellDateUtils::atHour(day, 0).toMSecsSinceEpoch() / 1000;
  // Awake from about 07:00 to about 23:30, with pauses of a few minutes and some longer ones.
  qint64 t = dayStart + 7 * 3600 + rng() % 3600;
  const qint64 end = dayStart + 23 * 3600 + rng() % 5400;
  qint64 spanStart = t, last = t;
  while (t < end) {
    const bool longPause = rng() % 40 == 0;
    t += longPause ? 900 + rng() % 3600 : 30 + (rng() % 4) * 30;
    if (t - last > 600) {
      spans.append(BusySpan{spanStart * 1'000'000, last * 1'000'000});
      spanStart = t;
    }
    last = t;
  }
  spans.append(BusySpan{spanStart * 1'000'000, last * 1'000'000});
  return spans;
}

struct SleepData {
  SleepData() {
    store.registerAdapter<pm::SleepRecord>();
    pm::runSync(pm::SleepHistoryRepository::init(year.store));
    std::mt19937 rng(11);
    const QDate today = year.clock.now().date();
    for (int i = 400; i >= 0; --i) {
      const QDate d = today.addDays(-i);
      activity[pm::LarchwellDateUtils::dateKey(d)] = dayOfActivity(d, rng);
    }
    auto box = year.store.openedBox<pm::SleepRecord>(QStringLiteral("sleep_records"));
    std::vector<std::pair<pm::store::BoxKey, pm::SleepRecord>> nights;
    for (int i = 365; i >= 1; --i) {
      const QDate d = today.addDays(-i);
      pm::SleepRecord r;
      r.id = QStringLiteral("n%1").arg(i, 14, 10, QLatin1Char('0'));
      r.date = pm::LarchwellDateUtils::dateKey(d);
      r.bedtime = pm::LarchwellDateUtils::atHour(d.addDays(-1), 23).addSecs(rng() % 3600);
      r.wakeTime = pm::LarchwellDateUtils::atHour(d, 7).addSecs(rng() % 3600);
      r.source = i % 3 ? QStringLiteral("auto:screen") : QStringLiteral("manual");
      r.syncedToServer = true;
      nights.emplace_back(r.id, r);
    }
    box->putAll(nights);
    repo = std::make_shared<pm::SleepHistoryRepository>(
        nullptr, box, nullptr, [this](QString key) -> pm::Task<QList<BusySpan>> { co_return activity[key]; });
    // A sport session every 30th of the year's sessions' slots: 20,000 sessions, about 300 of them sport.
    auto sessions = year.store.openedBox<pm::Session>(QStringLiteral("sessions"));
    std::vector<std::pair<pm::store::BoxKey, pm::Session>> changed;
    int n = 0;
    sessions->forEach([&](const pm::store::BoxKey& key, const pm::Session& s) {
      pm::Session copy = s;
      copy.category = n++ % 66 == 0 ? QStringLiteral("sport") : QStringLiteral("study");
      copy.sportType = QStringLiteral("Running");
      changed.emplace_back(key, copy);
    });
    sessions->putAll(changed);
    sport = std::make_shared<pm::SportRepository>(year.repo);
  }
  pm::bench::YearOfSessions year;
  pm::store::BoxStore& store = year.store;
  std::map<QString, QList<BusySpan>> activity;
  std::shared_ptr<pm::SleepHistoryRepository> repo;
  std::shared_ptr<pm::SportRepository> sport;
};

SleepData& data() {
  static SleepData d;
  return d;
}

// The inference for each night of the year, from that day's and the previous day's activity.
void BM_InferEveryNightOfAYear(benchmark::State& state) {
  auto& d = data();
  const QDate today = d.year.clock.now().date();
  for (auto _ : state) {
    for (int i = 365; i >= 1; --i) {
      const QDate day = today.addDays(-i);
      QList<BusySpan> spans = d.activity[pm::LarchwellDateUtils::dateKey(day.addDays(-1))];
      spans.append(d.activity[pm::LarchwellDateUtils::dateKey(day)]);
      benchmark::DoNotOptimize(pm::inferSleepFromGaps(spans, 23, day, 7, pm::LarchwellDateUtils::atHour(day, 18)));
    }
  }
  // Time per night.
  state.counters["per_night"] =
      benchmark::Counter(double(state.iterations()) * 365, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InferEveryNightOfAYear)->Unit(benchmark::kMillisecond);

// One computation of the sleep figures: detection (today's night is current, so nothing is written),
// then progress, streak and goal nights over the year.
void BM_SleepProgress(benchmark::State& state) {
  auto& d = data();
  pm::runSync(d.repo->autoDetectLastNight(23, false, true, 7));  // today's night, once
  for (auto _ : state) {
    pm::runSync(d.repo->autoDetectLastNight(23, false, true, 7));
    benchmark::DoNotOptimize(pm::sleepProgressFrom(480, d.repo->getLast7Days(), d.repo->getLastNight(), d.repo->getAll()));
  }
}
BENCHMARK(BM_SleepProgress)->Unit(benchmark::kMicrosecond);

// One computation of the sport figures from the session store.
void BM_SportProgress(benchmark::State& state) {
  auto& d = data();
  const QDateTime now = d.year.clock.now();
  for (auto _ : state) benchmark::DoNotOptimize(pm::sportProgressFrom(150, d.sport->getAll(), now));
}
BENCHMARK(BM_SportProgress)->Unit(benchmark::kMicrosecond);

}  // namespace
