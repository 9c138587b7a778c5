#pragma once

#include <QDateTime>

#include <mutex>
#include <vector>

namespace pm::store {

// Local date-times for many instants in a row, as QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
// makes them, without the C library's time-zone conversion (with its lock) for each one.
//
// Within a stretch of constant UTC offset, Qt's local value of an instant is the value of another
// instant of the stretch moved by their distance in its bits (the 64-bit short form: local
// milliseconds over an 8-bit status). Stretches are learnt from Qt's own values: an instant joins
// a stretch only when Qt's value for it, and for instants every `maxGap` between it and the
// stretch, is exactly that moved value; nothing else assumes how Qt lays a value out. Where the
// values do not follow that rule (another layout, an instant out of range) every value comes from Qt.
//
// Keep one only for a run of reads: the process's time zone may change between runs.
class SharedLocalTimes;
class LocalTimes {
 public:
  LocalTimes() = default;
  // Learns what it does not know yet through `shared`: runs of reads on threads of their own then
  // learn each stretch once between them, not once each while waiting on Qt's time-zone lock.
  explicit LocalTimes(SharedLocalTimes* shared) : _shared(shared) {}

  QDateTime at(qint64 msecsSinceEpoch);

  // Two changes of offset this close to each other that end at the offset they started from would
  // go unseen between the instants of one stretch; no time zone has them.
  static constexpr qint64 maxGap = 6 * 3600 * 1000LL;
  // Instants up to this far apart are joined into one stretch by Qt's values every maxGap between
  // them, so that a run of reads spread over months learns a handful of stretches.
  static constexpr qint64 maxBridge = 7 * 86'400'000LL;

 private:
  struct Stretch {
    qint64 first;
    qint64 last;
    quint64 bitsAtFirst;
  };
  QDateTime learn(qint64 msecsSinceEpoch);

  std::vector<Stretch> _stretches;  // by first instant, apart from each other
  std::size_t _lastUsed = 0;
  bool _usable = true;
  SharedLocalTimes* _shared = nullptr;
};

// The stretches several LocalTimes learn together, each from its own thread.
class SharedLocalTimes {
 private:
  friend class LocalTimes;
  std::mutex _lock;
  LocalTimes _times;  // under _lock
};

}  // namespace pm::store
