#include "core/store/store_migration.h"

#include "core/store/settings_keys.h"

namespace pm::store {

Task<> migrateStore(BoxStore& store, std::vector<MigrationStep> steps) {
  auto settings = settingsBox(store);
  const qint64 version = settingsInt(*settings, settings_keys::schemaVersion, 0);
  for (const MigrationStep& step : steps) {
    if (version < step.version && step.run) co_await step.run(store);
  }
  settings->put(settings_keys::schemaVersion, Value::integer(currentSchemaVersion));
}

}  // namespace pm::store
