#include "features/timer/data/session_repository.h"

#include "core/store/open_box_safe.h"
#include "features/timer/domain/session.h"

namespace pm {

Task<> DefaultSessionRepository::init() { co_await store::openBoxSafe<Session>(QStringLiteral("sessions")); }

}  // namespace pm
