#include "features/timer/data/saved_location_repository.h"

#include "core/services/location_service.h"
#include "core/services/pb_client.h"
#include "core/services/sync_outbox.h"
#include "core/store/open_box_safe.h"
#include "core/utils/error.h"
#include "core/utils/geo_utils.h"

#include <algorithm>

namespace pm {

namespace {

const QString kCollection = QStringLiteral("saved_locations");

}  // namespace

Task<> SavedLocationRepository::init(store::BoxStore& store) {
  store.openBoxBehind<SavedLocation>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_return;
}

SavedLocationRepository::SavedLocationRepository(std::shared_ptr<PocketBase> pb,
                                                 std::shared_ptr<store::Box<SavedLocation>> box,
                                                 store::BoxStore& outboxStore)
    : _pb(std::move(pb)), _box(std::move(box)), _outboxStore(&outboxStore) {
  if (!_box) throw Error(QStringLiteral("The saved_locations box is not open"));
}

std::shared_ptr<SavedLocationRepository> SavedLocationRepository::fromStore(std::shared_ptr<PocketBase> pb,
                                                                           store::BoxStore& store) {
  return std::make_shared<SavedLocationRepository>(
      std::move(pb), store.openedBox<SavedLocation>(QString::fromLatin1(boxName)), store);
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<SavedLocationRepository>);
const Provider<std::shared_ptr<SavedLocationRepository>> savedLocationRepositoryProvider{
    [](Ref& ref) { return SavedLocationRepository::fromStore(ref.watch(pbClientProvider)); },
    {.name = "savedLocationRepositoryProvider"}};

std::vector<SavedLocation> SavedLocationRepository::getAll() const {
  std::vector<SavedLocation> all = _box->values();
  std::stable_sort(all.begin(), all.end(),
                   [](const SavedLocation& a, const SavedLocation& b) { return a.name.compare(b.name) < 0; });
  return all;
}

std::optional<SavedLocation> SavedLocationRepository::getById(const QString& id) const { return _box->get(id); }

Task<> SavedLocationRepository::save(SavedLocation place) {
  if (!isUsableFix(place.lat, place.lon)) throw Error(QStringLiteral("A place needs a valid position"));
  const bool isNew = !_box->containsKey(place.id);
  _box->put(place.id, place);
  if (_pb)
    pushUpsert(_pb, kCollection, place.id, store::recordUploadBody<Json>(place), isNew, QStringLiteral("location"),
               *_outboxStore);
  co_return;
}

Task<> SavedLocationRepository::remove(QString id) {
  _box->remove(id);
  if (_pb) pushDelete(_pb, kCollection, id, *_outboxStore);
  co_return;
}

std::optional<SavedLocation> SavedLocationRepository::nearest(double lat, double lon) const {
  std::optional<SavedLocation> best;
  double bestDistance = 0;
  _box->forEach([&](const store::BoxKey&, const SavedLocation& place) {
    const double d = distanceMeters(place.lat, place.lon, lat, lon);
    if (!(d <= place.radiusMeters)) return;
    if (!best || d < bestDistance) {
      best = place;
      bestDistance = d;
    }
  });
  return best;
}

}  // namespace pm
