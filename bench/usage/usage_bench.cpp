// Screen-time usage over a year of tracker files: 150 application keys and 1,500 segments a day (with
// their usage and activity files), read through the host's channel handler, a year of usage records in
// the store and 100 categorisation rules (10 of them regular expressions). The day cut-off is 3, so a
// logical day reads two files.
//
// Figures: the first 84-day backfill beside a raw read and parse of the same files (and the host's read of
// them); the warm recomputation of the week view, the 12-week breakdown, the 7-day history and soft focus
// (goal: each under a quarter of a 16.7 ms frame); merging seven days with a year in the box and with those
// days alone (goal: within 1.5x), both as the views meet it (the days merged before) and with every day
// changed since.
//
// Backend writes wait at the write gate, held for the whole run: the local work is measured here, the
// pushes have their own benchmark (bench/sync).
#include "../support/year_of_usage.h"
#include "core/services/sync_outbox.h"
#include "features/screen_time/application/usage_breakdown_providers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace pm::bench;
using pm::LarchwellDateUtils;

struct UsageYear : YearOfUsage {
  UsageYear() { container = std::make_unique<pm::ProviderContainer>(usageOverrides()); }
  std::unique_ptr<pm::ProviderContainer> container;
};

UsageYear& data() {
  static UsageYear d;
  return d;
}

// The day files a first 84-day backfill reads: for each of the 83 days before today its own file and,
// with the cut-off, the next day's.
QStringList backfillDayKeys() {
  const QDate today = LarchwellDateUtils::logicalDay(data().year.clock.now(), kCutoff).date();
  QStringList keys;
  for (int i = 1; i < 84; ++i) {
    keys.append(LarchwellDateUtils::dateKey(today.addDays(-i)));
    keys.append(LarchwellDateUtils::dateKey(today.addDays(-i + 1)));
  }
  return keys;
}

// The first backfill of the 84-day views on a device with no records: every day read, sliced, named and
// stored.
void BM_FirstBackfill84Days(benchmark::State& state) {
  auto& d = data();
  pm::store::BoxStore& store = d.fresh;
  qsizetype records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.openedBox<pm::AppUsageRecord>(QString::fromLatin1(pm::UsageRepository::boxName))->clear();
    store.openedBox<pm::store::Value>(QString::fromLatin1(pm::UsageRepository::finalBoxName))->clear();
    if (auto outbox = store.openedBox<pm::store::Value>(QString::fromLatin1(pm::SyncOutbox::boxName)))
      outbox->clear();
    pm::clearAppNameCacheForTests();
    state.ResumeTiming();
    pm::runSync(d.freshDevice->usage->backfillHistory(84));
    records = qsizetype(
        store.openedBox<pm::AppUsageRecord>(QString::fromLatin1(pm::UsageRepository::boxName))->length());
  }
  state.counters["records"] = double(records);
}
BENCHMARK(BM_FirstBackfill84Days)->Unit(benchmark::kMillisecond);

// The same files read whole and parsed to JSON, each segment's key and times taken out.
void BM_RawReadAndParseOfTheSameFiles(benchmark::State& state) {
  const QString dir = pm::host::UsageTrackerHandler::dataDir();
  const QStringList keys = backfillDayKeys();
  for (auto _ : state) {
    double sum = 0;
    for (const QString& key : keys) {
      QFile file(dir + QStringLiteral("/segments_") + key + QStringLiteral(".json"));
      if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("missing file");
      const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
      for (const QJsonValue& row : rows) {
        const QJsonArray r = row.toArray();
        benchmark::DoNotOptimize(r.at(0).toString());
        sum += r.at(2).toDouble() - r.at(1).toDouble();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["files"] = double(keys.size());
}
BENCHMARK(BM_RawReadAndParseOfTheSameFiles)->Unit(benchmark::kMillisecond);

// The same files as the app gets them: through the channel, the host's reader and the segment parsing.
void BM_ChannelReadOfTheSameFiles(benchmark::State& state) {
  data();
  const QStringList keys = backfillDayKeys();
  for (auto _ : state)
    for (const QString& key : keys)
      benchmark::DoNotOptimize(pm::runSync(pm::UsageTrackerChannel::getSegments(key)));
}
BENCHMARK(BM_ChannelReadOfTheSameFiles)->Unit(benchmark::kMillisecond);

// One recomputation of a provider whose inputs are all computed: the views after a change of rules or
// selection, soft focus after a new usage feed.
template <typename P>
void recompute(benchmark::State& state, const P& provider) {
  auto& c = *data().container;
  pm::runSync(c.future(provider));  // the first computation backfills and reads today
  for (auto _ : state) {
    c.invalidate(provider);
    benchmark::DoNotOptimize(pm::runSync(c.future(provider)));
  }
}

void BM_WarmWeekView(benchmark::State& state) {
  recompute(state, pm::categorizedUsageForViewProvider({pm::UsageGranularity::week, std::nullopt}));
}
BENCHMARK(BM_WarmWeekView)->Unit(benchmark::kMicrosecond);

void BM_WarmTwelveWeekBreakdown(benchmark::State& state) {
  recompute(state, pm::usageBreakdownProvider({pm::UsageGranularity::week, std::nullopt}));
}
BENCHMARK(BM_WarmTwelveWeekBreakdown)->Unit(benchmark::kMicrosecond);

void BM_WarmSevenDayHistory(benchmark::State& state) {
  recompute(state, pm::screenTimeHistorySecondsProvider);
}
BENCHMARK(BM_WarmSevenDayHistory)->Unit(benchmark::kMicrosecond);

void BM_WarmSoftFocus(benchmark::State& state) { recompute(state, pm::softFocusSyncProvider); }
BENCHMARK(BM_WarmSoftFocus)->Unit(benchmark::kMicrosecond);

// Merging the last seven days per day: /0 with a year of records in the box, /1 with only those days.
// As the views meet it, days merged before and unchanged since:
void BM_MergeSevenDays(benchmark::State& state) {
  auto& d = data();
  pm::UsageRepository& usage = state.range(0) == 0 ? *d.device->usage : *d.aloneDevice->usage;
  benchmark::DoNotOptimize(usage.mergedByDate(d.sevenDays));  // the date index, built once
  for (auto _ : state) benchmark::DoNotOptimize(usage.mergedByDate(d.sevenDays));
}
BENCHMARK(BM_MergeSevenDays)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// and every day changed since the last merge (a record of each written again, outside the timing).
void BM_MergeSevenChangedDays(benchmark::State& state) {
  auto& d = data();
  pm::store::BoxStore& store = state.range(0) == 0 ? d.year.store : d.alone;
  pm::UsageRepository& usage = state.range(0) == 0 ? *d.device->usage : *d.aloneDevice->usage;
  const auto box = store.openedBox<pm::AppUsageRecord>(QString::fromLatin1(pm::UsageRepository::boxName));
  benchmark::DoNotOptimize(usage.mergedByDate(d.sevenDays));
  qsizetype entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    box->putAll(d.oneRecordADay);
    state.ResumeTiming();
    const QMap<QString, QList<pm::AppUsageEntry>> merged = usage.mergedByDate(d.sevenDays);
    entries = 0;
    for (const auto& day : merged) entries += day.size();
  }
  state.counters["entries"] = double(entries);
  state.counters["in_box"] = double(box->length());
}
BENCHMARK(BM_MergeSevenChangedDays)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
