#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/semaphore.h"

#include <QString>

#include <functional>
#include <memory>

namespace pm {

class PocketBase;

// The one gate of the app's backend writes: at most six at once, the rest in arrival order.
Semaphore& pbSyncGate();

// A user's record as the backend takes it: the id when given (a create), the user, then the record's
// fields in their order. Built in a plain function: GCC 12 miscompiles braced JSON literals in coroutines.
Json ownedRecordBody(const QString& id, const QString& userId, const Json& body);

// Runs the action up to three times, waiting 1 s and then 3 s on the app clock. Client errors
// (400-499) are logged as rejected and not retried; the last failure is logged as failed.
// True when an attempt succeeded; never fails.
Task<bool> _withRetry(std::function<Task<>()> action, QString label);

// Updates record `id` with `changed`; when the server has no such record (404), creates it from `created`
// instead. `proceed`, when given, is asked before the create: false stops there without writing. True
// when a write was accepted, false when it stopped; fails as the update or the create fails.
Task<bool> pbUpdateOrCreate(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json changed,
                            Json created, std::function<bool()> proceed = {});

// Writes one record of the signed-in user through the gate: a create when isNew, otherwise an update
// that becomes a create when the record is gone (404). Does nothing while signed out; never fails.
// The write holds the client until it ends, so callers may start it without awaiting it.
Task<> pbUpsertRecord(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json body, bool isNew,
                      QString label);

// Deletes one record through the gate while the authentication is valid; never fails. Holds the client
// like pbUpsertRecord.
Task<> pbDeleteRecord(std::shared_ptr<PocketBase> pb, QString collection, QString id);

// After a create was refused (most often because the id exists): true when the server shows the record
// with this id as the user's own. Never fails; a failed read is false.
Task<bool> pbIsOwnRecord(std::shared_ptr<PocketBase> pb, QString collection, QString id, QString userId);

}  // namespace pm
