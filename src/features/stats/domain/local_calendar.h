#pragma once

#include <QDate>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace pm {

// Local dates and wall times of instants (epoch milliseconds) from a table of the zone's offsets,
// read once for a range of instants. The figures convert tens of thousands of instants; asking the C
// library for each costs far more than the computation itself. Wall times resolve as
// LarchwellDateUtils does: a repeated one is its first occurrence, a skipped one moves forward by the
// gap.
class LocalCalendar {
 public:
  // Covers the instants from `fromMs` to `toMs` (outside it the nearest offset is used).
  LocalCalendar(qint64 fromMs, qint64 toMs);

  int offsetMs(qint64 instantMs) const;
  qint64 wallMs(qint64 instantMs) const { return instantMs + offsetMs(instantMs); }
  QDate date(qint64 instantMs) const;
  int hour(qint64 instantMs) const;
  // The instant of a local date at a wall time (milliseconds after midnight, may be >= one day).
  qint64 instant(const QDate& date, qint64 wallTimeMs) const;
  // The one instant showing a local wall time (milliseconds since 1970-01-01 00:00 wall time); none
  // when the wall time occurs twice or not at all.
  std::optional<qint64> uniqueInstant(qint64 wallMs) const;
  // The start of the local clock hour after the one the instant lies in: always after the instant.
  qint64 nextHour(qint64 instantMs) const;

 private:
  struct Change {
    qint64 atMs;
    int offsetMs;
  };
  std::vector<Change> _changes;  // ascending; the first holds from the start of time
};

// The logical days (a date from the cut-off hour to the next day's) over a range of dates, as the
// instants where they start.
class LogicalDays {
 public:
  LogicalDays(const LocalCalendar& calendar, QDate first, QDate last, int cutoffHour);

  QDate first() const { return _first; }
  int count() const { return static_cast<int>(_bounds.size()) - 1; }
  qint64 startOf(int index) const { return _bounds[index]; }
  // The logical day an instant lies in, as an index from first(); -1 before, count() after the range.
  int indexOf(qint64 instantMs) const;

  // Calls f(index, whole seconds) for each logical day of [startMs, endMs) within the range.
  template <typename F>
  void slices(qint64 startMs, qint64 endMs, F&& f) const {
    if (!(startMs < endMs)) return;
    int i = indexOf(startMs);
    qint64 cursor = startMs;
    if (i < 0) {
      i = 0;
      cursor = std::max(cursor, _bounds[0]);
    }
    while (cursor < endMs && i < count()) {
      const qint64 sliceEnd = std::min(_bounds[i + 1], endMs);
      if (sliceEnd > cursor) f(i, static_cast<int>((sliceEnd - cursor) / 1000));
      cursor = sliceEnd;
      ++i;
    }
  }

 private:
  QDate _first;
  std::vector<qint64> _bounds;  // count() + 1 starts
};

}  // namespace pm
