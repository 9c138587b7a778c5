#include "app/app_migrations.h"

#include "core/store/store_log.h"
#include "core/utils/log.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/session.h"

namespace pm {

namespace {
template <typename Record>
bool isNullIsland(const Record& r) {
  return r.lat && r.lon && *r.lat == 0 && *r.lon == 0;
}

// Clears the (0, 0) coordinates of every record of a box, in key order; returns how many.
template <typename Record>
int clearNullIsland(store::Box<Record>& box) {
  int count = 0;
  for (const store::BoxKey& key : box.keys()) {
    auto record = box.get(key);
    if (!record || !isNullIsland(*record)) continue;
    record->lat.reset();
    record->lon.reset();
    box.put(key, *record);
    ++count;
  }
  return count;
}
}  // namespace

Task<> _clearNullIslandCoords(store::BoxStore& store) {
  int count = clearNullIsland(*store.openBox<Session>(QStringLiteral("sessions")));
  count += clearNullIsland(*store.openBox<SleepRecord>(QStringLiteral("sleep_records")));
  logLine(store::storeLogTag() + QStringLiteral(" migration v2: cleared (0,0) coords on ") + QString::number(count) +
          QStringLiteral(" records"));
  co_return;
}

std::vector<store::MigrationStep> appMigrationSteps() {
  return {{2, [](store::BoxStore& store) { return _clearNullIslandCoords(store); }}};
}

Task<> migrateAppStore(store::BoxStore& store) { co_await store::migrateStore(store, appMigrationSteps()); }

}  // namespace pm
