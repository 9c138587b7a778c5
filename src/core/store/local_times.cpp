#include "core/store/local_times.h"

#include <algorithm>
#include <cstring>

namespace pm::store {

namespace {
static_assert(sizeof(QDateTime) == sizeof(quint64), "a date-time is one 64-bit word");

// The C library's local time (and so Qt's) covers these instants without special cases.
constexpr qint64 firstCovered = 86'400'000LL;                       // 1970-01-02
constexpr qint64 lastCovered = 2'145'916'800'000LL - 86'400'000LL;  // 2037-12-31

quint64 bitsOf(const QDateTime& value) {
  quint64 bits;
  std::memcpy(&bits, static_cast<const void*>(&value), sizeof bits);
  return bits;
}

// A value in the short form carries no pointer: its low bit is set (a pointer's is not).
bool isShort(quint64 bits) { return (bits & 1u) != 0; }

QDateTime fromBits(quint64 bits) {
  QDateTime out;  // the empty value is short too: nothing is released when it is overwritten
  std::memcpy(static_cast<void*>(&out), &bits, sizeof bits);
  return out;
}

quint64 moved(quint64 bits, qint64 by) { return bits + (static_cast<quint64>(by) << 8); }

// The value of `ms` in a learnt stretch; test builds check it against Qt's own.
QDateTime inStretch(quint64 bitsAtFirst, qint64 first, qint64 ms) {
  const quint64 bits = moved(bitsAtFirst, ms - first);
  Q_ASSERT(bits == bitsOf(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)));
  return fromBits(bits);
}
}  // namespace

QDateTime LocalTimes::at(qint64 ms) {
  if (!_usable || ms < firstCovered || ms > lastCovered)
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  if (_lastUsed < _stretches.size()) {
    const Stretch& s = _stretches[_lastUsed];
    if (ms >= s.first && ms <= s.last) return inStretch(s.bitsAtFirst, s.first, ms);
  }
  const auto after = std::upper_bound(_stretches.begin(), _stretches.end(), ms,
                                      [](qint64 t, const Stretch& s) { return t < s.first; });
  if (after != _stretches.begin()) {
    const Stretch& s = *(after - 1);
    if (ms <= s.last) {
      _lastUsed = static_cast<std::size_t>(after - 1 - _stretches.begin());
      return inStretch(s.bitsAtFirst, s.first, ms);
    }
  }
  if (_shared) {
    // What the shared one knows only grows: taking all of it keeps everything this one knew.
    const std::lock_guard<std::mutex> hold(_shared->_lock);
    const QDateTime value = _shared->_times.at(ms);
    _stretches = _shared->_times._stretches;
    _lastUsed = _shared->_times._lastUsed;
    _usable = _shared->_times._usable;
    return value;
  }
  return learn(ms);
}

QDateTime LocalTimes::learn(qint64 ms) {
  QDateTime value = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  const quint64 bits = bitsOf(value);
  if (!isShort(bits)) {
    _usable = false;
    return value;
  }
  auto after = std::upper_bound(_stretches.begin(), _stretches.end(), ms,
                                [](qint64 t, const Stretch& s) { return t < s.first; });
  // Whether the instants from `from` to `to` share the offset of the one at `base` (with `baseBits`):
  // both ends do, and so does Qt's value at every maxGap between, when they are farther apart.
  const auto sameOffset = [](qint64 base, quint64 baseBits, qint64 from, qint64 to, quint64 toBits) {
    if (moved(baseBits, to - base) != toBits || to - from > maxBridge) return false;
    for (qint64 t = from + maxGap; t < to; t += maxGap)
      if (bitsOf(QDateTime::fromMSecsSinceEpoch(t, Qt::LocalTime)) != moved(baseBits, t - base)) return false;
    return true;
  };
  Stretch* before = after != _stretches.begin() ? &*(after - 1) : nullptr;
  Stretch* next = after != _stretches.end() ? &*after : nullptr;
  const bool joinsBefore = before && sameOffset(before->first, before->bitsAtFirst, before->last, ms, bits);
  const bool joinsNext = next && sameOffset(ms, bits, ms, next->first, next->bitsAtFirst);
  if (joinsBefore && joinsNext) {
    before->last = next->last;
    _stretches.erase(after);
  } else if (joinsBefore) {
    before->last = ms;
  } else if (joinsNext) {
    next->first = ms;
    next->bitsAtFirst = bits;
  } else {
    after = _stretches.insert(after, Stretch{ms, ms, bits});
  }
  _lastUsed = 0;
  return value;
}

}  // namespace pm::store
