#pragma once

#include "features/auth/data/auth_repository.h"

namespace pm {

// The system browser (QDesktopServices) and Qt's pixmap cache, for authPlatformProvider.
AuthPlatform desktopAuthPlatform();

}  // namespace pm
