#include "core/services/backend_writes.h"

#include "core/async/clock.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"

namespace pm {

using namespace std::chrono_literals;

Semaphore& pbSyncGate() {
  static Semaphore gate(6);
  return gate;
}

Task<bool> _withRetry(std::function<Task<>()> action, QString label) {
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    try {
      co_await action();
      co_return true;
    } catch (const ClientResponseError& error) {
      const bool rejected = error.status() >= 400 && error.status() <= 499;
      if (rejected || attempt == kAttempts) {
        logLine(QStringLiteral("[") + label + QStringLiteral("] sync ") +
                (rejected ? QStringLiteral("rejected") : QStringLiteral("failed")) + QStringLiteral(" (") +
                QString::number(error.status()) + QStringLiteral("): ") + error.message());
        co_return false;
      }
    } catch (...) {
      if (attempt == kAttempts) {
        logLine(QStringLiteral("[") + label + QStringLiteral("] sync failed: ") +
                describeException(std::current_exception()));
        co_return false;
      }
    }
    co_await appClock().delay(attempt == 1 ? 1000ms : 3000ms);
  }
  co_return false;
}

Task<bool> pbUpdateOrCreate(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json changed,
                            Json created, std::function<bool()> proceed) {
  const RecordService records = pb->collection(collection);
  bool gone = false;
  try {
    co_await records.update(id, changed);
  } catch (const ClientResponseError& error) {
    if (error.status() != 404) throw;
    gone = true;
  }
  if (!gone) co_return true;
  if (proceed && !proceed()) co_return false;
  co_await records.create(created);
  co_return true;
}

Json ownedRecordBody(const QString& id, const QString& userId, const Json& body) {
  Json out = Json::object();
  if (!id.isEmpty()) out["id"] = id.toStdString();
  out["user"] = userId.toStdString();
  if (body.is_object())
    for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
  return out;
}

namespace {

Task<> upsertOnce(std::shared_ptr<PocketBase> pb, QString collection, QString id, QString userId, Json body,
                  bool isNew) {
  const Json created = ownedRecordBody(id, userId, body);
  if (isNew) {
    co_await pb->collection(collection).create(created);
    co_return;
  }
  co_await pbUpdateOrCreate(pb, collection, id, ownedRecordBody(QString(), userId, body), created);
}

Task<bool> upsertWithRetry(std::shared_ptr<PocketBase> client, QString collection, QString id, QString userId, Json body, bool isNew,
                           QString label) {
  std::function<Task<>()> action = [client, collection, id, userId, body, isNew]() {
    return upsertOnce(client, collection, id, userId, body, isNew);
  };
  return _withRetry(std::move(action), std::move(label));
}

Task<bool> deleteWithRetry(std::shared_ptr<PocketBase> client, QString collection, QString id) {
  std::function<Task<>()> action = [client, collection, id]() { return client->collection(collection).remove(id); };
  return _withRetry(std::move(action), collection + QStringLiteral(" delete"));
}

}  // namespace

Task<> pbUpsertRecord(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json body, bool isNew,
                      QString label) {
  if (!pb || !pb->authStore().hasRecord()) co_return;
  std::function<Task<bool>()> write = [client = pb, collection, id, userId = pb->authStore().userId(),
                                       body = std::move(body), isNew, label]() {
    return upsertWithRetry(client, collection, id, userId, body, isNew, label);
  };
  co_await pbSyncGate().run(std::move(write));
}

Task<> pbDeleteRecord(std::shared_ptr<PocketBase> pb, QString collection, QString id) {
  if (!pb || !pb->authStore().isValid()) co_return;
  std::function<Task<bool>()> remove = [client = pb, collection, id]() {
    return deleteWithRetry(client, collection, id);
  };
  co_await pbSyncGate().run(std::move(remove));
}

Task<bool> pbIsOwnRecord(std::shared_ptr<PocketBase> pb, QString collection, QString id, QString userId) {
  try {
    const Json existing = co_await pb->collection(collection).getOne(id);
    co_return json_read::looseText(json_read::field(existing, "user")) == userId;
  } catch (...) {
    co_return false;
  }
}

}  // namespace pm
