#include "features/auth/presentation/desktop_auth_platform.h"

#include <QDesktopServices>
#include <QPixmapCache>

namespace pm {

AuthPlatform desktopAuthPlatform() {
  AuthPlatform platform;
  platform.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  platform.clearImageCache = [] { QPixmapCache::clear(); };
  return platform;
}

}  // namespace pm
