#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box.h"
#include "core/store/box_store.h"
#include "features/timer/domain/saved_location.h"

#include <memory>
#include <optional>
#include <vector>

namespace pm {

class PocketBase;

// The store of study places over the local box `saved_locations`, mirrored to the backend collection
// of the same name through the shared upsert and delete.
class SavedLocationRepository {
 public:
  static constexpr char boxName[] = "saved_locations";

  // Start-up: opens the box; its records are read on a worker thread (BoxStore::openBoxBehind).
  static Task<> init(store::BoxStore& store = store::appStore());

  // `pb` may be null (no backend: places stay local). `outboxStore` keeps the pending pushes.
  SavedLocationRepository(std::shared_ptr<PocketBase> pb, std::shared_ptr<store::Box<SavedLocation>> box,
                          store::BoxStore& outboxStore = store::appStore());
  // Over the box opened by init().
  static std::shared_ptr<SavedLocationRepository> fromStore(std::shared_ptr<PocketBase> pb,
                                                            store::BoxStore& store = store::appStore());

  // Every place, by name (plain text order, case-sensitive).
  std::vector<SavedLocation> getAll() const;
  std::optional<SavedLocation> getById(const QString& id) const;
  // Stores the place, then pushes it (not awaited). Throws for a place without a usable centre.
  Task<> save(SavedLocation place);
  // Removes the place here, then on the backend (not awaited).
  Task<> remove(QString id);
  // The place whose radius covers the point, the nearest centre winning; the first found on a tie.
  std::optional<SavedLocation> nearest(double lat, double lon) const;

 private:
  std::shared_ptr<PocketBase> _pb;
  std::shared_ptr<store::Box<SavedLocation>> _box;
  store::BoxStore* _outboxStore;
};

extern const Provider<std::shared_ptr<SavedLocationRepository>> savedLocationRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<SavedLocationRepository>);

}  // namespace pm
