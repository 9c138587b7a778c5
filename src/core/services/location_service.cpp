#include "core/services/location_service.h"

namespace pm {

const Provider<std::shared_ptr<LocationService>> locationServiceProvider{
    [](Ref&) { return std::make_shared<LocationService>(); }, {.name = "locationServiceProvider"}};

}  // namespace pm
