#include "features/sport/data/sport_repository.h"

#include "core/store/open_box_safe.h"
#include "features/sport/domain/sport_session.h"

namespace pm {

Task<> SportRepository::init() { co_await store::openBoxSafe<SportSession>(QStringLiteral("sport_sessions")); }

}  // namespace pm
