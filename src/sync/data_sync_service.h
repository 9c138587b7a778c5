#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/realtime_service.h"
#include "core/store/box_store.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace pm {

class PocketBase;

// Mirrors the signed-in user's records of seven collections into the boxes of the same names, and the
// user's `user_settings` record into the box `category_settings` (key "settings"), while the app runs.
// Writes go the other way through the repositories, not here. Events of records that are not the
// user's are ignored, whatever the server sends.
class DataSyncService : public std::enable_shared_from_this<DataSyncService> {
 public:
  // Called after each local change that an event caused, and only then.
  using ChangeCallback = std::function<void()>;

  static constexpr char kSettingsCollection[] = "user_settings";
  static constexpr char kSettingsBox[] = "category_settings";
  static constexpr char kSettingsKey[] = "settings";

  // The mirrored collections in the order they are subscribed, the settings last.
  static const QStringList& collections();

  // The boxes are opened at start-up; an event opens one when it is not.
  static std::shared_ptr<DataSyncService> create(std::shared_ptr<PocketBase> pb, ChangeCallback onChange,
                                                 store::BoxStore& store = store::appStore());
  ~DataSyncService();
  DataSyncService(const DataSyncService&) = delete;
  DataSyncService& operator=(const DataSyncService&) = delete;

  // Subscribes to every collection at once and waits for all; never fails. Each failure is logged;
  // the service is started when at least one subscription holds. Without a signed-in user it does
  // nothing; on a started service it only tries again the subscriptions that failed.
  Task<> start();
  // Ends this service's own subscriptions (other subscribers of the collections keep theirs), all at
  // once; never fails.
  Task<> stop();

  bool isStarted() const { return _started; }
  // Started with every subscription holding.
  bool isFullyStarted() const {
    return _started && _subscriptions.size() == static_cast<size_t>(collections().size());
  }
  // The collections whose subscription holds, in name order.
  QStringList subscribed() const;

 private:
  DataSyncService(std::shared_ptr<PocketBase> pb, ChangeCallback onChange, store::BoxStore& store);

  // True when it holds afterwards.
  Task<bool> subscribe(QString collection, QString userId, quint64 generation);
  void onEvent(const QString& collection, const RealtimeEvent& event);
  // True when the box changed.
  bool apply(const QString& collection, const RealtimeEvent& event);
  bool applySettings(const RealtimeEvent& event);

  std::shared_ptr<PocketBase> _pb;
  ChangeCallback _onChange;
  store::BoxStore* _store;
  bool _started = false;
  bool _starting = false;
  // Bumped by stop: a subscription that completes after a stop is ended at once.
  quint64 _generation = 0;
  // The user whose records the running subscriptions mirror.
  QString _userId;
  // One handle per collection: ending one never ends another subscriber's.
  std::map<QString, UnsubscribeFunc> _subscriptions;
};

}  // namespace pm
