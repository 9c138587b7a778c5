// The data export's text: building the object and encoding it for 20,000 sessions, 500 topics, 2,000
// planned periods and 1,000 sleep records. Goal: under 12 frames of 16.7 ms (200 ms).
#include "../support/year_of_sessions.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/settings/application/data_export_service.h"

#include <benchmark/benchmark.h>

namespace {

struct ExportData {
  ExportData() {
    auto& store = year.store;
    store.registerAdapter<pm::Topic>();
    store.registerAdapter<pm::PlannedHours>();
    store.registerAdapter<pm::SleepRecord>();
    pm::runSync(pm::TopicRepository::init(store));
    pm::runSync(pm::PlanningRepository::init(store));
    pm::runSync(pm::SleepHistoryRepository::init(store));
    std::vector<std::pair<pm::store::BoxKey, pm::Topic>> topics;
    for (int i = 0; i < 500; ++i) {
      const QString id = QStringLiteral("t%1").arg(i, 14, 10, QLatin1Char('0'));
      topics.emplace_back(id, pm::Topic{id, QStringLiteral("Topic %1").arg(i), 0xFF2196F3, i % 7 != 0});
    }
    store.openedBox<pm::Topic>(QStringLiteral("topics"))->putAll(topics);
    std::vector<std::pair<pm::store::BoxKey, pm::PlannedHours>> plans;
    const QDate first(2025, 7, 1);
    for (int i = 0; i < 2000; ++i) {
      const QString id = QStringLiteral("p%1").arg(i, 14, 10, QLatin1Char('0'));
      plans.emplace_back(id, pm::PlannedHours{id, first.addDays(i / 2).toString(Qt::ISODate),
                                              topics[i % 500].second.id, i % 2});
    }
    store.openedBox<pm::PlannedHours>(QStringLiteral("planned_hours"))->putAll(plans);
    std::vector<std::pair<pm::store::BoxKey, pm::SleepRecord>> nights;
    for (int i = 0; i < 1000; ++i) {
      pm::SleepRecord r;
      r.id = QStringLiteral("n%1").arg(i, 14, 10, QLatin1Char('0'));
      const QDate d = first.addDays(-i);
      r.date = d.toString(Qt::ISODate);
      r.bedtime = QDateTime(d, QTime(23, 10));
      r.wakeTime = QDateTime(d.addDays(1), QTime(7, 5));
      r.source = QStringLiteral("manual");
      nights.emplace_back(r.id, r);
    }
    store.openedBox<pm::SleepRecord>(QStringLiteral("sleep_records"))->putAll(nights);
    service = std::make_shared<pm::DataExportService>(
        year.repo, std::make_shared<pm::TopicRepository>(nullptr, store),
        std::make_shared<pm::PlanningRepository>(nullptr, store),
        std::make_shared<pm::SleepHistoryRepository>(store));
  }

  pm::bench::YearOfSessions year;
  std::shared_ptr<pm::DataExportService> service;
};

void BM_ExportText(benchmark::State& state) {
  static ExportData data;
  for (auto _ : state) {
    const QString text = pm::DataExportService::encode(data.service->buildJson());
    benchmark::DoNotOptimize(text.toUtf8());
  }
  // Frames of 16.7 ms one export takes.
  state.counters["frames"] = benchmark::Counter(double(state.iterations()) * 0.0167,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

// The parts: reading the records (the boxes decode them) and encoding the object built once.
void BM_ReadRecords(benchmark::State& state) {
  static ExportData data;
  for (auto _ : state) benchmark::DoNotOptimize(data.year.repo->getAll().size());
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State& state) {
  static ExportData data;
  const auto object = data.service->buildJson();
  for (auto _ : state) benchmark::DoNotOptimize(pm::DataExportService::encode(object).toUtf8());
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
