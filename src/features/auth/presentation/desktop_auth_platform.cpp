#include "features/auth/presentation/desktop_auth_platform.h"

#include "core/widgets/image_cache.h"

#include <QDesktopServices>

namespace pm {

AuthPlatform desktopAuthPlatform(std::shared_ptr<ImageCache> images) {
  AuthPlatform platform;
  platform.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  platform.clearImageCache = [images] {
    if (images) images->clear();
  };
  return platform;
}

}  // namespace pm
