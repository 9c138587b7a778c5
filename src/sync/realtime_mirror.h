#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/realtime_service.h"

#include <QString>

#include <functional>
#include <memory>

namespace pm {

class PocketBase;

// What the realtime mirrors share.
namespace realtime_mirror {

// The user filter: the record field "user" equals the user's id, bound as a parameter.
QString userFilter(const PocketBase& pb, const QString& userId);
// True for an object record whose "user" is this (non-empty) user.
bool isUsersRecord(const Json& record, const QString& userId);
// The record's "id" as text; empty when it has none.
QString recordId(const Json& record);
// Subscribes to every change of the user's records in one collection; fails as the subscription does.
Task<UnsubscribeFunc> subscribeUser(std::shared_ptr<PocketBase> pb, QString collection, QString userId,
                                    RealtimeCallback onEvent);
// Ends one subscription; every failure is ignored.
Task<> end(UnsubscribeFunc unsubscribe);

// How the start of a service's subscription ended.
struct Started {
  UnsubscribeFunc handle;  // set when it holds
  bool stopped = false;    // the service was stopped meanwhile: what was made is ended already
  QString failure;         // why it failed, for the service's own log line; null otherwise
};
// The start the realtime services share: subscribes to the user's records of one collection, then asks
// `stillWanted` (false once the service was stopped meanwhile) and ends the new subscription when it is
// not. Never fails.
Task<Started> subscribeUnlessStopped(std::shared_ptr<PocketBase> pb, QString collection, QString userId,
                                     RealtimeCallback onEvent, std::function<bool()> stillWanted);

}  // namespace realtime_mirror
}  // namespace pm
