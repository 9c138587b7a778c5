#pragma once

#include "core/async/task.h"
#include "core/store/box_store.h"

namespace pm::store {

// Runs once per start-up after the main boxes are open: the version-2 clean-up while the
// settings box's schema_version is below 2, then schema_version is set to 2.
Task<> migrateStore(BoxStore& store = appStore());

// Clears latitude and longitude stored as exactly (0, 0) in `sessions` and `sleep_records`.
Task<> _clearNullIslandCoords(BoxStore& store = appStore());

}  // namespace pm::store
