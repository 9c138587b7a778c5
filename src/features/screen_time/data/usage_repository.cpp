#include "features/screen_time/data/usage_repository.h"

#include "core/async/clock.h"
#include "core/services/location_service.h"
#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/backend_writes.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/store/open_box_safe.h"
#include "core/store/settings_keys.h"
#include "core/utils/error.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/utils/log.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <vector>

namespace pm {

namespace {

const QString kLoginWindow = QStringLiteral("com.apple.loginwindow");
const QString kUsageCollection = QStringLiteral("app_usage");
const QString kTotalsCollection = QStringLiteral("screen_time_daily");

double epochSecs(const QDateTime& t) { return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0; }

// Keys in the order met; the first name met for a key stays.
struct Accumulator {
  explicit Accumulator(qsizetype expected = 0) {
    slot.reserve(expected);
    entries.reserve(expected);
  }
  QHash<QString, int> slot;
  QList<AppUsageEntry> entries;
  void add(const AppUsageRecord& r) {
    const auto it = slot.constFind(r.bundleId);
    if (it != slot.constEnd()) {
      entries[*it].seconds += r.seconds;
      return;
    }
    slot.insert(r.bundleId, static_cast<int>(entries.size()));
    entries.append(AppUsageEntry{r.bundleId, r.appName, r.seconds});
  }
  QList<AppUsageEntry> toEntries() && {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AppUsageEntry& a, const AppUsageEntry& b) { return a.seconds > b.seconds; });
    return std::move(entries);
  }
};

// Built outside the coroutines: GCC 12 miscompiles braced JSON literals inside them.
Json usageBody(const AppUsageRecord& r) {
  Json body = Json::object();
  body["date"] = r.date.toStdString();
  body["bundle_id"] = r.bundleId.toStdString();
  body["app_name"] = r.appName.toStdString();
  body["seconds"] = r.seconds;
  body["source"] = r.source.toStdString();
  return body;
}

Json optionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

void logServerFailure(const QString& collection, const char* step, std::exception_ptr error) {
  logLine(QStringLiteral("[usage] ") + collection + QLatin1Char(' ') + QLatin1String(step) +
          QStringLiteral(" error: ") + describeException(error));
}

}  // namespace

QList<AppUsageEntry> sliceSegmentsToLogicalDay(const QList<UsageSegment>& segments, const QDateTime& day,
                                               int cutoffHour) {
  const double windowStart = epochSecs(LarchwellDateUtils::atHour(day.date(), cutoffHour));
  const double windowEnd = epochSecs(LarchwellDateUtils::atHour(day.date().addDays(1), cutoffHour));
  QHash<QString, int> slot;
  QList<AppUsageEntry> out;
  for (const UsageSegment& s : segments) {
    if (s.bundleId == kLoginWindow) continue;
    const double start = std::max(s.start, windowStart);
    const double end = std::min(s.end, windowEnd);
    if (!(end > start)) continue;
    const auto it = slot.constFind(s.bundleId);
    if (it != slot.constEnd()) {
      out[*it].seconds += end - start;
    } else {
      slot.insert(s.bundleId, static_cast<int>(out.size()));
      out.append(AppUsageEntry{s.bundleId, QString(), end - start});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------

struct UsageRepository::Index {
  std::weak_ptr<store::Box<AppUsageRecord>> box;
  store::BoxSubscription subscription;
  // The records per date, by box key: the views merge them without a lookup in the box, so that a
  // few days cost the same whatever the box holds.
  std::map<QString, DayRecords> byDate;
  QHash<QString, QString> dateOf;
  // Days merged before, dropped when one of their records changes: past days rarely do, and the views
  // merge the same weeks on every recomputation.
  std::map<QString, QList<AppUsageEntry>> merged;

  static DayRecords::iterator find(DayRecords& day, const QString& key) {
    return std::lower_bound(
        day.begin(), day.end(), key,
        [](const std::pair<QString, AppUsageRecord>& e, const QString& k) { return e.first < k; });
  }
  void forget(const QString& key) {
    const auto it = dateOf.constFind(key);
    if (it == dateOf.constEnd()) return;
    merged.erase(*it);
    auto day = byDate.find(*it);
    if (day != byDate.end()) {
      if (auto found = find(day->second, key); found != day->second.end() && found->first == key)
        day->second.erase(found);
      if (day->second.empty()) byDate.erase(day);
    }
    dateOf.erase(it);
  }
  void add(const QString& key, const AppUsageRecord& record) {
    merged.erase(record.date);
    DayRecords& day = byDate[record.date];
    if (auto found = find(day, key); found != day.end() && found->first == key) {
      found->second = record;
    } else {
      day.insert(found, {key, record});
    }
    dateOf.insert(key, record.date);
  }
};

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<UsageRepository>);
const Provider<std::shared_ptr<UsageRepository>> usageRepositoryProvider{
    [](Ref& ref) {
      return std::make_shared<UsageRepository>(ref.watch(pbClientProvider), ref.watch(categorySettingsRepositoryProvider),
                                               ref.watch(locationServiceProvider));
    },
    {.name = "usageRepositoryProvider"}};

UsageRepository::UsageRepository(std::shared_ptr<PocketBase> pb, std::shared_ptr<CategorySettingsRepository> settings,
                                 std::shared_ptr<LocationService> location, store::BoxStore& store)
    : _pb(std::move(pb)), _settings(std::move(settings)), _location(std::move(location)), _store(&store) {}

UsageRepository::~UsageRepository() = default;

Task<> UsageRepository::init(store::BoxStore& store) {
  store.openBoxBehind<AppUsageRecord>(QString::fromLatin1(boxName));  // its records are read on a worker
  const QString finals = QString::fromLatin1(finalBoxName);
  // A named function object: a lambda inside a co_await expression is miscompiled by GCC 12.
  std::function<std::shared_ptr<store::Box<store::Value>>()> open = [&store, finals] {
    return store.openUntypedBox(finals);
  };
  co_await store::openBoxSafe(finals, open, store);
}

std::shared_ptr<store::Box<AppUsageRecord>> UsageRepository::box() const {
  auto box = _store->openedBox<AppUsageRecord>(QString::fromLatin1(boxName));
  if (!box) throw Error(QStringLiteral("Box \"app_usage\" is not open"));
  return box;
}

std::shared_ptr<store::Box<store::Value>> UsageRepository::finalBox() const {
  auto box = _store->openedBox<store::Value>(QString::fromLatin1(finalBoxName));
  if (!box) throw Error(QStringLiteral("Box \"app_usage_final\" is not open"));
  return box;
}

QString UsageRepository::signedInUser() const {
  if (!_pb || !_pb->authStore().hasRecord()) return {};
  return _pb->authStore().userId();
}

QString UsageRepository::deviceId(store::BoxStore& store) { return thisDeviceId(store); }

QString UsageRepository::recordIdFor(const QString& dayKey, const QString& bundleId, const QString& userId) const {
  if (_deviceId.isEmpty()) _deviceId = deviceId(*_store);
  return AppUsageRecord::recordId(dayKey, bundleId,
                                  QString::fromLatin1(source) + QLatin1Char('|') + userId + QLatin1Char('|') +
                                      _deviceId);
}

// Box keys are short ASCII texts: the user id comes from outside, so it enters the key hashed.
static QString finalKey(const QString& dayKey, const QString& userId) {
  return AppUsageRecord::recordId(dayKey, userId, QStringLiteral("final"));
}

bool UsageRepository::isFinal(const QString& dayKey, const QString& userId) const {
  return finalBox()->containsKey(finalKey(dayKey, userId));
}

void UsageRepository::markFinal(const QString& dayKey, const QString& userId) {
  finalBox()->put(finalKey(dayKey, userId), store::Value::text(dayKey));
}

int UsageRepository::_cutoffHour() const { return _settings ? _settings->get().dayCutoffHour : 0; }

// ---------------------------------------------------------------------------------------------------
// Reading

const std::map<QString, UsageRepository::DayRecords>& UsageRepository::dateIndex() const {
  auto current = box();
  if (_index && _index->box.lock() == current) return _index->byDate;
  _index = std::make_unique<Index>();
  Index* index = _index.get();
  index->box = current;
  current->forEach(
      [index](const store::BoxKey& key, const AppUsageRecord& r) { index->add(key.toString(), r); });
  std::weak_ptr<store::Box<AppUsageRecord>> weak = current;
  index->subscription = current->listen([index, weak](const store::BoxEvent& event) {
    const QString key = event.key.toString();
    index->forget(key);
    if (event.deleted) return;
    if (auto b = weak.lock())
      if (auto r = b->get(event.key)) index->add(key, *r);
  });
  return _index->byDate;
}

QMap<QString, QList<AppUsageEntry>> UsageRepository::mergedByDate(const QStringList& dayKeys) const {
  const auto& index = dateIndex();
  auto& merged = _index->merged;
  QMap<QString, QList<AppUsageEntry>> out;
  for (const QString& day : dayKeys) {
    if (out.contains(day)) continue;
    if (const auto cached = merged.find(day); cached != merged.end()) {
      out.insert(day, cached->second);
      continue;
    }
    const auto it = index.find(day);
    if (it == index.end()) {
      out.insert(day, {});
      continue;
    }
    Accumulator acc(qsizetype(it->second.size()));
    for (const auto& [key, record] : it->second) acc.add(record);
    out.insert(day, merged.emplace(day, std::move(acc).toEntries()).first->second);
  }
  return out;
}

namespace {
// The first four UTF-16 units of a key as one number that orders as the text does; equal numbers
// fall back to comparing the texts.
quint64 orderPrefix(const QString& key) {
  quint64 prefix = 0;
  for (qsizetype i = 0; i < 4; ++i) prefix = (prefix << 16) | (i < key.size() ? key[i].unicode() : 0u);
  return prefix;
}
}  // namespace

QList<AppUsageEntry> UsageRepository::mergedAcross(const QStringList& dayKeys) const {
  const auto& index = dateIndex();
  // Records in ascending key order over all the days, as one pass over the box would meet them.
  struct Ref {
    quint64 prefix;
    const QString* key;
    const AppUsageRecord* record;
  };
  std::vector<Ref> refs;
  std::set<QString> seenDays;
  for (const QString& day : dayKeys) {
    if (!seenDays.insert(day).second) continue;
    if (const auto it = index.find(day); it != index.end())
      for (const auto& [key, record] : it->second) refs.push_back(Ref{orderPrefix(key), &key, &record});
  }
  std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : *a.key < *b.key;
  });
  Accumulator acc;
  for (const Ref& ref : refs) acc.add(*ref.record);
  return std::move(acc).toEntries();
}

QList<AppUsageEntry> UsageRepository::mergedForDate(const QString& dayKey) const {
  return mergedByDate(QStringList{dayKey}).value(dayKey);
}

QList<AppUsageEntry> UsageRepository::mergedToday() const {
  return mergedForDate(LarchwellDateUtils::dateKey(LarchwellDateUtils::logicalDay(appClock().now(), _cutoffHour())));
}

// ---------------------------------------------------------------------------------------------------
// Computing and storing

Task<QList<AppUsageEntry>> UsageRepository::_logicalDayUsage(QDateTime day) {
  auto self = shared_from_this();
  const int h = _cutoffHour();
  QList<UsageSegment> segments = co_await UsageTrackerChannel::getSegments(LarchwellDateUtils::dateKey(day.date()));
  if (h > 0) segments += co_await UsageTrackerChannel::getSegments(LarchwellDateUtils::dateKey(day.date().addDays(1)));
  QList<AppUsageEntry> entries = sliceSegmentsToLogicalDay(segments, day, h);
  for (AppUsageEntry& entry : entries) entry.appName = co_await resolveAppName(entry.bundleId);
  co_return entries;
}

Task<bool> UsageRepository::_upsert(QString dayKey, QList<AppUsageEntry> entries) {
  auto self = shared_from_this();
  const QString userId = signedInUser();
  if (userId.isEmpty()) co_return false;
  auto b = box();
  bool wrote = false;
  for (const AppUsageEntry& entry : entries) {
    const QString id = recordIdFor(dayKey, entry.bundleId, userId);
    // A changed name alone is not written.
    if (auto existing = b->get(id); existing && existing->seconds == entry.seconds) continue;
    const AppUsageRecord record{dayKey, entry.bundleId, entry.appName, entry.seconds, QString::fromLatin1(source)};
    b->put(id, record);
    wrote = true;
    syncRecord(id, record, userId);
  }
  co_return wrote;
}

void UsageRepository::syncRecord(const QString& id, const AppUsageRecord& record, const QString& userId) {
  startDetached(pushMarked(SyncOutbox::Entry{kUsageCollection, id, userId, SyncOutbox::Op::Upsert, usageBody(record)},
                           std::nullopt),
                QStringLiteral("usage"));
}

Task<> UsageRepository::pushMarked(SyncOutbox::Entry entry, std::optional<QString> lookupFilter) {
  auto self = shared_from_this();
  // Pending until the server took it, so that a failed write is pushed again and the full sync keeps it.
  SyncOutbox(*_store).mark(entry);
  // Stops before a write once a newer write of the record replaced this entry: that write's push follows.
  store::BoxStore* store = _store;
  std::function<bool()> current = [store, entry]() {
    return SyncOutbox(*store).pending(entry.collection, entry.id) == entry;
  };
  const bool accepted =
      co_await _upsertServer(_pb, entry.collection, entry.id,
                             ownedRecordBody(QString(), entry.owner, entry.body), lookupFilter, current);
  if (accepted) SyncOutbox(*_store).clearIfUnchanged(entry);
}

Task<bool> UsageRepository::upsertToday() {
  auto self = shared_from_this();
  const QDateTime day = LarchwellDateUtils::logicalDay(appClock().now(), _cutoffHour());
  QList<AppUsageEntry> entries = co_await _logicalDayUsage(day);
  co_return co_await _upsert(LarchwellDateUtils::dateKey(day.date()), std::move(entries));
}

Task<> UsageRepository::backfillHistory(int days) {
  auto self = shared_from_this();
  const QString userId = signedInUser();
  if (userId.isEmpty()) co_return;  // nothing is stored while signed out
  const int h = _cutoffHour();
  const QDateTime now = appClock().now();
  const QDate today = LarchwellDateUtils::logicalDay(now, h).date();
  std::vector<QDate> kept;
  for (int i = 1; i < days; ++i) {
    const QDate day = today.addDays(-i);
    if (!isFinal(LarchwellDateUtils::dateKey(day), userId)) kept.push_back(day);
  }
  // Started together (tasks run eagerly to their first wait), awaited in order; every task is awaited
  // before a failure goes on.
  std::vector<Task<QList<AppUsageEntry>>> running;
  running.reserve(kept.size());
  for (const QDate& day : kept) running.push_back(_logicalDayUsage(QDateTime(day, QTime(0, 0))));
  std::vector<QList<AppUsageEntry>> results(kept.size());
  std::exception_ptr failure;
  for (std::size_t i = 0; i < running.size(); ++i) {
    try {
      results[i] = co_await std::move(running[i]);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);

  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (results[i].isEmpty()) continue;  // an empty day is tried again next time
    const QString key = LarchwellDateUtils::dateKey(kept[i]);
    co_await _upsert(key, results[i]);
    const QDateTime dayEnd = LarchwellDateUtils::atHour(kept[i].addDays(1), h);
    if (now.toSecsSinceEpoch() >= dayEnd.toSecsSinceEpoch() + kSettleSecs && signedInUser() == userId)
      markFinal(key, userId);
  }
}

// ---------------------------------------------------------------------------------------------------
// The counted daily total

void UsageRepository::pushCountedTotal(qint64 total) {
  const QString userId = signedInUser();
  if (userId.isEmpty()) return;
  const QString day = LarchwellDateUtils::dateKey(appClock().now());
  const QString pushedKey = userId + QLatin1Char('|') + day;
  if (auto it = _pushedTotals.find(pushedKey); it != _pushedTotals.end() && it->second == total) return;
  _pushedTotals[pushedKey] = total;
  startDetached(pushCountedTotalWithLocation(AppUsageRecord::recordId(day, userId, kTotalsCollection), userId, day,
                                             total),
                QStringLiteral("usage"));
}

namespace {
// Built outside the coroutines, like the JSON above.
SyncOutbox::Entry totalEntry(const QString& id, const QString& userId, Json body) {
  return SyncOutbox::Entry{kTotalsCollection, id, userId, SyncOutbox::Op::Upsert, std::move(body)};
}

Json totalBody(const QString& day, qint64 total, const std::optional<double>& lat, const std::optional<double>& lon,
               const QString& locationId) {
  Json body = Json::object();
  body["date"] = day.toStdString();
  body["total_seconds"] = total;
  body["lat"] = optionalNumber(lat);
  body["lon"] = optionalNumber(lon);
  body["location_id"] = locationId.toStdString();
  return body;
}
}  // namespace

Task<> UsageRepository::pushCountedTotalWithLocation(QString id, QString userId, QString dayKey, qint64 total) {
  auto self = shared_from_this();
  if (_dayPlaces.find(dayKey) == _dayPlaces.end()) {
    Place place;
    if (_location) {
      std::optional<CapturedPosition> fix;
      try {
        fix = co_await _location->captureCoords();
      } catch (...) {
        logLine(QStringLiteral("[usage] captureCoords error: ") + describeException(std::current_exception()));
      }
      if (fix) place = Place{fix->lat, fix->locationId, fix->lon};
    }
    _dayPlaces[dayKey] = place;
  }
  const Place& place = _dayPlaces[dayKey];
  QVariantMap params;
  params.insert(QStringLiteral("user"), userId);
  params.insert(QStringLiteral("date"), dayKey);
  const QString lookup = _pb->filter(QStringLiteral("user = {:user} && date = {:date}"), params);
  SyncOutbox::Entry entry = totalEntry(id, userId, totalBody(dayKey, total, place.lat, place.lon, place.locationId));
  co_await pushMarked(std::move(entry), lookup);
}

// ---------------------------------------------------------------------------------------------------
// The backend write

namespace {

// A write made for one user is not sent once another user has signed in meanwhile.
bool sameUser(const PocketBase& pb, const Json& body) {
  return pb.authStore().hasRecord() && body.contains("user") && body["user"].is_string() &&
         pb.authStore().userId() == QString::fromStdString(body["user"].get<std::string>());
}

// `current`, when given, is asked before each write: false (a newer write of the record replaced this
// one) stops without writing.
Task<bool> upsertSteps(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json body,
                       std::optional<QString> lookupFilter, std::function<bool()> current) {
  auto creating = std::make_shared<bool>(false);
  std::function<bool()> proceed = [pb, body, current]() {
    return sameUser(*pb, body) && (!current || current());
  };
  std::function<bool()> proceedToCreate = [proceed, creating]() { return *creating = proceed(); };
  if (!proceed()) co_return false;
  std::exception_ptr failure;
  try {
    co_return co_await pbUpdateOrCreate(
        pb, collection, id, body,
        ownedRecordBody(id, QString::fromStdString(body["user"].get<std::string>()), body), proceedToCreate);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*creating) {
    logServerFailure(collection, "update", failure);
    co_return false;
  }
  if (responseStatus(failure) != 400) {
    logServerFailure(collection, "create", failure);
    co_return false;
  }
  // The record came into being meanwhile (another write of the same id), or exists under another id.
  failure = nullptr;
  if (!proceed()) co_return false;
  bool accepted = false;
  try {
    if (!lookupFilter) {
      co_await pb->collection(collection).update(id, body);
      accepted = true;
    } else {
      const RecordService records = pb->collection(collection);
      RequestOptions options;
      options.filter = *lookupFilter;
      options.skipTotal = true;
      const ResultList found = co_await records.getList(1, 1, options);
      if (!found.items.empty()) {
        const Json& item = found.items.front();
        const auto foundId = item.is_object() && item.contains("id") && item["id"].is_string()
                                 ? std::optional<QString>(QString::fromStdString(item["id"].get<std::string>()))
                                 : std::nullopt;
        if (foundId && !foundId->isEmpty()) {
          co_await records.update(*foundId, body);
          accepted = true;
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logServerFailure(collection, "conflict-recover", failure);
  co_return accepted;
}

// The steps in the record's lane, so that the writes of one record reach the server in order.
Task<bool> upsertInLane(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json body,
                        std::optional<QString> lookupFilter, std::function<bool()> current) {
  std::shared_ptr<Semaphore> lane = syncRecordLane(collection, id);
  std::function<Task<bool>()> steps = [pb, collection, id, body, lookupFilter, current]() {
    return upsertSteps(pb, collection, id, body, lookupFilter, current);
  };
  co_return co_await lane->run(std::move(steps));
}

}  // namespace

Task<bool> UsageRepository::_upsertServer(std::shared_ptr<PocketBase> pb, QString collection, QString id,
                                          Json body, std::optional<QString> lookupFilter,
                                          std::function<bool()> current) {
  if (!pb) co_return false;
  std::function<Task<bool>()> steps = [pb, collection, id, body, lookupFilter, current]() {
    return upsertInLane(pb, collection, id, body, lookupFilter, current);
  };
  co_return co_await pbSyncGate().run(std::move(steps));
}

}  // namespace pm
