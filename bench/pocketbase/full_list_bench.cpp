// Fetching a full list of 10,000 records: the client (pages of 1000, JSON decoded into records) next to
// the same pages fetched raw, without any decoding.
#include "core/services/pocketbase/pocketbase.h"
#include "dev_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

using namespace pm;

namespace {

constexpr int kRecords = 10000;
constexpr int kBatch = 1000;

struct Fixture {
  devserver::DevServer server;
  std::unique_ptr<PocketBase> pb;
  QByteArray token;

  Fixture() {
    if (!server.start()) throw std::runtime_error("the development server did not start");
    const auto user = server.createUser("bench@example.com", "secret-pass-1", "Bench");
    const std::string userId = user["id"].get<std::string>();
    for (int i = 0; i < kRecords; ++i) {
      server.putRecord("sessions", {{"user", userId},
                                    {"category", "study"},
                                    {"topic_id", "topic0000000001"},
                                    {"duration_seconds", 1500 + i % 600},
                                    {"started_at", "2026-01-01 08:00:00.000Z"},
                                    {"mood", "focused"},
                                    {"dedup_key", "run-" + std::to_string(i)}});
    }
    pb = std::make_unique<PocketBase>(QString::fromStdString(server.baseUrl()));
    token = QByteArray::fromStdString(server.issueToken(userId));
    pb->authStore().save(QString::fromLatin1(token), Json{{"id", userId}});
  }
  static Fixture& get() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_FullListDecoded(benchmark::State& state) {
  auto& f = Fixture::get();
  RequestOptions options;
  options.sort = QStringLiteral("id");
  std::size_t count = 0;
  for (auto _ : state) {
    auto records = QCoro::waitFor(f.pb->collection(QStringLiteral("sessions")).getFullList(kBatch, options));
    count = records.size();
    benchmark::DoNotOptimize(records.data());
  }
  if (count != static_cast<std::size_t>(kRecords)) state.SkipWithError("unexpected record count");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                       benchmark::Counter::kIsRate);
}

void BM_FullListRawPages(benchmark::State& state) {
  auto& f = Fixture::get();
  QNetworkAccessManager network;
  qint64 bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    // The same pages the client asks for (the last one comes back short), bytes only.
    for (int page = 1; page <= kRecords / kBatch + 1; ++page) {
      QNetworkRequest request(f.pb->buildRequest(
          QStringLiteral("/api/collections/sessions/records"),
          {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("perPage"), QString::number(kBatch)},
           {QStringLiteral("sort"), QStringLiteral("id")}, {QStringLiteral("skipTotal"), QStringLiteral("1")}}));
      QNetworkReply* reply = network.get(request);
      QEventLoop loop;
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
      if (!reply->isFinished()) loop.exec();
      bytes += reply->readAll().size();
      reply->deleteLater();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                       benchmark::Counter::kIsRate);
}

// The client's own share: the same pages, already in memory, decoded as the client decodes them.
void BM_DecodePagesOnly(benchmark::State& state) {
  auto& f = Fixture::get();
  QNetworkAccessManager network;
  std::vector<QByteArray> pages;
  for (int page = 1; page <= kRecords / kBatch + 1; ++page) {
    QNetworkReply* reply = network.get(f.pb->buildRequest(
        QStringLiteral("/api/collections/sessions/records"),
        {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("perPage"), QString::number(kBatch)},
         {QStringLiteral("sort"), QStringLiteral("id")}, {QStringLiteral("skipTotal"), QStringLiteral("1")}}));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    pages.push_back(reply->readAll());
    reply->deleteLater();
  }
  for (auto _ : state) {
    std::vector<Json> all;
    for (const QByteArray& bytes : pages) {
      Json answer = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
      auto& items = answer["items"];
      all.insert(all.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                                                       benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FullListDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullListRawPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePagesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
