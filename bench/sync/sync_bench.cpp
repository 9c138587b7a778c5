// The full sync of a heavy account (20,000 sessions, 500 topics, 2,000 planned periods, 1,000 nights,
// a year of usage records) against the development server, beside the same pages fetched raw in the
// same run.
//
// Goals: BM_FullSync within 1.5x of BM_RawPages; the replacement of the boxes (BM_FullSync minus
// BM_ClientLists, the same lists read and decoded by the client without touching the store) no more
// than the store's own write of the same records (BM_StoreWrite: build, clear and one write per box).
#include "core/async/task.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/box_store.h"
#include "core/store/open_box_safe.h"
#include "dev_server.h"
#include "features/home/domain/category_settings.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"
#include "support/sync_device.h"
#include "sync/full_sync.h"
#include "sync/record_builders.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

using namespace pm;

namespace {

constexpr int kBatch = 1000;
constexpr int kSessions = 20000;
constexpr int kTopics = 500;
constexpr int kPlans = 2000;
constexpr int kNights = 1000;
constexpr int kUsageApps = 20;  // a year of days, twenty apps a day
constexpr int kUsageDays = 365;

// The lists the full sync reads, each under the user filter.
const char* const kLists[] = {
    "sessions",      "topics",    "planned_hours",  "exam_blocks",       "saved_locations",
    "sleep_records", "app_usage", "app_categories", "app_subcategories", "app_category_rules"};

std::string id15(const char* prefix, int i) {
  std::string digits = std::to_string(i);
  std::string out = prefix;
  out += std::string(15 - out.size() - digits.size(), '0') + digits;
  return out;
}

std::string day(int i) {
  return QDate(2025, 7, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

struct Fixture {
  devserver::DevServer server;
  std::shared_ptr<PocketBase> pb;
  std::string userId;
  std::map<std::string, int> counts;

  Fixture() {
    if (!server.start()) throw std::runtime_error("the development server did not start");
    userId = server.createUser("bench@example.com", "secret-pass-1", "Bench")["id"].get<std::string>();
    const auto put = [&](const char* collection, devserver::Json record) {
      record["user"] = userId;
      server.putRecord(collection, std::move(record));
      ++counts[collection];
    };
    for (int i = 0; i < kSessions; ++i) {
      const QDateTime end = QDateTime(QDate(2025, 7, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(i) * 1577);
      put("sessions", {{"id", id15("s", i)},
                       {"duration", 300 + i % 5400},
                       {"started_at", end.toString(Qt::ISODateWithMs).toStdString()},
                       {"completed", true},
                       {"mode", "chrono"},
                       {"topic_id", id15("t", i % kTopics)},
                       {"source", i % 5 == 0 ? "soft" : "hard"},
                       {"category", "study"}});
    }
    for (int i = 0; i < kTopics; ++i)
      put("topics", {{"id", id15("t", i)},
                     {"name", "Topic " + std::to_string(i)},
                     {"color_value", 0xFF2196F3},
                     {"is_active", i % 7 != 0}});
    for (int i = 0; i < kPlans; ++i)
      put("planned_hours", {{"id", id15("p", i)},
                            {"date_key", day(i / 2)},
                            {"topic_id", id15("t", i % kTopics)},
                            {"period", i % 2}});
    for (int i = 0; i < kNights; ++i)
      put("sleep_records", {{"id", id15("n", i)},
                            {"date", day(i)},
                            {"bedtime", day(i) + " 22:30:00.000Z"},
                            {"wake_time", day(i + 1) + " 06:45:00.000Z"},
                            {"source", "manual"}});
    for (int d = 0; d < kUsageDays; ++d)
      for (int a = 0; a < kUsageApps; ++a)
        put("app_usage", {{"id", id15("u", d * kUsageApps + a)},
                          {"date", day(d)},
                          {"bundle_id", "org.example.app" + std::to_string(a)},
                          {"app_name", "App " + std::to_string(a)},
                          {"seconds", 60 + (d * 37 + a * 101) % 7200},
                          {"source", "tracker"}});
    for (int i = 0; i < 10; ++i)
      put("app_categories", {{"id", id15("c", i)},
                             {"name", "Category " + std::to_string(i)},
                             {"color_value", 1},
                             {"sort_order", i}});
    for (int i = 0; i < 20; ++i)
      put("app_subcategories", {{"id", id15("b", i)}, {"category_id", id15("c", i % 10)}, {"name", "Sub"}});
    for (int i = 0; i < 50; ++i)
      put("app_category_rules", {{"id", id15("r", i)},
                                 {"category_id", id15("c", i % 10)},
                                 {"pattern", "org.example.app" + std::to_string(i % kUsageApps)},
                                 {"match_type", "exact"}});
    put("user_settings", {{"day_cutoff_hour", 4}, {"study_daily_target_minutes", 150}});

    pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
    pb->authStore().save(QString::fromStdString(server.issueToken(userId)),
                         Json::parse(R"({"id":")" + userId + R"("})"));
  }
  static Fixture& get() {
    static Fixture fixture;
    return fixture;
  }
  QString filter() const {
    return pb->filter(QStringLiteral("user = {:user}"),
                      {{QStringLiteral("user"), QString::fromStdString(userId)}});
  }
};

// A device's store with the synced boxes open, as the sync tests make it.
using Device = test::SyncDevice;

void BM_FullSync(benchmark::State& state) {
  auto& f = Fixture::get();
  Device device;
  for (auto _ : state) {
    const auto summary = runSync(FullSyncService(f.pb, device.store).syncAll());
    if (summary) state.SkipWithError(summary->toStdString().c_str());
  }
  const auto sessions = device.store.openedBox<Session>(QStringLiteral("sessions"));
  if (!sessions || sessions->length() != kSessions) state.SkipWithError("the sessions did not all arrive");
  state.counters["records"] = static_cast<double>(sessions ? sessions->length() : 0);
}

// The same pages as the sync asks for, the lists side by side and each list's pages in turn, bytes only.
void BM_RawPages(benchmark::State& state) {
  auto& f = Fixture::get();
  QNetworkAccessManager network;
  const QString filter = f.filter();
  qint64 bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    int open = 0;
    QEventLoop loop;
    std::function<void(QString, int, int)> fetch = [&](QString collection, int page, int pages) {
      QNetworkReply* reply = network.get(
          f.pb->buildRequest(QStringLiteral("/api/collections/") + collection + QStringLiteral("/records"),
                             {{QStringLiteral("page"), QString::number(page)},
                              {QStringLiteral("perPage"), QString::number(kBatch)},
                              {QStringLiteral("filter"), filter},
                              {QStringLiteral("skipTotal"), QStringLiteral("1")}}));
      ++open;
      QObject::connect(reply, &QNetworkReply::finished, [&, reply, collection, page, pages] {
        bytes += reply->readAll().size();
        reply->deleteLater();
        --open;
        if (page < pages) fetch(collection, page + 1, pages);
        if (open == 0) loop.quit();
      });
    };
    for (const char* name : kLists) fetch(QString::fromLatin1(name), 1, f.counts[name] / kBatch + 1);
    // The settings pull reads one record.
    QNetworkReply* settings =
        network.get(f.pb->buildRequest(QStringLiteral("/api/collections/user_settings/records"),
                                       {{QStringLiteral("page"), QStringLiteral("1")},
                                        {QStringLiteral("perPage"), QStringLiteral("1")},
                                        {QStringLiteral("filter"), filter}}));
    ++open;
    QObject::connect(settings, &QNetworkReply::finished, [&, settings] {
      bytes += settings->readAll().size();
      settings->deleteLater();
      if (--open == 0) loop.quit();
    });
    loop.exec();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// The same lists through the client (pages decoded into records), side by side; nothing stored.
void BM_ClientLists(benchmark::State& state) {
  auto& f = Fixture::get();
  RequestOptions options;
  options.filter = f.filter();
  for (auto _ : state) {
    std::vector<Task<std::vector<Json>>> reads;
    for (const char* name : kLists)
      reads.push_back(f.pb->collection(QString::fromLatin1(name)).getFullList(kBatch, options));
    std::size_t total = 0;
    for (auto& read : reads) total += runSync(std::move(read)).size();
    benchmark::DoNotOptimize(total);
  }
}

template <typename T>
using Built = std::vector<std::pair<store::BoxKey, T>>;

template <typename T>
Built<T> buildAll(const std::vector<Json>& records, T (*build)(const Json&)) {
  Built<T> out;
  out.reserve(records.size());
  for (const Json& r : records)
    out.emplace_back(QString::fromStdString(r["id"].get<std::string>()), build(r));
  return out;
}

template <typename T>
void replace(store::BoxStore& store, const char* name, const std::vector<Json>& records,
             T (*build)(const Json&)) {
  auto box = store.openedBox<T>(QString::fromLatin1(name));
  Built<T> built = buildAll(records, build);
  box->clear();
  box->putAll(built);
}

AppUsageRecord usageFromRecord(const Json& record) { return sync::appUsageFromRecord(record); }

// The store's own share: the decoded records (read once, outside the timing) built, each box cleared
// and written in one go.
void BM_StoreWrite(benchmark::State& state) {
  auto& f = Fixture::get();
  RequestOptions options;
  options.filter = f.filter();
  std::map<std::string, std::vector<Json>> lists;
  for (const char* name : kLists)
    lists[name] = runSync(f.pb->collection(QString::fromLatin1(name)).getFullList(kBatch, options));
  Device device;
  for (auto _ : state) {
    store::BoxStore& s = device.store;
    replace<Session>(s, "sessions", lists["sessions"], sync::sessionFromRecord);
    replace<Topic>(s, "topics", lists["topics"], sync::topicFromRecord);
    replace<PlannedHours>(s, "planned_hours", lists["planned_hours"], sync::plannedHoursFromRecord);
    replace<ExamBlock>(s, "exam_blocks", lists["exam_blocks"], sync::examBlockFromRecord);
    replace<SavedLocation>(s, "saved_locations", lists["saved_locations"], sync::savedLocationFromRecord);
    replace<SleepRecord>(s, "sleep_records", lists["sleep_records"], sync::sleepRecordFromRecord);
    replace<AppUsageRecord>(s, "app_usage", lists["app_usage"], usageFromRecord);
    replace<AppCategory>(s, "app_categories", lists["app_categories"], sync::appCategoryFromRecord);
    replace<AppSubcategory>(s, "app_subcategories", lists["app_subcategories"],
                            sync::appSubcategoryFromRecord);
    replace<AppCategoryRule>(s, "app_category_rules", lists["app_category_rules"], sync::appRuleFromRecord);
  }
}

BENCHMARK(BM_FullSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawPages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientLists)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
