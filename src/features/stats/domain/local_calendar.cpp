#include "features/stats/domain/local_calendar.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <optional>

namespace pm {

namespace {
constexpr qint64 kDayMs = 86'400'000LL;
constexpr qint64 kHourMs = 3'600'000LL;
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }
int offsetFromLibrary(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc() * 1000; }
}  // namespace

LocalCalendar::LocalCalendar(qint64 fromMs, qint64 toMs) {
  const qint64 from = std::min(fromMs, toMs) - 2 * kDayMs;
  const qint64 to = std::max(fromMs, toMs) + 2 * kDayMs;
  _changes.push_back(Change{std::numeric_limits<qint64>::min(), offsetFromLibrary(from)});
  const QTimeZone zone = QTimeZone::systemTimeZone();
  if (zone.isValid()) {
    const auto transitions = zone.transitions(QDateTime::fromMSecsSinceEpoch(from, Qt::UTC),
                                              QDateTime::fromMSecsSinceEpoch(to, Qt::UTC));
    for (const auto& t : transitions) {
      const qint64 at = t.atUtc.toMSecsSinceEpoch();
      // The C library decides local time elsewhere in the app; take its offset after each change.
      const int offset = offsetFromLibrary(at);
      if (offset != _changes.back().offsetMs) _changes.push_back(Change{at, offset});
    }
    if (offsetMs(to) == offsetFromLibrary(to)) return;
  }
  // Qt does not know the zone the C library uses (a TZ given as a file path): find the changes by
  // asking the library once a day and narrowing each change down to the millisecond.
  _changes.resize(1);
  int previous = _changes.back().offsetMs;
  for (qint64 day = from; day < to + kDayMs; day += kDayMs) {
    const int offset = offsetFromLibrary(day);
    if (offset == previous) continue;
    qint64 lo = day - kDayMs;  // still the previous offset
    qint64 hi = day;           // already the new one
    while (hi - lo > 1) {
      const qint64 mid = lo + (hi - lo) / 2;
      (offsetFromLibrary(mid) == previous ? lo : hi) = mid;
    }
    _changes.push_back(Change{hi, offset});
    previous = offset;
  }
}

int LocalCalendar::offsetMs(qint64 instantMs) const {
  auto it = std::upper_bound(_changes.begin(), _changes.end(), instantMs,
                             [](qint64 v, const Change& c) { return v < c.atMs; });
  return std::prev(it)->offsetMs;
}

QDate LocalCalendar::date(qint64 instantMs) const {
  return QDate::fromJulianDay(2440588 + floorDiv(wallMs(instantMs), kDayMs));
}

int LocalCalendar::hour(qint64 instantMs) const {
  return static_cast<int>(floorMod(wallMs(instantMs), kDayMs) / kHourMs);
}

qint64 LocalCalendar::instant(const QDate& date, qint64 wallTimeMs) const {
  const qint64 wall = (date.toJulianDay() - 2440588) * kDayMs + wallTimeMs;
  const int before = offsetMs(wall - kDayMs);
  const int after = offsetMs(wall + kDayMs);
  std::optional<qint64> first;
  for (const int offset : {before, after, offsetMs(wall)}) {
    const qint64 at = wall - offset;
    if (offsetMs(at) == offset && (!first || at < *first)) first = at;
  }
  return first.value_or(wall - before);
}

std::optional<qint64> LocalCalendar::uniqueInstant(qint64 wallMs) const {
  std::optional<qint64> found;
  const int before = offsetMs(wallMs - kDayMs);
  const int after = offsetMs(wallMs + kDayMs);
  for (const int offset : {before, after}) {
    const qint64 at = wallMs - offset;
    if (offsetMs(at) != offset || (found && *found == at)) continue;
    if (found) return std::nullopt;
    found = at;
  }
  return found;
}

qint64 LocalCalendar::nextHour(qint64 instantMs) const {
  return instantMs - floorMod(wallMs(instantMs), kHourMs) + kHourMs;
}

LogicalDays::LogicalDays(const LocalCalendar& calendar, QDate first, QDate last, int cutoffHour) : _first(first) {
  const qint64 at = std::clamp(cutoffHour, 0, 23) * kHourMs;
  const qint64 n = std::max<qint64>(0, first.daysTo(last)) + 1;
  _bounds.reserve(n + 1);
  for (qint64 i = 0; i <= n; ++i) _bounds.push_back(calendar.instant(first.addDays(i), at));
}

int LogicalDays::indexOf(qint64 instantMs) const {
  auto it = std::upper_bound(_bounds.begin(), _bounds.end(), instantMs);
  return static_cast<int>(it - _bounds.begin()) - 1;
}

}  // namespace pm
