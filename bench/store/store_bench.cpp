// Opening a box of 50,000 sessions against reading its file whole and checksumming it, and
// putting 10,000 sessions one by one. Each ratio is taken in one run, beside the time of the fixed
// reference workload.
#include "../support/reference_workload.h"
#include "core/store/box_store.h"
#include "core/store/codec.h"
#include "features/timer/domain/session.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace pm;
using namespace pm::store;

namespace {

constexpr int openRecords = 50'000;
constexpr int putRecords = 10'000;

QString randomId(QRandomGenerator& random) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString id(15, Qt::Uninitialized);
  for (QChar& c : id) c = QLatin1Char(alphabet[random.bounded(36)]);
  return id;
}

Session makeSession(QRandomGenerator& random) {
  Session s;
  s.id = randomId(random);
  s.durationSeconds = random.bounded(60, 7200);
  s.completedAt = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + random.bounded(1'000'000) * 60'000LL);
  s.mode = QStringLiteral("chrono");
  s.syncedToServer = random.bounded(2) == 0;
  s.topicId = randomId(random);
  s.lat = 50.8 + random.generateDouble();
  s.lon = 4.3 + random.generateDouble();
  s.locationId = randomId(random);
  return s;
}

std::unique_ptr<BoxStore> makeStore(const QString& dir) {
  auto store = std::make_unique<BoxStore>();
  store->init(dir);
  store->registerAdapter<Session>();
  return store;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Once per run: the benchmark functions are called several times while their iterations are sized.
double referenceMs() {
  static const double ms = bench::referenceWorkloadMs();
  return ms;
}

QByteArray readWhole(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

quint32 zlibCrc32(const QByteArray& data) {
  return static_cast<quint32>(
      ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

// The baseline: the whole file in one read and its CRC-32 by zlib, a fixed yardstick whatever the
// store's own checksum code does.
quint32 readWholeAndChecksum(const QString& path) { return zlibCrc32(readWhole(path)); }

// The same read with the store's checksum code, to show how much of the gap the checksum is.
quint32 readWholeAndStoreChecksum(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray data = f.readAll();
  return codec::crc32(data.constData(), static_cast<std::size_t>(data.size()));
}

// A closed box of 50,000 sessions, put in one go (so in no particular key order).
void writeSessionsBox(BoxStore& store) {
  QRandomGenerator random(7);
  std::vector<std::pair<BoxKey, Session>> entries;
  for (int i = 0; i < openRecords; ++i) {
    Session s = makeSession(random);
    entries.emplace_back(s.id, s);
  }
  store.openBox<Session>(QStringLiteral("sessions"))->putAll(entries);
  store.closeBox(QStringLiteral("sessions"));
}

void BM_OpenBoxOf50kSessions(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = makeStore(dir.path());
  writeSessionsBox(*store);
  const QString path = store->dataPath(QStringLiteral("sessions"));
  const double fileBytes = static_cast<double>(QFile(path).size());

  double openSeconds = 0;
  double rawSeconds = 0;
  double storeCrcSeconds = 0;
  double openMin = 1e9;  // the fastest run of each, steadier on a busy machine
  double rawMin = 1e9;
  int length = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    const double opened = secondsSince(start);
    openSeconds += opened;
    openMin = std::min(openMin, opened);
    length = box->length();
    box.reset();
    store->closeBox(QStringLiteral("sessions"));

    state.PauseTiming();
    // Closing freed many small blocks, which the allocator tidies on the next large request: let
    // that happen here rather than inside the first timed read (opening never follows a close).
    {
      QByteArray settle(static_cast<qsizetype>(fileBytes), '\0');
      benchmark::DoNotOptimize(settle.data());
    }
    const auto rawStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(readWholeAndChecksum(path));
    const double raw = secondsSince(rawStart);
    rawSeconds += raw;
    rawMin = std::min(rawMin, raw);
    const auto storeCrcStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(readWholeAndStoreChecksum(path));
    storeCrcSeconds += secondsSince(storeCrcStart);
    state.ResumeTiming();
  }
  if (length != openRecords) state.SkipWithError("the box did not open with every record");
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = length;
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["open_ms"] = openSeconds / n * 1e3;
  state.counters["raw_read_crc_ms"] = rawSeconds / n * 1e3;
  state.counters["open_to_raw_ratio"] = openSeconds / rawSeconds;  // goal: at most 3
  state.counters["open_to_raw_ratio_of_fastest"] = openMin / rawMin;
  state.counters["raw_read_store_crc_ms"] = storeCrcSeconds / n * 1e3;
  state.counters["open_to_raw_store_crc_ratio"] = openSeconds / storeCrcSeconds;
}
BENCHMARK(BM_OpenBoxOf50kSessions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Records are built on their first read and kept: the first values() builds all 50,000, later ones copy.
void BM_ValuesOf50kSessionsFirstAndLater(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = makeStore(dir.path());
  writeSessionsBox(*store);
  double firstSeconds = 0;
  double laterSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(box->values());
    firstSeconds += secondsSince(start);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(box->values());
    laterSeconds += secondsSince(start);
    state.PauseTiming();
    box.reset();
    store->closeBox(QStringLiteral("sessions"));
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_values_ms"] = firstSeconds / n * 1e3;
  state.counters["later_values_ms"] = laterSeconds / n * 1e3;
}
BENCHMARK(BM_ValuesOf50kSessionsFirstAndLater)->Unit(benchmark::kMillisecond);

// What a screen that shows every session pays on first use: the box opened and its first values(),
// against the raw read and CRC of the same file (goal: at most 5). Each side is timed twice: to the
// end of its work with its result still held (`_kept`: the values a screen goes on showing, the
// bytes read), and once that result is freed as well.
void BM_OpenAndFirstValuesOf50kSessions(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = makeStore(dir.path());
  writeSessionsBox(*store);
  const QString path = store->dataPath(QStringLiteral("sessions"));
  const auto fileBytes = static_cast<qsizetype>(QFile(path).size());
  double seconds = 0, keptSeconds = 0, openSeconds = 0, rawSeconds = 0, rawKeptSeconds = 0;
  double fastest = 1e9, keptFastest = 1e9, rawFastest = 1e9, rawKeptFastest = 1e9;
  int length = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    openSeconds += secondsSince(start);
    {
      const std::vector<Session> values = box->values();
      benchmark::DoNotOptimize(values.data());
      const double kept = secondsSince(start);
      keptSeconds += kept;
      keptFastest = std::min(keptFastest, kept);
      length = static_cast<int>(values.size());
    }
    const double took = secondsSince(start);
    seconds += took;
    fastest = std::min(fastest, took);
    state.PauseTiming();
    box.reset();
    store->closeBox(QStringLiteral("sessions"));
    {
      QByteArray settle(fileBytes, '\0');  // as in BM_OpenBoxOf50kSessions
      benchmark::DoNotOptimize(settle.data());
    }
    const auto rawStart = std::chrono::steady_clock::now();
    {
      const QByteArray data = readWhole(path);
      benchmark::DoNotOptimize(zlibCrc32(data));
      const double kept = secondsSince(rawStart);
      rawKeptSeconds += kept;
      rawKeptFastest = std::min(rawKeptFastest, kept);
    }
    const double raw = secondsSince(rawStart);
    rawSeconds += raw;
    rawFastest = std::min(rawFastest, raw);
    state.ResumeTiming();
  }
  if (length != openRecords) state.SkipWithError("values() did not give every record");
  const double n = static_cast<double>(state.iterations());
  // Results freed inside the timed region (as this benchmark always timed it).
  state.counters["open_values_ms"] = seconds / n * 1e3;
  state.counters["open_ms"] = openSeconds / n * 1e3;
  state.counters["first_values_ms"] = (seconds - openSeconds) / n * 1e3;
  state.counters["raw_read_crc_ms"] = rawSeconds / n * 1e3;
  state.counters["to_raw_read_crc"] = seconds / rawSeconds;
  state.counters["to_raw_read_crc_of_fastest"] = fastest / rawFastest;
  // Results held: the values and the bytes read are freed after the timed region.
  state.counters["open_values_kept_ms"] = keptSeconds / n * 1e3;
  state.counters["raw_read_crc_kept_ms"] = rawKeptSeconds / n * 1e3;
  state.counters["to_raw_read_crc_kept"] = keptSeconds / rawKeptSeconds;
  state.counters["to_raw_read_crc_kept_of_fastest"] = keptFastest / rawKeptFastest;
  state.counters["reference_ms"] = referenceMs();
}
BENCHMARK(BM_OpenAndFirstValuesOf50kSessions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Put10kSessionsOneByOne(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = makeStore(dir.path());
  QRandomGenerator random(11);
  std::vector<Session> sessions;
  for (int i = 0; i < putRecords; ++i) sessions.push_back(makeSession(random));

  double bytesPerPut = 0;
  bool appendOnly = true;
  for (auto _ : state) {
    state.PauseTiming();
    store->deleteBoxFromDisk(QStringLiteral("puts"));
    auto box = store->openBox<Session>(QStringLiteral("puts"));
    state.ResumeTiming();
    qint64 expectedSize = 0;
    for (const Session& s : sessions) {
      box->put(s.id, s);
      state.PauseTiming();
      // Each put appends exactly its own frame: the file grows and nothing before it moves.
      const qint64 size = QFile(box->dataPath()).size();
      if (size <= expectedSize) appendOnly = false;
      expectedSize = size;
      state.ResumeTiming();
    }
    bytesPerPut = static_cast<double>(expectedSize) / putRecords;
  }
  if (!appendOnly) state.SkipWithError("a put did not append");
  state.SetItemsProcessed(state.iterations() * putRecords);
  state.counters["bytes_per_put"] = bytesPerPut;
}
BENCHMARK(BM_Put10kSessionsOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace
