// Opening a box of 50,000 sessions against reading its file whole and checksumming it, and
// putting 10,000 sessions one by one.
#include "core/store/box_store.h"
#include "core/store/codec.h"
#include "features/timer/domain/session.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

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

// The baseline: the whole file in one read and its CRC-32.
quint32 readWholeAndChecksum(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray data = f.readAll();
  return codec::crc32(data.constData(), static_cast<std::size_t>(data.size()));
}

void BM_OpenBoxOf50kSessions(benchmark::State& state) {
  QTemporaryDir dir;
  auto store = makeStore(dir.path());
  {
    QRandomGenerator random(7);
    std::vector<std::pair<BoxKey, Session>> entries;
    for (int i = 0; i < openRecords; ++i) {
      Session s = makeSession(random);
      entries.emplace_back(s.id, s);
    }
    store->openBox<Session>(QStringLiteral("sessions"))->putAll(entries);
    store->closeBox(QStringLiteral("sessions"));
  }
  const QString path = store->dataPath(QStringLiteral("sessions"));
  const double fileBytes = static_cast<double>(QFile(path).size());

  double openSeconds = 0;
  double rawSeconds = 0;
  int length = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    openSeconds += secondsSince(start);
    length = box->length();
    box.reset();
    store->closeBox(QStringLiteral("sessions"));

    state.PauseTiming();
    const auto rawStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(readWholeAndChecksum(path));
    rawSeconds += secondsSince(rawStart);
    state.ResumeTiming();
  }
  if (length != openRecords) state.SkipWithError("the box did not open with every record");
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = length;
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["open_ms"] = openSeconds / n * 1e3;
  state.counters["raw_read_crc_ms"] = rawSeconds / n * 1e3;
  state.counters["open_to_raw_ratio"] = openSeconds / rawSeconds;  // goal: at most 3
}
BENCHMARK(BM_OpenBoxOf50kSessions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

BENCHMARK_MAIN();
