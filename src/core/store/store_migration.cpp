#include "core/store/store_migration.h"

#include "core/store/settings_keys.h"
#include "core/store/store_log.h"
#include "core/utils/log.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/session.h"

namespace pm::store {

namespace {
template <typename Record>
bool isNullIsland(const Record& r) {
  return r.lat && r.lon && *r.lat == 0 && *r.lon == 0;
}

// Clears the (0, 0) coordinates of every record of a box, in key order; returns how many.
template <typename Record>
int clearNullIsland(Box<Record>& box) {
  int count = 0;
  for (const BoxKey& key : box.keys()) {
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

Task<> _clearNullIslandCoords(BoxStore& store) {
  int count = clearNullIsland(*store.openBox<Session>(QStringLiteral("sessions")));
  count += clearNullIsland(*store.openBox<SleepRecord>(QStringLiteral("sleep_records")));
  logLine(storeLogTag() + QStringLiteral(" migration v2: cleared (0,0) coords on ") + QString::number(count) +
          QStringLiteral(" records"));
  co_return;
}

Task<> migrateStore(BoxStore& store) {
  auto settings = settingsBox(store);
  const qint64 version = settingsInt(*settings, settings_keys::schemaVersion, 0);
  if (version < currentSchemaVersion) co_await _clearNullIslandCoords(store);
  settings->put(settings_keys::schemaVersion, Value::integer(currentSchemaVersion));
}

}  // namespace pm::store
