#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/services/semaphore.h"
#include "core/store/box.h"
#include "core/store/box_store.h"
#include "features/screen_time/domain/sleep_inference.h"
#include "features/screen_time/domain/sleep_record.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pm {

class LocationService;
class PocketBase;

struct SaveSleepOptions {
  std::optional<QDateTime> forDate;  // the night is filed under this instant's date, else its wake's
  QString source = QStringLiteral("manual");
};

// Where the busy spans of a day come from (the tracker's activity file through the host).
using ActivityReader = std::function<Task<QList<BusySpan>>(QString dateKey)>;

// Reads last night from the gaps in screen activity of yesterday and today.
class SleepFromScreenTracker {
 public:
  explicit SleepFromScreenTracker(ActivityReader activity, SleepFromScreenConfig config = {});
  Task<std::optional<SleepWindow>> getLastNightSleep(int bedtimeHour, int wakeHour) const;
  // The busy spans of the day before the date, then of the date.
  Task<QList<BusySpan>> _collectActivity(QDate day) const;

 private:
  ActivityReader _activity;
  SleepFromScreenConfig _config;
};

// The activity reader over the host's usage-tracker channel.
ActivityReader channelActivityReader();

// The nights of sleep: the box `sleep_records` and every write to the backend collection of that name.
// Saves run one at a time, so a date never ends up with two records.
class SleepHistoryRepository : public std::enable_shared_from_this<SleepHistoryRepository> {
 public:
  static constexpr char boxName[] = "sleep_records";

  static Task<> init(store::BoxStore& store = store::appStore());

  // Over the box opened by init(), with no backend and no position capture.
  explicit SleepHistoryRepository(store::BoxStore& store = store::appStore());
  // `pb` may be null (nights stay local); `location` gives the capture service of a manual save. With
  // `outboxStore`, the delete of a replaced night waits in that store's sync outbox until the server takes it.
  SleepHistoryRepository(std::shared_ptr<PocketBase> pb, std::shared_ptr<store::Box<SleepRecord>> box,
                         std::function<std::shared_ptr<LocationService>()> location, ActivityReader activity,
                         store::BoxStore* outboxStore = nullptr);
  static std::shared_ptr<SleepHistoryRepository> fromStore(std::shared_ptr<PocketBase> pb,
                                                           std::function<std::shared_ptr<LocationService>()> location,
                                                           store::BoxStore& store = store::appStore());

  // Every night, newest date first.
  std::vector<SleepRecord> getAll() const;
  // Every night in store order.
  QList<SleepRecord> getAllInStoreOrder() const;
  // The night shown for one date among several filed under it: a manual night over an automatic
  // one, else the last in store order. None for an empty list.
  static std::optional<SleepRecord> pickNight(const QList<SleepRecord>& nightsOfOneDate);
  // The night filed under today's date key, the first in store order.
  std::optional<SleepRecord> getToday() const;
  // Today's night, else yesterday's.
  std::optional<SleepRecord> getLastNight() const;
  // Seven entries, six days ago first and today last; of several nights of one date the last stored.
  QList<std::optional<SleepRecord>> getLast7Days() const;

  // Stores a new night in place of the date's old one and starts its upload.
  Task<SleepRecord> saveRecord(QDateTime bedtime, QDateTime wakeTime, SaveSleepOptions options = {});
  // Keeps today's automatic night current; answers today's night afterwards, or none.
  Task<std::optional<SleepRecord>> autoDetectLastNight(int bedtimeHour, bool healthForSleep, bool sleepFromScreen,
                                                       int wakeHour);
  // Empties the local box; the backend keeps its records.
  Task<> clearAll();
  // Starts the upload of every night not yet on the backend (signed in only).
  void syncPending();

 private:
  QString signedInUserId() const;
  std::optional<SleepRecord> firstOfDate(const QString& key) const;
  Task<SleepRecord> _save(QDateTime bedtime, QDateTime wakeTime, SaveSleepOptions options);
  void startUpload(const QString& id);
  static Task<> _syncToServer(std::shared_ptr<SleepHistoryRepository> self, QString id);
  void _saveIfInBox(const QString& id);
  void deleteOnServer(const QString& id);

  std::shared_ptr<PocketBase> _pb;
  std::shared_ptr<store::Box<SleepRecord>> _box;
  std::function<std::shared_ptr<LocationService>()> _location;
  SleepFromScreenTracker _tracker;
  store::BoxStore* _outboxStore;
  std::shared_ptr<Semaphore> _saves = std::make_shared<Semaphore>(1);
};

extern const Provider<std::shared_ptr<SleepHistoryRepository>> sleepHistoryRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<SleepHistoryRepository>);

}  // namespace pm
