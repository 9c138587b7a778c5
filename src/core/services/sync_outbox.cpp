#include "core/services/sync_outbox.h"

#include "core/services/backend_writes.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/store_errors.h"
#include "core/store/store_log.h"
#include "core/utils/log.h"

#include <map>

namespace pm {

namespace {

using store::Value;

const Value kCollectionKey = Value::text(QStringLiteral("collection"));
const Value kIdKey = Value::text(QStringLiteral("id"));
const Value kOwnerKey = Value::text(QStringLiteral("owner"));
const Value kOpKey = Value::text(QStringLiteral("op"));
const Value kBodyKey = Value::text(QStringLiteral("body"));

QString keyOf(const QString& collection, const QString& id) { return collection + QLatin1Char('/') + id; }

Value encode(const SyncOutbox::Entry& e) {
  const bool isDelete = e.op == SyncOutbox::Op::Delete;
  return Value::map({
      {kCollectionKey, Value::text(e.collection)},
      {kIdKey, Value::text(e.id)},
      {kOwnerKey, Value::text(e.owner)},
      {kOpKey, Value::text(isDelete ? QStringLiteral("delete") : QStringLiteral("upsert"))},
      {kBodyKey, Value::text(isDelete ? QString() : QString::fromStdString(e.body.dump()))},
  });
}

QString textAt(const store::ValueMap& map, const Value& key) {
  for (const auto& [k, v] : map)
    if (k == key) return v.asText().value_or(QString());
  return {};
}

std::optional<SyncOutbox::Entry> decode(const Value& value) {
  const store::ValueMap* map = value.asMap();
  if (!map) return std::nullopt;
  SyncOutbox::Entry e;
  e.collection = textAt(*map, kCollectionKey);
  e.id = textAt(*map, kIdKey);
  if (e.collection.isEmpty() || e.id.isEmpty()) return std::nullopt;
  e.owner = textAt(*map, kOwnerKey);
  e.op = textAt(*map, kOpKey) == QStringLiteral("delete") ? SyncOutbox::Op::Delete : SyncOutbox::Op::Upsert;
  if (e.op == SyncOutbox::Op::Upsert) {
    e.body = Json::parse(textAt(*map, kBodyKey).toStdString(), nullptr, false);
    if (e.body.is_discarded() || !e.body.is_object()) e.body = Json::object();
  }
  return e;
}

bool signedInAs(const PocketBase& pb, const QString& owner) {
  return !owner.isEmpty() && pb.authStore().isValid() && pb.authStore().userId() == owner;
}

bool stillPending(store::BoxStore& store, const SyncOutbox::Entry& e) {
  return SyncOutbox(store).pending(e.collection, e.id) == e;
}

// One attempt of a push. Before each request that writes, the record's entry is read again: when a newer
// write replaced it, the attempt stops (`stopped`) and leaves the record to that write's push.
Task<> upsertOnce(std::shared_ptr<PocketBase> pb, SyncOutbox::Entry e, bool isNew, store::BoxStore* store,
                  std::shared_ptr<bool> stopped) {
  std::function<bool()> current = [store, e, stopped]() {
    if (!stillPending(*store, e)) *stopped = true;
    return !*stopped;
  };
  if (!current()) co_return;
  const RecordService records = pb->collection(e.collection);
  const Json created = ownedRecordBody(e.id, e.owner, e.body);
  const Json changed = ownedRecordBody(QString(), e.owner, e.body);
  if (isNew) {
    std::exception_ptr refused;
    try {
      co_await records.create(created);
      co_return;
    } catch (const ClientResponseError& error) {
      if (error.status() != 400) throw;
      refused = std::current_exception();
    }
    // A create whose answer was lost may have landed already: then the record is there to update.
    if (!current()) co_return;
    bool gone = false;
    try {
      co_await records.update(e.id, changed);
    } catch (const ClientResponseError& error) {
      if (error.status() != 404) throw;
      gone = true;
    }
    if (gone) std::rethrow_exception(refused);
    co_return;
  }
  co_await pbUpdateOrCreate(pb, e.collection, e.id, changed, created, current);
}

Task<> deleteOnce(std::shared_ptr<PocketBase> pb, SyncOutbox::Entry e, store::BoxStore* store,
                  std::shared_ptr<bool> stopped) {
  if (!stillPending(*store, e)) {
    *stopped = true;
    co_return;
  }
  try {
    co_await pb->collection(e.collection).remove(e.id);
  } catch (const ClientResponseError& error) {
    if (error.status() != 404) throw;  // already gone: what the delete wanted
  }
}

// True when the server accepted the entry; false when it failed or a newer write replaced it.
Task<bool> writeWithRetry(std::shared_ptr<PocketBase> pb, SyncOutbox::Entry e, bool isNew, QString label,
                          store::BoxStore* store) {
  // Checked when the gate lets the write through: the user may have changed while it waited.
  if (!signedInAs(*pb, e.owner)) co_return false;
  auto stopped = std::make_shared<bool>(false);
  std::function<Task<>()> action;
  if (e.op == SyncOutbox::Op::Delete) {
    action = [pb, e, store, stopped]() { return deleteOnce(pb, e, store, stopped); };
    label = e.collection + QStringLiteral(" delete");
  } else {
    action = [pb, e, isNew, store, stopped]() { return upsertOnce(pb, e, isNew, store, stopped); };
  }
  const bool done = co_await _withRetry(std::move(action), std::move(label));
  co_return done && !*stopped;
}

Task<bool> writeInLane(std::shared_ptr<PocketBase> pb, SyncOutbox::Entry e, bool isNew, QString label,
                       store::BoxStore* store) {
  std::shared_ptr<Semaphore> lane = syncRecordLane(e.collection, e.id);
  std::function<Task<bool>()> write = [pb, e, isNew, label, store]() {
    return writeWithRetry(pb, e, isNew, label, store);
  };
  co_return co_await lane->run(std::move(write));
}

Task<> pushEntry(std::shared_ptr<PocketBase> pb, SyncOutbox::Entry e, bool isNew, QString label,
                 store::BoxStore* store) {
  std::function<Task<bool>()> write = [pb, e, isNew, label, store]() {
    return writeInLane(pb, e, isNew, label, store);
  };
  const bool accepted = co_await pbSyncGate().run(std::move(write));
  if (accepted) SyncOutbox(*store).clearIfUnchanged(e);
}

void startPush(const std::shared_ptr<PocketBase>& pb, SyncOutbox::Entry e, bool isNew, QString label,
               store::BoxStore& store) {
  SyncOutbox(store).mark(e);
  if (!pb || !signedInAs(*pb, e.owner)) return;
  startDetached(pushEntry(pb, std::move(e), isNew, std::move(label), &store));
}

QString ownerOf(const std::shared_ptr<PocketBase>& pb) {
  return pb && pb->authStore().isValid() ? pb->authStore().userId() : QString();
}

}  // namespace

std::shared_ptr<Semaphore> syncRecordLane(const QString& collection, const QString& id) {
  static std::map<QString, std::weak_ptr<Semaphore>> lanes;
  const QString key = keyOf(collection, id);
  if (auto lane = lanes[key].lock()) return lane;
  // Lanes no push holds any more go now and then, so the map stays as small as the pushes under way.
  if (lanes.size() > 256) std::erase_if(lanes, [](const auto& lane) { return lane.second.expired(); });
  auto lane = std::make_shared<Semaphore>(1);
  lanes[key] = lane;
  return lane;
}

SyncOutbox::SyncOutbox(store::BoxStore& store) : _store(&store) {}

std::shared_ptr<store::Box<Value>> SyncOutbox::box() const {
  const QString name = QString::fromLatin1(boxName);
  if (auto open = _store->openedBox<Value>(name)) return open;
  try {
    return _store->openUntypedBox(name);
  } catch (const store::BoxDecodeError& error) {
    logLine(store::storeLogTag() + QStringLiteral(" box \"") + name + QStringLiteral("\" failed to open (") +
            error.message() + QStringLiteral(") \u2014 resetting"));
  }
  _store->moveBoxAside(name);
  return _store->openUntypedBox(name);
}

void SyncOutbox::mark(const Entry& entry) { box()->put(keyOf(entry.collection, entry.id), encode(entry)); }

void SyncOutbox::clearIfUnchanged(const Entry& pushed) {
  const auto current = pending(pushed.collection, pushed.id);
  if (!current || current->op != pushed.op || current->body != pushed.body) return;
  box()->remove(keyOf(pushed.collection, pushed.id));
}

std::optional<SyncOutbox::Entry> SyncOutbox::pending(const QString& collection, const QString& id) const {
  const auto value = box()->get(keyOf(collection, id));
  return value ? decode(*value) : std::nullopt;
}

std::vector<SyncOutbox::Entry> SyncOutbox::forCollection(const QString& collection) const {
  std::vector<Entry> out;
  const QString prefix = collection + QLatin1Char('/');
  box()->forEach([&](const store::BoxKey& key, const Value& value) {
    if (!key.toString().startsWith(prefix)) return;
    if (auto entry = decode(value); entry && entry->collection == collection)
      out.push_back(std::move(*entry));
  });
  return out;
}

void SyncOutbox::adoptUnowned(const QString& owner) {
  if (owner.isEmpty()) return;
  std::vector<std::pair<store::BoxKey, Value>> adopted;
  box()->forEach([&](const store::BoxKey& key, const Value& value) {
    auto entry = decode(value);
    if (!entry || !entry->owner.isEmpty()) return;
    entry->owner = owner;
    adopted.emplace_back(key, encode(*entry));
  });
  box()->putAll(adopted);
}

bool SyncOutbox::keepsOverServer(const QString& collection, const QString& id, const QString& userId,
                                 const Json* serverRecord) {
  const auto entry = pending(collection, id);
  if (!entry || (!entry->owner.isEmpty() && entry->owner != userId)) return false;
  bool held = false;
  if (entry->op == Op::Delete) {
    held = serverRecord == nullptr;
  } else if (serverRecord && serverRecord->is_object()) {
    held = true;
    for (auto it = entry->body.begin(); held && it != entry->body.end(); ++it)
      held = serverRecord->contains(it.key()) && serverRecord->at(it.key()) == it.value();
  }
  if (!held) return true;
  box()->remove(keyOf(collection, id));
  return false;
}

void pushUpsert(const std::shared_ptr<PocketBase>& pb, QString collection, QString id, Json body, bool isNew,
                QString label, store::BoxStore& store) {
  SyncOutbox::Entry e{std::move(collection), std::move(id), ownerOf(pb), SyncOutbox::Op::Upsert,
                      std::move(body)};
  if (!e.body.is_object()) e.body = Json::object();
  startPush(pb, std::move(e), isNew, std::move(label), store);
}

void pushDelete(const std::shared_ptr<PocketBase>& pb, QString collection, QString id,
                store::BoxStore& store) {
  SyncOutbox::Entry e{std::move(collection), std::move(id), ownerOf(pb), SyncOutbox::Op::Delete, Json()};
  startPush(pb, std::move(e), false, QString(), store);
}

Task<> pushPending(std::shared_ptr<PocketBase> pb, QString collection, store::BoxStore& store) {
  const QString owner = ownerOf(pb);
  if (owner.isEmpty()) co_return;
  SyncOutbox outbox(store);
  outbox.adoptUnowned(owner);
  std::vector<Task<>> pushes;
  for (SyncOutbox::Entry& e : outbox.forCollection(collection))
    if (e.owner == owner) pushes.push_back(pushEntry(pb, std::move(e), false, collection, &store));
  // The pushes run side by side through the gate; each one ends without failing.
  for (Task<>& push : pushes) co_await std::move(push);
}

}  // namespace pm
