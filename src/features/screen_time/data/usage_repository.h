#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/sync_outbox.h"
#include "core/store/box_store.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "platform/usage_tracker_channel.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pm {

class CategorySettingsRepository;
class LocationService;
class PocketBase;

// Sums a day's segments per application key inside the logical day [day at the cut-off hour, the next
// calendar day at the cut-off hour): 23 or 25 hours on the days the clock changes. Keys keep the order of
// their first appearance.
QList<AppUsageEntry> sliceSegmentsToLogicalDay(const QList<UsageSegment>& segments, const QDateTime& day,
                                               int cutoffHour);

// The user's per-application usage: built from the tracker's segments per logical day, kept in the box
// `app_usage`, mirrored to the backend, and the counted daily total sent to `screen_time_daily`.
//
// Records carry the user and this device in their id, so that two users of one day and key, or two
// devices of one user, never write the same record; the views add every device up. Usage is stored only
// while a user is signed in (the tracker's files keep it meanwhile). A past day is recomputed until a
// computation made after its end found usage; such final days are remembered per user.
class UsageRepository : public std::enable_shared_from_this<UsageRepository> {
 public:
  static constexpr char boxName[] = "app_usage";
  static constexpr char finalBoxName[] = "app_usage_final";
  static constexpr char source[] = "mac";
  // How long after a logical day ends its files are taken as complete (the tracker writes every 30 s).
  static constexpr qint64 kSettleSecs = 30;

  UsageRepository(std::shared_ptr<PocketBase> pb, std::shared_ptr<CategorySettingsRepository> settings,
                  std::shared_ptr<LocationService> location, store::BoxStore& store = store::appStore());
  ~UsageRepository();
  UsageRepository(const UsageRepository&) = delete;
  UsageRepository& operator=(const UsageRepository&) = delete;

  // Opens the boxes `app_usage` and `app_usage_final` at start-up (reset when unreadable).
  static Task<> init(store::BoxStore& store = store::appStore());

  // Stored usage of every device, per application key, largest first.
  QList<AppUsageEntry> mergedToday() const;
  QList<AppUsageEntry> mergedForDate(const QString& dayKey) const;
  // Every asked day is present, empty when it has no records.
  QMap<QString, QList<AppUsageEntry>> mergedByDate(const QStringList& dayKeys) const;
  QList<AppUsageEntry> mergedAcross(const QStringList& dayKeys) const;

  // Recomputes today's logical day from the tracker and stores the changed records; true when some
  // record was written.
  Task<bool> upsertToday();
  // Recomputes the n - 1 days before today that are not final yet and stores what changed.
  Task<> backfillHistory(int days);
  // Sends the counted screen-time total of today's calendar date, once per change; returns at once.
  void pushCountedTotal(qint64 total);

  // The id of the record of one day and key written by this device for the user.
  QString recordIdFor(const QString& dayKey, const QString& bundleId, const QString& userId) const;
  // This device's id: made once and kept in the `settings` box.
  static QString deviceId(store::BoxStore& store = store::appStore());
  bool isFinal(const QString& dayKey, const QString& userId) const;

  int _cutoffHour() const;
  Task<QList<AppUsageEntry>> _logicalDayUsage(QDateTime day);
  Task<bool> _upsert(QString dayKey, QList<AppUsageEntry> entries);

  // The upsert of one backend record (body with the user) through the write gate: an update, a create
  // under the same id when the record is gone, and when that create is refused (400) another update of
  // the found record: the one the lookup filter finds, or without a filter the same id. True when the
  // server took it. Never fails (errors are logged); not retried here: the record stays marked in the
  // sync outbox until a later write or the full sync's push gets it through. It runs in the record's lane
  // (syncRecordLane); `current`, when given, is asked before each write, and false stops it unwritten.
  static Task<bool> _upsertServer(std::shared_ptr<PocketBase> pb, QString collection, QString id, Json body,
                                  std::optional<QString> lookupFilter, std::function<bool()> current = {});

 private:
  std::shared_ptr<store::Box<AppUsageRecord>> box() const;
  std::shared_ptr<store::Box<store::Value>> finalBox() const;
  QString signedInUser() const;
  void markFinal(const QString& dayKey, const QString& userId);
  void syncRecord(const QString& id, const AppUsageRecord& record, const QString& userId);
  Task<> pushMarked(SyncOutbox::Entry entry, std::optional<QString> lookupFilter);
  Task<> pushCountedTotalWithLocation(QString id, QString userId, QString dayKey, qint64 total);
  // The box's records of one date in key order, and per record date, kept in step with the box
  // through its listener.
  using DayRecords = std::vector<std::pair<QString, AppUsageRecord>>;
  const std::map<QString, DayRecords>& dateIndex() const;

  struct Place {
    std::optional<double> lat;
    QString locationId;
    std::optional<double> lon;
  };

  std::shared_ptr<PocketBase> _pb;
  std::shared_ptr<CategorySettingsRepository> _settings;
  std::shared_ptr<LocationService> _location;
  store::BoxStore* _store;
  // "<user>|<day key>" -> the last counted total sent.
  std::map<QString, qint64> _pushedTotals;
  std::map<QString, Place> _dayPlaces;
  mutable QString _deviceId;

  struct Index;
  mutable std::unique_ptr<Index> _index;
};

extern const Provider<std::shared_ptr<UsageRepository>> usageRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<UsageRepository>);

}  // namespace pm
