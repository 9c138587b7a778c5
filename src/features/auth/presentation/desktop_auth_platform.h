#pragma once

#include "features/auth/data/auth_repository.h"

#include <memory>

namespace pm {

class ImageCache;

// The system browser (QDesktopServices) and the app's image cache, for authPlatformProvider.
AuthPlatform desktopAuthPlatform(std::shared_ptr<ImageCache> images);

}  // namespace pm
