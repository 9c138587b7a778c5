#include "core/services/geolocation.h"

#include "core/utils/error.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace pm {

namespace {

// The first of `paths` that loads; else null, with why in `error`.
std::unique_ptr<Geolocation> loadModule(const QStringList& paths, QString& error) {
  QStringList failures;
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    // Never unloaded: what it made may outlive this function's caller.
    QLibrary module(path);
    using Make = Geolocation* (*)();
    if (auto make = reinterpret_cast<Make>(module.resolve("pellmoorMakeQtGeolocation")))
      return std::unique_ptr<Geolocation>(make());
    failures << module.errorString();
  }
  error = failures.isEmpty()
              ? QStringLiteral("no location module found")
              : QStringLiteral("the location module did not load: ") + failures.join(QStringLiteral("; "));
  return nullptr;
}

// Asks the module once it is loaded; without it, as a desktop without a location source answers.
class ModuleGeolocation : public Geolocation {
 public:
  explicit ModuleGeolocation(QStringList paths) : _paths(std::move(paths)) {}

  Task<LocationPermission> checkPermission() override {
    if (Geolocation* g = impl()) co_return co_await g->checkPermission();
    co_return LocationPermission::deniedForever;
  }
  Task<LocationPermission> requestPermission() override {
    if (Geolocation* g = impl()) co_return co_await g->requestPermission();
    co_return LocationPermission::deniedForever;
  }
  Task<GeoFix> currentPosition(Millis timeLimit) override {
    Geolocation* g = impl();
    if (!g) throw Error(QStringLiteral("No location service"));
    co_return co_await g->currentPosition(timeLimit);
  }

 private:
  Geolocation* impl() {
    if (!_looked) {
      _looked = true;
      QString error;
      _impl = loadModule(_paths, error);
      if (!_impl) logLine(QStringLiteral("[geolocation] ") + error);
    }
    return _impl.get();
  }

  QStringList _paths;
  bool _looked = false;
  std::unique_ptr<Geolocation> _impl;
};

}  // namespace

QStringList geolocationModulePaths() {
  QStringList paths;
  if (QCoreApplication::instance())
    paths << QDir(QCoreApplication::applicationDirPath())
                 .filePath(QStringLiteral(PELLMOOR_GEOLOCATION_MODULE_NAME));
  paths << QStringLiteral(PELLMOOR_GEOLOCATION_MODULE_BUILT);
  return paths;
}

std::shared_ptr<Geolocation> makeQtGeolocation(const QStringList& modulePaths) {
  return std::make_shared<ModuleGeolocation>(modulePaths);
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<Geolocation>);
const Provider<std::shared_ptr<Geolocation>> geolocationProvider{[](Ref&) { return makeQtGeolocation(); },
                                                                 {.name = "geolocationProvider"}};

}  // namespace pm
