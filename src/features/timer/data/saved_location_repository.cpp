#include "features/timer/data/saved_location_repository.h"

#include "core/store/open_box_safe.h"
#include "features/timer/domain/saved_location.h"

namespace pm {

Task<> SavedLocationRepository::init() {
  co_await store::openBoxSafe<SavedLocation>(QStringLiteral("saved_locations"));
}

}  // namespace pm
