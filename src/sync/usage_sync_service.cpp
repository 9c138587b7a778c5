#include "sync/usage_sync_service.h"

#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "sync/realtime_mirror.h"
#include "sync/record_builders.h"

namespace pm {

namespace {

void logFailure(const char* what, std::exception_ptr error) {
  logLine(QStringLiteral("[usagesync] ") + QLatin1String(what) + QStringLiteral(" error: ") +
          describeException(error));
}

}  // namespace

std::shared_ptr<UsageSyncService> UsageSyncService::create(std::shared_ptr<PocketBase> pb, ChangeCallback onChange,
                                                           store::BoxStore& store) {
  return std::shared_ptr<UsageSyncService>(new UsageSyncService(std::move(pb), std::move(onChange), store));
}

UsageSyncService::UsageSyncService(std::shared_ptr<PocketBase> pb, ChangeCallback onChange, store::BoxStore& store)
    : _pb(std::move(pb)), _onChange(std::move(onChange)), _store(&store) {}

Task<> UsageSyncService::start() {
  if (!_pb || !_pb->authStore().hasRecord() || _started) co_return;
  const QString userId = _pb->authStore().userId();
  if (userId.isEmpty()) co_return;
  auto self = shared_from_this();
  _started = true;
  const quint64 generation = _generation;
  std::weak_ptr<UsageSyncService> weak = weak_from_this();
  RealtimeCallback callback = [weak](const RealtimeEvent& event) {
    if (auto service = weak.lock()) service->onEvent(event);
  };
  std::function<bool()> stillWanted = [weak, generation]() {
    auto service = weak.lock();
    return service && service->_generation == generation;
  };
  realtime_mirror::Started started = co_await realtime_mirror::subscribeUnlessStopped(
      _pb, QString::fromLatin1(kCollection), userId, callback, stillWanted);
  if (started.stopped) co_return;
  if (!started.failure.isNull()) {
    // Not started: the next start subscribes again.
    _started = false;
    logLine(QStringLiteral("[usagesync] subscribe error: ") + started.failure);
    co_return;
  }
  _unsubscribe = std::move(started.handle);
}

void UsageSyncService::onEvent(const RealtimeEvent& event) {
  try {
    if (!event.record.is_object()) return;
    const Json& record = event.record;
    const QString userId = _pb->authStore().userId();
    if (!realtime_mirror::isUsersRecord(record, userId)) return;
    const QString id = realtime_mirror::recordId(record);
    if (id.isEmpty()) throw Error(QStringLiteral("record without id"));
    auto box = _store->openedBox<AppUsageRecord>(QString::fromLatin1(UsageRepository::boxName));
    if (!box) throw Error(QStringLiteral("Box \"app_usage\" is not open"));
    const bool put = event.action == QStringLiteral("create") || event.action == QStringLiteral("update");
    if (!put && event.action != QStringLiteral("delete")) return;
    // A record with a pending write keeps it: a late echo of an older write does not overwrite it.
    if (SyncOutbox(*_store).keepsOverServer(QString::fromLatin1(kCollection), id, userId,
                                            put ? &record : nullptr))
      return;
    if (put) {
      box->put(id, sync::appUsageFromRecord(record));
    } else {
      if (!box->containsKey(id)) return;
      box->remove(id);
    }
    if (_onChange) _onChange();
  } catch (...) {
    logFailure("event", std::current_exception());
  }
}

Task<> UsageSyncService::stop() {
  auto self = shared_from_this();
  _started = false;
  ++_generation;
  if (!_unsubscribe) co_return;
  UnsubscribeFunc handle = std::move(_unsubscribe);
  _unsubscribe = nullptr;
  try {
    co_await handle();
  } catch (...) {
  }
}

}  // namespace pm
