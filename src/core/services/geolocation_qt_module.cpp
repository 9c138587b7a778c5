// Qt Positioning's default source, built as a module of its own: the program loads it on the first question
// about location, so that Qt Positioning is not loaded before the first frame.
#include "core/services/geolocation.h"

#include "core/utils/error.h"

#include <QGeoPositionInfoSource>
#include <QPointer>

#include <coroutine>

namespace pm {

namespace {

// One answer of the source: a fix or an error, whichever comes first.
struct PositionWait {
  std::optional<GeoFix> fix;
  std::optional<QGeoPositionInfoSource::Error> error;
  std::coroutine_handle<> waiter;
  bool done() const { return fix || error; }
  void finish() {
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
};

struct PositionAwaiter {
  std::shared_ptr<PositionWait> wait;
  bool await_ready() const noexcept { return wait->done(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { wait->waiter = h; }
  void await_resume() const noexcept {}
};

QString describeSourceError(QGeoPositionInfoSource::Error error) {
  switch (error) {
    case QGeoPositionInfoSource::AccessError: return QStringLiteral("Location permission denied");
    case QGeoPositionInfoSource::UpdateTimeoutError:
      return QStringLiteral("No position within the time limit");
    case QGeoPositionInfoSource::ClosedError: return QStringLiteral("The location service closed");
    default: return QStringLiteral("The location service failed");
  }
}

class QtGeolocation : public Geolocation {
 public:
  ~QtGeolocation() override { delete _source.data(); }

  Task<LocationPermission> checkPermission() override { co_return permission(); }
  // The desktop has no prompt to show: asking again gives the same answer.
  Task<LocationPermission> requestPermission() override { co_return permission(); }

  Task<GeoFix> currentPosition(Millis timeLimit) override {
    QPointer<QGeoPositionInfoSource> source = this->source();
    if (!source) throw Error(QStringLiteral("No location service"));
    auto wait = std::make_shared<PositionWait>();
    auto* guard = new QObject;
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, guard,
                     [wait](const QGeoPositionInfo& info) {
                       if (wait->done()) return;
                       wait->fix = GeoFix{info.coordinate().latitude(), info.coordinate().longitude()};
                       wait->finish();
                     });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, guard,
                     [wait](QGeoPositionInfoSource::Error error) {
                       if (wait->done()) return;
                       wait->error = error;
                       wait->finish();
                     });
    QObject::connect(source, &QObject::destroyed, guard, [wait] {
      if (wait->done()) return;
      wait->error = QGeoPositionInfoSource::ClosedError;
      wait->finish();
    });
    source->requestUpdate(static_cast<int>(timeLimit.count()));
    // A named awaiter: GCC 12 destroys a temporary awaiter in a co_await operand twice.
    PositionAwaiter awaiter{wait};
    co_await awaiter;
    guard->deleteLater();
    if (wait->error) throw Error(describeSourceError(*wait->error));
    co_return *wait->fix;
  }

 private:
  LocationPermission permission() {
    QGeoPositionInfoSource* source = this->source();
    if (!source || source->error() == QGeoPositionInfoSource::AccessError)
      return LocationPermission::deniedForever;
    return LocationPermission::whileInUse;
  }

  // Made on first use: looking for a source loads the positioning plug-ins, and most runs never ask.
  QGeoPositionInfoSource* source() {
    if (!_looked) {
      _looked = true;
      _source = QGeoPositionInfoSource::createDefaultSource(nullptr);
      if (_source)
        _source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    }
    return _source;
  }

  bool _looked = false;
  QPointer<QGeoPositionInfoSource> _source;
};

}  // namespace

}  // namespace pm

extern "C" Q_DECL_EXPORT pm::Geolocation* pellmoorMakeQtGeolocation() { return new pm::QtGeolocation; }
