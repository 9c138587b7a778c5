#include "sync/data_sync_service.h"

#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "features/home/data/category_settings_repository.h"
#include "sync/realtime_mirror.h"
#include "sync/record_builders.h"

#include <vector>

namespace pm {

namespace {

// Puts or removes one record of a collection mirrored under its record id (the box has the collection's
// name). A record with a pending write keeps it: neither a late echo of an older write nor another
// device's copy overwrites it, and its push follows.
template <typename T>
bool applyToBox(store::BoxStore& store, const QString& box, T (*build)(const Json&),
                const RealtimeEvent& event, const QString& id, const QString& userId) {
  const bool put = event.action == QLatin1String("create") || event.action == QLatin1String("update");
  if (!put && event.action != QLatin1String("delete")) return false;
  if (SyncOutbox(store).keepsOverServer(box, id, userId, put ? &event.record : nullptr)) return false;
  if (put) {
    // No own-echo rule: the echo of a local write puts the server's copy of the same record.
    const T record = build(event.record);
    store.openBox<T>(box)->put(id, record);
    return true;
  }
  auto opened = store.openBox<T>(box);
  if (!opened->containsKey(id)) return false;
  opened->remove(id);
  return true;
}

}  // namespace

const QStringList& DataSyncService::collections() {
  static const QStringList names{QStringLiteral("topics"),
                                 QStringLiteral("planned_hours"),
                                 QStringLiteral("exam_blocks"),
                                 QStringLiteral("saved_locations"),
                                 QStringLiteral("app_categories"),
                                 QStringLiteral("app_subcategories"),
                                 QStringLiteral("app_category_rules"),
                                 QString::fromLatin1(kSettingsCollection)};
  return names;
}

std::shared_ptr<DataSyncService> DataSyncService::create(std::shared_ptr<PocketBase> pb,
                                                         ChangeCallback onChange, store::BoxStore& store) {
  return std::shared_ptr<DataSyncService>(new DataSyncService(std::move(pb), std::move(onChange), store));
}

DataSyncService::DataSyncService(std::shared_ptr<PocketBase> pb, ChangeCallback onChange,
                                 store::BoxStore& store)
    : _pb(std::move(pb)), _onChange(std::move(onChange)), _store(&store) {}

DataSyncService::~DataSyncService() = default;

QStringList DataSyncService::subscribed() const {
  QStringList names;
  for (const auto& [name, handle] : _subscriptions) names << name;
  return names;
}

Task<> DataSyncService::start() {
  const QString userId = _pb->authStore().userId();
  if (userId.isEmpty() || _starting) co_return;
  if (_started && (isFullyStarted() || userId != _userId)) co_return;
  auto self = shared_from_this();
  _started = true;
  _starting = true;
  _userId = userId;
  const quint64 generation = _generation;

  // All at once: each attempt runs up to its first wait before the next one begins.
  QStringList attempted;
  std::vector<Task<bool>> attempts;
  for (const QString& collection : collections()) {
    if (_subscriptions.count(collection) > 0) continue;
    attempted << collection;
    attempts.push_back(subscribe(collection, userId, generation));
  }
  for (auto& attempt : attempts) co_await std::move(attempt);
  if (generation != _generation) co_return;  // stopped meanwhile; stop cleared the flags
  _starting = false;
  // Not one holds: not started, so the next start tries them all again.
  if (_subscriptions.empty()) _started = false;
}

Task<bool> DataSyncService::subscribe(QString collection, QString userId, quint64 generation) {
  auto self = shared_from_this();
  std::weak_ptr<DataSyncService> weak = weak_from_this();
  RealtimeCallback onEvent = [weak, collection](const RealtimeEvent& event) {
    if (auto service = weak.lock()) service->onEvent(collection, event);
  };
  std::function<bool()> stillWanted = [weak, generation]() {
    auto service = weak.lock();
    return service && service->_generation == generation;
  };
  realtime_mirror::Started started =
      co_await realtime_mirror::subscribeUnlessStopped(_pb, collection, userId, onEvent, stillWanted);
  if (started.stopped) co_return false;
  if (!started.failure.isNull()) {
    logLine(QStringLiteral("[datasync] subscribe ") + collection + QStringLiteral(" error: ") +
            started.failure);
    co_return false;
  }
  _subscriptions[collection] = std::move(started.handle);
  co_return true;
}

Task<> DataSyncService::stop() {
  auto self = shared_from_this();
  _started = false;
  _starting = false;
  ++_generation;
  std::map<QString, UnsubscribeFunc> handles;
  handles.swap(_subscriptions);
  std::vector<Task<>> endings;
  for (auto& [collection, handle] : handles) endings.push_back(realtime_mirror::end(std::move(handle)));
  for (auto& ending : endings) co_await std::move(ending);
}

void DataSyncService::onEvent(const QString& collection, const RealtimeEvent& event) {
  if (!_started) return;  // stopped: the subscription is being ended
  bool changed = false;
  try {
    changed =
        collection == QLatin1String(kSettingsCollection) ? applySettings(event) : apply(collection, event);
  } catch (...) {
    logLine(QStringLiteral("[datasync] ") + collection + QStringLiteral(" event error: ") +
            describeException(std::current_exception()));
    return;
  }
  if (changed && _onChange) _onChange();
}

bool DataSyncService::apply(const QString& collection, const RealtimeEvent& event) {
  if (event.record.is_null()) return false;
  // The filter is the server's promise; another user's record never reaches a box.
  if (!realtime_mirror::isUsersRecord(event.record, _userId)) return false;
  const QString id = realtime_mirror::recordId(event.record);
  if (id.isEmpty()) return false;
  store::BoxStore& store = *_store;
  if (collection == QLatin1String("topics"))
    return applyToBox(store, collection, &sync::topicFromRecord, event, id, _userId);
  if (collection == QLatin1String("planned_hours"))
    return applyToBox(store, collection, &sync::plannedHoursFromRecord, event, id, _userId);
  if (collection == QLatin1String("exam_blocks"))
    return applyToBox(store, collection, &sync::examBlockFromRecord, event, id, _userId);
  if (collection == QLatin1String("saved_locations"))
    return applyToBox(store, collection, &sync::savedLocationFromRecord, event, id, _userId);
  if (collection == QLatin1String("app_categories"))
    return applyToBox(store, collection, &sync::appCategoryFromRecord, event, id, _userId);
  if (collection == QLatin1String("app_subcategories"))
    return applyToBox(store, collection, &sync::appSubcategoryFromRecord, event, id, _userId);
  if (collection == QLatin1String("app_category_rules"))
    return applyToBox(store, collection, &sync::appRuleFromRecord, event, id, _userId);
  return false;
}

bool DataSyncService::applySettings(const RealtimeEvent& event) {
  // A deleted record leaves the local settings as they are.
  if (event.record.is_null() || event.action == QLatin1String("delete")) return false;
  if (!realtime_mirror::isUsersRecord(event.record, _userId)) return false;
  // Settings saved here and not uploaded yet stay: the upload sends them after.
  if (SyncOutbox(*_store).keepsOverServer(QString::fromLatin1(kSettingsCollection),
                                          QString::fromLatin1(CategorySettingsRepository::recordKey), _userId,
                                          &event.record))
    return false;
  auto box = _store->openBox<CategorySettings>(QString::fromLatin1(kSettingsBox));
  const QString key = QString::fromLatin1(kSettingsKey);
  const std::optional<CategorySettings> stored = box->get(key);
  // Keys the record lacks keep the stored values; so does an hour outside the day, as in a pull.
  CategorySettings settings = sync::settingsFromRecord(event.record, stored);
  settings = keepSoundHours(std::move(settings), stored.value_or(CategorySettings{}));
  box->put(key, settings);
  return true;
}

}  // namespace pm
