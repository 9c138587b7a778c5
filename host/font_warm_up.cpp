#include "font_warm_up.h"

#include <QFontDatabase>
#include <QStandardPaths>

namespace pm::host {

FontWarmUp::FontWarmUp(QString iconFontFile)
    : _thread([file = std::move(iconFontFile)] {
        // The font database's functions take its lock: a caller on the main thread waits for this.
        QFontDatabase::families();
        if (!file.isEmpty()) QFontDatabase::addApplicationFont(file);
      }) {}

FontWarmUp::~FontWarmUp() {
  if (_thread.joinable()) _thread.join();
}

QString FontWarmUp::uncompressedIconFont() {
  return QStandardPaths::locate(
      QStandardPaths::GenericDataLocation,
      QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
}

}  // namespace pm::host
