#include "font_warm_up.h"

#include <QFontDatabase>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

namespace pm::host {

namespace {

void* loadFontConfig(void* loaded) {
  FcInit();
  static_cast<std::promise<void>*>(loaded)->set_value();
  return nullptr;
}

}  // namespace

FontConfigLoad::FontConfigLoad() : _done(_loaded.get_future().share()) {
  // The thread starts on another CPU than this one: placed beside its parent, a new thread waits for
  // it or takes its place until the scheduler moves one of them, milliseconds at start.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  cpu_set_t cpus;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_ISSET(here, &cpus) &&
      CPU_COUNT(&cpus) > 1) {
    CPU_CLR(here, &cpus);
    pthread_attr_setaffinity_np(&attributes, sizeof cpus, &cpus);
  }
  _started = pthread_create(&_thread, &attributes, loadFontConfig, &_loaded) == 0;
  pthread_attr_destroy(&attributes);
  // Without a thread Qt loads the configuration itself when it first needs it.
  if (!_started) _loaded.set_value();
}

FontConfigLoad::~FontConfigLoad() {
  if (_started) pthread_join(_thread, nullptr);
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
