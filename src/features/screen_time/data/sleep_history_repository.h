#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/screen_time/domain/sleep_record.h"

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

namespace pm {

// The store of nights of sleep. Its start-up step opens the box `sleep_records`.
class SleepHistoryRepository {
 public:
  static constexpr char boxName[] = "sleep_records";
  explicit SleepHistoryRepository(store::BoxStore& store = store::appStore());
  static Task<> init(store::BoxStore& store = store::appStore());

  // Every night, newest date key first (text order of the keys); equal keys keep store order.
  QList<SleepRecord> getAll() const;
  // The night filed under today's calendar date key, or none.
  std::optional<SleepRecord> getToday() const;
  // Every night in store order.
  QList<SleepRecord> getAllInStoreOrder() const;

  // The night shown for one date among several filed under it: a manual night over an automatic
  // one, else the last in store order. None for an empty list.
  static std::optional<SleepRecord> pickNight(const QList<SleepRecord>& nightsOfOneDate);

 private:
  store::BoxStore* _store;
};

extern const Provider<std::shared_ptr<SleepHistoryRepository>> sleepHistoryRepositoryProvider;

}  // namespace pm
