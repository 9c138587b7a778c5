#include "font_warm_up.h"

#include <QFontDatabase>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

namespace pm::host {

FontConfigLoad::FontConfigLoad()
    : _done(_loaded.get_future().share()), _thread([this] {
        FcInit();
        _loaded.set_value();
      }) {}

FontConfigLoad::~FontConfigLoad() {
  if (_thread.joinable()) _thread.join();
}

void FontConfigLoad::wait() const { _done.wait(); }

FontWarmUp::FontWarmUp(const FontConfigLoad* config, QString iconFontFile)
    : _thread([config, file = std::move(iconFontFile)] {
        if (config) config->wait();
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
