#include "sync/timer_sync_service.h"

#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "sync/realtime_mirror.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"

#include <QRandomGenerator>

namespace pm {

namespace {

void logFailure(const char* what, std::exception_ptr error) {
  logLine(QStringLiteral("[timersync] ") + QLatin1String(what) + QStringLiteral(" error: ") +
          describeException(error));
}

}  // namespace

std::shared_ptr<TimerSyncService> TimerSyncService::create(std::shared_ptr<PocketBase> pb, Callback callback,
                                                           std::optional<qint64> firstSeq) {
  // Uniform over 0 .. 2^31 - 1, so that two devices rarely share a number.
  const qint64 seq = firstSeq ? *firstSeq : static_cast<qint64>(QRandomGenerator::global()->bounded(quint32(1) << 31));
  return std::shared_ptr<TimerSyncService>(new TimerSyncService(std::move(pb), std::move(callback), seq));
}

TimerSyncService::TimerSyncService(std::shared_ptr<PocketBase> pb, Callback callback, qint64 firstSeq)
    : _pb(std::move(pb)), _callback(std::move(callback)), _seq(firstSeq) {}

TimerSyncService::~TimerSyncService() = default;

bool TimerSyncService::authValid() const { return _pb->authStore().isValid(); }

Json TimerSyncService::recordBody(const RemoteTimerState& state, const QString& userId, qint64 seq) {
  Json body = Json::object();
  body["user"] = userId.toStdString();
  body["status"] = state.status.toStdString();
  body["mode"] = state.mode.toStdString();
  body["total_seconds"] = state.totalSeconds;
  body["elapsed_seconds"] = state.elapsedSeconds;
  body["started_at_epoch"] = state.startedAtEpoch;
  body["published_at_epoch"] = state.publishedAtEpoch;
  body["topic_id"] = state.topicId.value_or(QString()).toStdString();
  body["mood"] = state.mood.value_or(QString()).toStdString();
  body["seq"] = seq;
  return body;
}

// ---------------------------------------------------------------------------------------------------
// Publishing

void TimerSyncService::publish(const RemoteTimerState& state) {
  _latest = state;
  ++_published;
  std::weak_ptr<TimerSyncService> weak = weak_from_this();
  // Replacing the timer cancels the previous one: a burst ends in one write of its last state.
  _debounce = appClock().singleShot(kDebounce, [weak] {
    if (auto self = weak.lock()) startDetached(self->flushHeld(self), QStringLiteral("timersync"));
  });
}

Task<> TimerSyncService::flushHeld(std::shared_ptr<TimerSyncService> self) { co_await self->flush(); }

Task<> TimerSyncService::flush() {
  if (!_latest) co_return;
  // The state waits for a later flush: a refreshed token may come.
  if (!authValid()) co_return;
  const RemoteTimerState state = *_latest;
  _latest.reset();
  const QString userId = _pb->authStore().userId();
  if (userId.isEmpty()) co_return;

  const qint64 seq = ++_seq;
  std::weak_ptr<TimerSyncService> weak = weak_from_this();
  auto expire = [weak, seq] {
    if (auto self = weak.lock()) self->_pending.erase(seq);
  };
  _pending[seq] = appClock().singleShot(kEchoWindow, expire);
  Json body = recordBody(state, userId, seq);
  co_await write(userId, std::move(body), seq);
}

Task<> TimerSyncService::write(QString userId, Json body, qint64 seq) {
  auto self = shared_from_this();
  ++_writes;
  co_await _chain.acquire();
  std::exception_ptr failure;
  try {
    co_await upsert(userId, std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  // The chain never fails: later writes still run.
  _chain.release();
  --_writes;
  if (failure) {
    logFailure("publish", failure);
    forgetPending(seq);
  }
}

void TimerSyncService::forgetPending(qint64 seq) { _pending.erase(seq); }

Task<> TimerSyncService::upsert(QString userId, Json body) {
  RecordService records = _pb->collection(QString::fromLatin1(kCollection));
  if (_recordId) {
    const QString id = *_recordId;
    bool gone = false;
    try {
      co_await records.update(id, body);
      co_return;
    } catch (const ClientResponseError& e) {
      if (e.status() != 404) throw;
      gone = true;
    }
    if (gone && _recordId == id) _recordId.reset();
  }

  RequestOptions options;
  options.filter = realtime_mirror::userFilter(*_pb, userId);
  options.skipTotal = true;
  const ResultList page = co_await records.getList(1, 1, options);
  // The filter is the server's promise; a record of someone else is neither cached nor written.
  if (!page.items.empty() && realtime_mirror::isUsersRecord(page.items.front(), userId)) {
    const QString id = realtime_mirror::recordId(page.items.front());
    if (!id.isEmpty()) {
      _recordId = id;
      co_await records.update(id, body);
      co_return;
    }
  }
  const Json created = co_await records.create(body);
  const QString id = realtime_mirror::recordId(created);
  if (!id.isEmpty() && realtime_mirror::isUsersRecord(created, userId)) _recordId = id;
}

// ---------------------------------------------------------------------------------------------------
// Receiving

Task<> TimerSyncService::start() {
  if (!authValid() || _started) co_return;
  auto self = shared_from_this();
  _started = true;
  const QString userId = _pb->authStore().userId();
  if (userId.isEmpty()) {
    _started = false;
    co_return;
  }

  const quint64 generation = _generation;
  std::weak_ptr<TimerSyncService> weak = weak_from_this();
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
    // Not started: the next start (after a reconnect) subscribes again.
    _started = false;
    logLine(QStringLiteral("[timersync] subscribe error: ") + started.failure);
    co_return;
  }
  _unsubscribe = std::move(started.handle);
  co_await fetchCurrent(userId);
}

Task<> TimerSyncService::fetchCurrent(QString userId) {
  RecordService records = _pb->collection(QString::fromLatin1(kCollection));
  RequestOptions options;
  options.filter = realtime_mirror::userFilter(*_pb, userId);
  options.skipTotal = true;
  // A restart (every reconnect) can fetch while a state of this device is still on its way up: the
  // record read is older than that state and would bring back, say, a run just ended here.
  const bool ownStateWaiting = writing();
  const quint64 publishedBefore = _published;
  std::exception_ptr failure;
  try {
    const ResultList page = co_await records.getList(1, 1, options);
    if (!page.items.empty() && realtime_mirror::isUsersRecord(page.items.front(), userId)) {
      const Json& record = page.items.front();
      const QString id = realtime_mirror::recordId(record);
      if (!id.isEmpty()) _recordId = id;
      // With nothing of this device on its way up, handed over whatever its "seq": an echo of an earlier
      // write carries what this device already shows.
      if (!ownStateWaiting && !writing() && _published == publishedBefore)
        _callback(RemoteTimerState::fromRecord(record), true);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("fetchCurrent", failure);
}

void TimerSyncService::onEvent(const RealtimeEvent& event) {
  try {
    // Every event with a record is handled alike, whatever its action.
    if (event.record.is_null()) return;
    const Json& record = event.record;
    if (!realtime_mirror::isUsersRecord(record, _pb->authStore().userId())) return;
    if (!_recordId) {
      const QString id = realtime_mirror::recordId(record);
      if (!id.isEmpty()) _recordId = id;
    }
    const qint64 seq = json_read::looseInteger(json_read::field(record, "seq"));
    if (_pending.erase(seq) > 0) return;  // the echo of an own write
    _callback(RemoteTimerState::fromRecord(record), false);
  } catch (...) {
    logFailure("event", std::current_exception());
  }
}

Task<> TimerSyncService::stop() {
  auto self = shared_from_this();
  _started = false;
  ++_generation;
  if (_latest && authValid()) {
    _debounce.reset();
    co_await flush();
  }
  // A state still waiting (authentication not valid) is not written.
  _debounce.reset();
  // Destroying the expiry timers cancels them.
  _pending.clear();
  if (!_unsubscribe) co_return;
  UnsubscribeFunc handle = std::move(_unsubscribe);
  _unsubscribe = nullptr;
  std::exception_ptr failure;
  try {
    co_await handle();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("unsubscribe", failure);
}

}  // namespace pm
