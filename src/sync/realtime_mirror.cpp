#include "sync/realtime_mirror.h"

#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"

#include <QVariantMap>

namespace pm::realtime_mirror {

QString userFilter(const PocketBase& pb, const QString& userId) {
  QVariantMap params;
  params.insert(QStringLiteral("user"), userId);
  return pb.filter(QStringLiteral("user = {:user}"), params);
}

bool isUsersRecord(const Json& record, const QString& userId) {
  return !userId.isEmpty() && record.is_object() &&
         json_read::looseText(json_read::field(record, "user")) == userId;
}

QString recordId(const Json& record) { return json_read::looseText(json_read::field(record, "id")); }

Task<UnsubscribeFunc> subscribeUser(std::shared_ptr<PocketBase> pb, QString collection, QString userId,
                                    RealtimeCallback onEvent) {
  SubscribeOptions options;
  options.filter = userFilter(*pb, userId);
  co_return co_await pb->collection(collection).subscribe(QStringLiteral("*"), std::move(onEvent), options);
}

Task<> end(UnsubscribeFunc unsubscribe) {
  if (!unsubscribe) co_return;
  try {
    co_await unsubscribe();
  } catch (...) {
    // Ending a subscription never fails its caller; the server drops it with the connection anyway.
  }
}

Task<Started> subscribeUnlessStopped(std::shared_ptr<PocketBase> pb, QString collection, QString userId,
                                     RealtimeCallback onEvent, std::function<bool()> stillWanted) {
  Started out;
  try {
    out.handle = co_await subscribeUser(pb, collection, userId, std::move(onEvent));
  } catch (...) {
    out.failure = describeException(std::current_exception());
  }
  if (!stillWanted()) {
    // Stopped while subscribing: what was just made is not kept.
    co_await end(std::move(out.handle));
    out.handle = nullptr;
    out.stopped = true;
    out.failure = QString();
  }
  co_return out;
}

}  // namespace pm::realtime_mirror
