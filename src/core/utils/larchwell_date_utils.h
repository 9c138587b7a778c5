#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <iterator>
#include <optional>

namespace pm {

// The unit in which a history caption counts back.
enum class HistoryUnit { day, night, week };

// Day keys, logical days and streaks. All arithmetic is on local date-times, and days are stepped as
// calendar dates, so a clock change never shifts a day.
class LarchwellDateUtils {
 public:
  LarchwellDateUtils() = delete;

  // "2024-03-07": the year unpadded, month and day in two digits, of the local calendar date.
  static QString dateKey(const QDateTime& moment);
  static QString dateKey(const QDate& date);

  // The logical day of a moment, as the local midnight of its date: a moment before the cut-off
  // hour belongs to the previous date. The hour is held to 0..23.
  static QDateTime logicalDay(const QDateTime& moment, int cutoffHour);

  // Whole seconds of [start, end) per logical day, keyed by the logical days (local midnights).
  // Empty when end is not after start.
  static QMap<QDateTime, int> daySlices(const QDateTime& start, const QDateTime& end, int cutoffHour);

  // Local midnight of the Monday of the moment's week.
  static QDateTime startOfWeek(const QDateTime& moment);

  // The moment's local date at the given whole hour (held to 0..23). An hour skipped by a clock
  // change moves forward by the gap (02:00 on the spring change day gives 03:00).
  static QDateTime anchoredStartOfDay(const QDateTime& moment, int hour);

  // A local date at a whole hour, as anchoredStartOfDay resolves it.
  static QDateTime atHour(const QDate& date, int hour);

  // A local date at a wall time. A wall time that occurs twice is its first occurrence; one skipped by a
  // clock change moves forward by the gap (02:10 on a day that goes from 02:00 to 02:30 gives 02:40).
  static QDateTime atWallTime(const QDate& date, const QTime& time);

  // The moment's local date moved by whole calendar days, at the same wall-clock time; use it to step
  // logical days and weeks. A wall time skipped by a clock change moves forward by the gap.
  static QDateTime addCalendarDays(const QDateTime& moment, int days);

  // Number of values at the end of the list that pass the test, counted back to the first that fails.
  template <typename Range, typename Test>
  static int consecutiveStreak(const Range& values, Test test) {
    int count = 0;
    for (auto it = std::rbegin(values); it != std::rend(values); ++it) {
      if (!test(*it)) break;
      ++count;
    }
    return count;
  }

  // Consecutive calendar days with a date in the list, ending with today; 0 when today has none.
  // Dates after today are passed over.
  static int computeStreak(const QList<QDateTime>& dates, const QDateTime& today);

  // "Today", "Yesterday", "3d ago"; "Tonight", "Last night", "3 nights ago"; "This week", "Last week",
  // "3 weeks ago".
  static QString historyLabel(int ago, HistoryUnit unit);

  // The local hour of the first present moment, held to 5..10; 7 when none is present.
  static int dayStartHour(const QList<std::optional<QDateTime>>& times);
};

}  // namespace pm
