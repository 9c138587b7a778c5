#include "sync/usage_sync_service.h"

#include "core/services/pocketbase/pocketbase.h"
#include "sync/realtime_mirror.h"
#include "sync/record_builders.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/screen_time/domain/app_usage_record.h"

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
  std::weak_ptr<UsageSyncService> weak = weak_from_this();
  RealtimeCallback callback = [weak](const RealtimeEvent& event) {
    if (auto service = weak.lock()) service->onEvent(event);
  };
  UnsubscribeFunc handle;
  std::exception_ptr failure;
  try {
    handle = co_await realtime_mirror::subscribeUser(_pb, QString::fromLatin1(kCollection), userId, callback);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    _started = false;
    logFailure("subscribe", failure);
    co_return;
  }
  if (!_started) {
    // Stopped while subscribing: end what was just made.
    co_await realtime_mirror::end(std::move(handle));
    co_return;
  }
  _unsubscribe = std::move(handle);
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
    if (event.action == QStringLiteral("create") || event.action == QStringLiteral("update")) {
      box->put(id, sync::appUsageFromRecord(record));
    } else if (event.action == QStringLiteral("delete")) {
      if (!box->containsKey(id)) return;
      box->remove(id);
    } else {
      return;
    }
    if (_onChange) _onChange();
  } catch (...) {
    logFailure("event", std::current_exception());
  }
}

Task<> UsageSyncService::stop() {
  auto self = shared_from_this();
  _started = false;
  if (!_unsubscribe) co_return;
  UnsubscribeFunc handle = std::move(_unsubscribe);
  _unsubscribe = nullptr;
  try {
    co_await handle();
  } catch (...) {
  }
}

}  // namespace pm
