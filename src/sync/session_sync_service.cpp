#include "sync/session_sync_service.h"

#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "features/timer/domain/session.h"
#include "sync/realtime_mirror.h"
#include "sync/record_builders.h"

namespace pm {

std::shared_ptr<SessionSyncService> SessionSyncService::create(std::shared_ptr<PocketBase> pb,
                                                               ChangeCallback onChange,
                                                               store::BoxStore& store) {
  return std::shared_ptr<SessionSyncService>(
      new SessionSyncService(std::move(pb), std::move(onChange), store));
}

SessionSyncService::SessionSyncService(std::shared_ptr<PocketBase> pb, ChangeCallback onChange,
                                       store::BoxStore& store)
    : _pb(std::move(pb)), _onChange(std::move(onChange)), _store(&store) {}

SessionSyncService::~SessionSyncService() = default;

Task<> SessionSyncService::start() {
  const QString userId = _pb->authStore().userId();
  if (userId.isEmpty() || _started) co_return;
  auto self = shared_from_this();
  _started = true;
  _userId = userId;
  const quint64 generation = _generation;

  std::weak_ptr<SessionSyncService> weak = weak_from_this();
  RealtimeCallback onEvent = [weak](const RealtimeEvent& event) {
    if (auto service = weak.lock()) service->onEvent(event);
  };
  std::function<bool()> stillWanted = [weak, generation]() {
    auto service = weak.lock();
    return service && service->_generation == generation;
  };
  realtime_mirror::Started started = co_await realtime_mirror::subscribeUnlessStopped(
      _pb, QString::fromLatin1(kCollection), userId, onEvent, stillWanted);
  if (started.stopped) co_return;
  if (!started.failure.isNull()) {
    // Not started: the next start subscribes again.
    _started = false;
    logLine(QStringLiteral("[sessionsync] subscribe error: ") + started.failure);
    co_return;
  }
  _unsubscribe = std::move(started.handle);
}

Task<> SessionSyncService::stop() {
  auto self = shared_from_this();
  _started = false;
  ++_generation;
  UnsubscribeFunc handle = std::move(_unsubscribe);
  _unsubscribe = nullptr;
  co_await realtime_mirror::end(std::move(handle));
}

void SessionSyncService::onEvent(const RealtimeEvent& event) {
  if (!_started) return;  // stopped: the subscription is being ended
  bool changed = false;
  try {
    changed = apply(event);
  } catch (...) {
    logLine(QStringLiteral("[sessionsync] event error: ") + describeException(std::current_exception()));
    return;
  }
  if (changed && _onChange) _onChange();
}

bool SessionSyncService::apply(const RealtimeEvent& event) {
  if (event.record.is_null()) return false;
  // The filter is the server's promise; another user's record never reaches the box.
  if (!realtime_mirror::isUsersRecord(event.record, _userId)) return false;
  const QString id = realtime_mirror::recordId(event.record);
  if (id.isEmpty()) return false;
  const bool create = event.action == QLatin1String("create");
  const bool put = create || event.action == QLatin1String("update");
  if (!put && event.action != QLatin1String("delete")) return false;
  // A session with a pending write keeps it: a late echo of an older write does not overwrite it.
  if (SyncOutbox(*_store).keepsOverServer(QString::fromLatin1(kCollection), id, _userId,
                                          put ? &event.record : nullptr))
    return false;
  if (put) {
    auto box = _store->openBox<Session>(QString::fromLatin1(kBox));
    // A session saved here is in the box before its push comes back as a create: nothing to do.
    if (create && box->containsKey(id)) return false;
    // The server's copy wins and counts as synced.
    box->put(id, sync::sessionFromRecord(event.record));
    return true;
  }
  auto box = _store->openBox<Session>(QString::fromLatin1(kBox));
  if (!box->containsKey(id)) return false;
  box->remove(id);
  return true;
}

}  // namespace pm
