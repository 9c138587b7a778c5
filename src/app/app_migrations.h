#pragma once

#include "core/async/task.h"
#include "core/store/box_store.h"
#include "core/store/store_migration.h"

#include <vector>

namespace pm {

// The store's steps, in order: version 2 clears the (0, 0) coordinates.
std::vector<store::MigrationStep> appMigrationSteps();

// The start-up's migration: the generic runner with the app's steps.
Task<> migrateAppStore(store::BoxStore& store = store::appStore());

// Clears latitude and longitude stored as exactly (0, 0) in `sessions` and `sleep_records`.
Task<> _clearNullIslandCoords(store::BoxStore& store = store::appStore());

}  // namespace pm
