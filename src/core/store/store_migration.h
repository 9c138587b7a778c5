#pragma once

#include "core/async/task.h"
#include "core/store/box_store.h"

#include <functional>
#include <vector>

namespace pm::store {

// One step of the store's schema: brings a store below `version` up to it. The steps know the
// records; they come from the composition root, so the store itself knows none.
struct MigrationStep {
  int version = 0;
  std::function<Task<>(BoxStore&)> run;
};

// Runs once per start-up after the main boxes are open: each step whose version is above the
// settings box's schema_version, in the given order; then schema_version is set to
// currentSchemaVersion (also when it was higher).
Task<> migrateStore(BoxStore& store, std::vector<MigrationStep> steps);

}  // namespace pm::store
