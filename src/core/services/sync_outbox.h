#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/semaphore.h"
#include "core/store/box_store.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pm {

class PocketBase;

// Records written on this device that the server has not accepted yet, so that nothing is lost when a
// push fails (offline, server error) and the full sync later replaces a box with the server's list.
//
// The outbox is the untyped box `sync_outbox`, one entry per record keyed "<collection>/<id>", holding
// the owner's user id (empty when written while signed out), the operation and the body last pushed.
// A later write of the same record replaces its entry. An entry is cleared only when the server
// accepted that same operation and body, or is seen holding that body (an echo, a pull), so a write that
// lands while an earlier push is in flight stays pending. While an entry is pending, what the server
// sends of the record (a realtime echo, a pull) does not overwrite it.
//
// Repositories push through pushUpsert / pushDelete below, which mark the record before the write and
// clear the mark when it succeeded. At most one push of a record runs at a time (its lane, below), and a
// push reads the record's entry again before each request that writes: when a newer write replaced it,
// the push stops and that write's own push, waiting behind it, sends the newer entry. So an older push's
// retry never lands after a newer write of the same record. Only the settings record, with its own
// one-per-user upload, marks and clears itself; that upload sends the entry's body. The full sync reads
// the marks (pending, forCollection) to keep pending records out of its replacement and calls pushPending.
// Pushes run only while the owner is signed in.
class SyncOutbox {
 public:
  static constexpr char boxName[] = "sync_outbox";

  enum class Op { Upsert, Delete };

  struct Entry {
    QString collection;
    QString id;
    QString owner;
    Op op = Op::Upsert;
    Json body;  // the backend body without id and user; null for a delete

    bool operator==(const Entry&) const = default;
  };

  // Opens the box on first use (an unreadable box is moved aside and started empty).
  explicit SyncOutbox(store::BoxStore& store = store::appStore());

  void mark(const Entry& entry);
  // Clears the record's mark when it is still `pushed` (same operation and body).
  void clearIfUnchanged(const Entry& pushed);
  std::optional<Entry> pending(const QString& collection, const QString& id) const;
  // Every mark of the collection, in key order.
  std::vector<Entry> forCollection(const QString& collection) const;
  // Gives the marks written while signed out to the user now signed in on this device.
  void adoptUnowned(const QString& owner);
  // What the server sent of a record (a realtime event, a pull: `serverRecord`, null for a deletion), held
  // against the record's mark of `userId` (or unowned). True when the mark is another write still pending:
  // the server's copy must not overwrite it. A mark the server already holds (the same fields, or a
  // deletion for a pending delete) is cleared, and false is answered, as with no mark.
  bool keepsOverServer(const QString& collection, const QString& id, const QString& userId,
                       const Json* serverRecord);

 private:
  std::shared_ptr<store::Box<store::Value>> box() const;
  store::BoxStore* _store;
};

// The lane of one record (collection and id): whatever writes the record to the server holds it, inside
// pbSyncGate, from its first attempt to its last, so that the writes of one record run one at a time in
// the order they started. Writes outside the outbox (a session's or a night's first upload) take it too.
std::shared_ptr<Semaphore> syncRecordLane(const QString& collection, const QString& id);

// Marks the record pending, then starts its upsert through pbSyncGate without waiting (retried like
// pbUpsertRecord); the mark is cleared when the server accepted it. Nothing is sent while signed out or
// while another user is signed in; the mark stays for pushPending. Never fails.
void pushUpsert(const std::shared_ptr<PocketBase>& pb, QString collection, QString id, Json body, bool isNew,
                QString label, store::BoxStore& store = store::appStore());
// The same for a delete; a record the server no longer has counts as deleted.
void pushDelete(const std::shared_ptr<PocketBase>& pb, QString collection, QString id,
                store::BoxStore& store = store::appStore());

// Pushes again every mark of the collection that belongs to the signed-in user (after adopting unowned
// ones), awaiting all of them; records whose push fails stay marked. Never fails.
Task<> pushPending(std::shared_ptr<PocketBase> pb, QString collection,
                   store::BoxStore& store = store::appStore());

}  // namespace pm
