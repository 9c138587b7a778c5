// Tests run with TZ=Europe/Brussels: clocks go forward on 29 March 2026 (02:00 -> 03:00) and back on
// 25 October 2026 (03:00 -> 02:00).
#include "core/utils/larchwell_date_utils.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ctime>
#include <functional>

using namespace pm;
using U = LarchwellDateUtils;

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}
QDateTime midnight(int y, int m, int d) { return at(y, m, d); }
}  // namespace

TEST(DateUtils, ZoneUnderTestHasClockChanges) {
  ASSERT_EQ(at(2026, 3, 28, 12).offsetFromUtc(), 3600);
  ASSERT_EQ(at(2026, 3, 30, 12).offsetFromUtc(), 7200);
}

TEST(DateUtils, DateKey) {
  EXPECT_EQ(U::dateKey(at(2024, 3, 7, 15, 30)), QStringLiteral("2024-03-07"));
  EXPECT_EQ(U::dateKey(at(999, 12, 31, 23, 59)), QStringLiteral("999-12-31"));
  EXPECT_EQ(U::dateKey(QDate(2026, 11, 10)), QStringLiteral("2026-11-10"));
  // A UTC instant is keyed by its local date.
  EXPECT_EQ(U::dateKey(QDateTime(QDate(2026, 1, 1), QTime(23, 30), Qt::UTC)), QStringLiteral("2026-01-02"));
}

TEST(DateUtils, LogicalDayUnderCutoffHours) {
  struct Row {
    QDateTime moment;
    int cutoff;
    QDateTime day;
  };
  const Row rows[] = {
      {at(2026, 3, 10, 2, 59), 3, midnight(2026, 3, 9)},
      {at(2026, 3, 10, 3, 0), 3, midnight(2026, 3, 10)},
      {at(2026, 3, 10, 0, 0), 0, midnight(2026, 3, 10)},
      {at(2026, 3, 10, 23, 59), 0, midnight(2026, 3, 10)},
      {at(2026, 1, 1, 1, 0), 3, midnight(2025, 12, 31)},
      {at(2026, 3, 10, 22, 0), 23, midnight(2026, 3, 9)},
      // Cut-off hours outside a day are held to 0..23.
      {at(2026, 3, 10, 5, 0), -4, midnight(2026, 3, 10)},
      {at(2026, 3, 10, 23, 30), 99, midnight(2026, 3, 10)},
      {at(2026, 3, 10, 22, 30), 99, midnight(2026, 3, 9)},
      // The night of the spring change and the night after it.
      {at(2026, 3, 29, 1, 30), 3, midnight(2026, 3, 28)},
      {at(2026, 3, 29, 3, 30), 3, midnight(2026, 3, 29)},
      {at(2026, 3, 30, 1, 0), 3, midnight(2026, 3, 29)},
      {at(2026, 10, 26, 1, 0), 3, midnight(2026, 10, 25)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(qPrintable(r.moment.toString(Qt::ISODate) + QStringLiteral(" h=") + QString::number(r.cutoff)));
    const QDateTime day = U::logicalDay(r.moment, r.cutoff);
    EXPECT_EQ(day, r.day);
    EXPECT_EQ(day.time(), QTime(0, 0));
  }
}

TEST(DateUtils, DaySlices) {
  // 01:30 to 04:00 on 10 March under cut-off 3.
  auto slices = U::daySlices(at(2026, 3, 10, 1, 30), at(2026, 3, 10, 4, 0), 3);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 3, 9), 5'400}, {midnight(2026, 3, 10), 3'600}}));

  EXPECT_TRUE(U::daySlices(at(2026, 3, 10, 4), at(2026, 3, 10, 4), 3).isEmpty());
  EXPECT_TRUE(U::daySlices(at(2026, 3, 10, 5), at(2026, 3, 10, 4), 3).isEmpty());
  EXPECT_TRUE(U::daySlices(QDateTime(), at(2026, 3, 10, 4), 3).isEmpty());

  // Fractions of a second are dropped per slice.
  slices = U::daySlices(at(2026, 3, 10, 10), at(2026, 3, 10, 11, 30, 0, 900), 3);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 3, 10), 5'400}}));
  slices = U::daySlices(at(2026, 3, 10, 2, 59, 59, 500), at(2026, 3, 10, 3, 0, 0, 700), 3);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 3, 9), 0}, {midnight(2026, 3, 10), 0}}));

  // Several days, cut-off 0 splits at midnight.
  slices = U::daySlices(at(2026, 12, 31, 22), at(2027, 1, 2, 1), 0);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 12, 31), 7'200},
                                          {midnight(2027, 1, 1), 86'400},
                                          {midnight(2027, 1, 2), 3'600}}));
}

TEST(DateUtils, DaySlicesAcrossClockChanges) {
  // The spring day is 23 hours long, and its logical day ends at 03:00 of the next date.
  auto slices = U::daySlices(at(2026, 3, 28, 12), at(2026, 3, 30, 12), 3);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 3, 28), 14 * 3'600},
                                          {midnight(2026, 3, 29), 24 * 3'600},
                                          {midnight(2026, 3, 30), 9 * 3'600}}));
  // Cut-off at 02:00, an hour that does not exist on the spring day: the day ends when the clock jumps.
  slices = U::daySlices(at(2026, 3, 29, 1), at(2026, 3, 29, 4), 2);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 3, 28), 3'600}, {midnight(2026, 3, 29), 3'600}}));
  // The logical day that holds the autumn change (03:00 summer time to 03:00 winter time) is 25 hours long.
  slices = U::daySlices(at(2026, 10, 24, 3), at(2026, 10, 25, 3), 3);
  EXPECT_EQ(slices, (QMap<QDateTime, int>{{midnight(2026, 10, 24), 25 * 3'600}}));
}

TEST(DateUtils, StartOfWeekIsMondayMidnight) {
  EXPECT_EQ(U::startOfWeek(at(2026, 3, 11, 15)), midnight(2026, 3, 9));      // Wednesday
  EXPECT_EQ(U::startOfWeek(at(2026, 3, 9, 0)), midnight(2026, 3, 9));        // Monday itself
  EXPECT_EQ(U::startOfWeek(at(2026, 3, 15, 23, 59)), midnight(2026, 3, 9));  // Sunday
  EXPECT_EQ(U::startOfWeek(at(2027, 1, 2, 12)), midnight(2026, 12, 28));     // over the year's end
  // Late on the autumn-change Sunday: six 24-hour steps back would land on Tuesday 00:30.
  EXPECT_EQ(U::startOfWeek(at(2026, 10, 25, 23, 30)), midnight(2026, 10, 19));
  EXPECT_EQ(U::startOfWeek(at(2026, 3, 29, 23, 30)), midnight(2026, 3, 23));
}

TEST(DateUtils, AnchoredStartOfDay) {
  EXPECT_EQ(U::anchoredStartOfDay(at(2026, 3, 10, 17, 45, 12), 13), at(2026, 3, 10, 13));
  EXPECT_EQ(U::anchoredStartOfDay(at(2026, 3, 10, 1), 23), at(2026, 3, 10, 23));
  // 02:00 does not exist on the spring day: the instant the clock jumped (03:00 summer time).
  const QDateTime skipped = U::anchoredStartOfDay(at(2026, 3, 29, 12), 2);
  ASSERT_TRUE(skipped.isValid());
  EXPECT_EQ(skipped, at(2026, 3, 29, 3));
  EXPECT_EQ(U::atHour(QDate(2026, 3, 29), 24), at(2026, 3, 29, 23));
}

TEST(DateUtils, AddCalendarDaysKeepsTheWallTime) {
  EXPECT_EQ(U::addCalendarDays(midnight(2026, 3, 29), 1), midnight(2026, 3, 30));
  EXPECT_EQ(U::addCalendarDays(midnight(2026, 3, 30), -1), midnight(2026, 3, 29));
  EXPECT_EQ(U::addCalendarDays(midnight(2026, 3, 30), -7), midnight(2026, 3, 23));
  EXPECT_EQ(U::addCalendarDays(at(2026, 10, 24, 12, 15), 2), at(2026, 10, 26, 12, 15));
  EXPECT_EQ(U::addCalendarDays(at(2026, 12, 31, 8), 1), at(2027, 1, 1, 8));
  EXPECT_EQ(U::addCalendarDays(at(2026, 3, 28, 2, 30), 1), at(2026, 3, 29, 3, 30));  // 02:30 was skipped
}

TEST(DateUtils, ConsecutiveStreak) {
  const auto pass = [](double v) { return v >= 1.0; };
  EXPECT_EQ(U::consecutiveStreak(QList<double>{}, pass), 0);
  EXPECT_EQ(U::consecutiveStreak(QList<double>{1, 1, 0.5}, pass), 0);
  EXPECT_EQ(U::consecutiveStreak(QList<double>{1, 0, 1, 2}, pass), 2);
  EXPECT_EQ(U::consecutiveStreak(QList<double>{1, 1, 1}, pass), 3);
  EXPECT_EQ(U::consecutiveStreak(std::vector<int>{0, 5, 6}, [](int v) { return v > 0; }), 2);
}

TEST(DateUtils, ComputeStreak) {
  const QDateTime today = at(2026, 3, 12, 9);
  struct Row {
    const char* what;
    QList<QDateTime> dates;
    QDateTime today;
    int streak;
  };
  const Row rows[] = {
      {"empty", {}, today, 0},
      {"today, yesterday, three days ago", {at(2026, 3, 12, 8), at(2026, 3, 11, 22), at(2026, 3, 9, 10)}, today, 2},
      {"yesterday and the day before only", {at(2026, 3, 11), at(2026, 3, 10)}, today, 0},
      {"a future date neither breaks nor extends",
       {at(2026, 3, 13, 10), at(2026, 3, 12, 1), at(2026, 3, 11, 1)}, today, 2},
      {"duplicates and unsorted", {at(2026, 3, 11, 5), at(2026, 3, 12, 7), at(2026, 3, 12, 23), at(2026, 3, 11, 6)},
       today, 2},
      {"across the year's end", {at(2025, 12, 30, 12), at(2025, 12, 31, 23), at(2026, 1, 1, 0, 10)},
       at(2026, 1, 1, 18), 3},
      {"across the spring change",
       {at(2026, 3, 27, 20), at(2026, 3, 28, 20), at(2026, 3, 29, 20), at(2026, 3, 30, 8)}, at(2026, 3, 30, 9), 4},
      {"across the autumn change",
       {at(2026, 10, 24, 20), at(2026, 10, 25, 20), at(2026, 10, 26, 8)}, at(2026, 10, 26, 0, 30), 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(U::computeStreak(r.dates, r.today), r.streak);
  }
}

TEST(DateUtils, HistoryLabels) {
  struct Row {
    int ago;
    HistoryUnit unit;
    const char* text;
  };
  const Row rows[] = {
      {0, HistoryUnit::day, "Today"},        {1, HistoryUnit::day, "Yesterday"},
      {3, HistoryUnit::day, "3d ago"},       {0, HistoryUnit::night, "Tonight"},
      {1, HistoryUnit::night, "Last night"}, {2, HistoryUnit::night, "2 nights ago"},
      {0, HistoryUnit::week, "This week"},   {1, HistoryUnit::week, "Last week"},
      {3, HistoryUnit::week, "3 weeks ago"},
  };
  for (const Row& r : rows) EXPECT_EQ(U::historyLabel(r.ago, r.unit), QLatin1String(r.text));
}

TEST(DateUtils, DayStartHour) {
  using Times = QList<std::optional<QDateTime>>;
  EXPECT_EQ(U::dayStartHour({}), 7);
  EXPECT_EQ(U::dayStartHour(Times{std::nullopt, std::nullopt}), 7);
  EXPECT_EQ(U::dayStartHour(Times{std::nullopt, at(2026, 3, 1, 8, 40), at(2026, 3, 2, 6)}), 8);
  EXPECT_EQ(U::dayStartHour(Times{at(2026, 3, 1, 3)}), 5);
  EXPECT_EQ(U::dayStartHour(Times{at(2026, 3, 1, 12)}), 10);
}

namespace {

using test::ZoneScope;

// A wall time with the offset that tells its occurrence apart.
QDateTime atOffset(int y, int m, int d, int h, int min, int offsetHours) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::OffsetFromUTC, offsetHours * 3600);
}

// One local-to-UTC conversion in January and one in July: the C library remembers the offset of the last one
// and, left to itself, resolves a repeated wall time with it.
void convertLocalIn(int month) { (void)QDateTime(QDate(2026, month, 15), QTime(12, 0)).toMSecsSinceEpoch(); }

struct ZoneCase {
  const char* what;
  std::function<QDateTime()> call;
  QDateTime expected;
};
struct SliceCase {
  const char* what;
  QDateTime start, end;
  int cutoff;
  QMap<QDateTime, int> expected;
};
struct Zone {
  const char* name;
  QDate backDay;     // the date whose wall times repeat
  QDate forwardDay;  // the date whose wall times are skipped
  QList<ZoneCase> cases;
  QList<SliceCase> slices;
};

QList<Zone> zonesWithRepeatedHours() {
  return {
      {"Europe/Brussels",  // 25 October 2026: 03:00 +02 becomes 02:00 +01
       QDate(2026, 10, 25), QDate(2026, 3, 29),
       {
           {"atHour in the repeated hour", [] { return U::atHour(QDate(2026, 10, 25), 2); },
            atOffset(2026, 10, 25, 2, 0, 2)},
           {"anchored to the repeated hour from the afternoon",
            [] { return U::anchoredStartOfDay(atOffset(2026, 10, 25, 15, 0, 1), 2); }, atOffset(2026, 10, 25, 2, 0, 2)},
           {"a day forward into the repeated hour",
            [] { return U::addCalendarDays(atOffset(2026, 10, 24, 2, 30, 2), 1); }, atOffset(2026, 10, 25, 2, 30, 2)},
           {"a day back into the repeated hour",
            [] { return U::addCalendarDays(atOffset(2026, 10, 26, 2, 30, 1), -1); }, atOffset(2026, 10, 25, 2, 30, 2)},
           {"the second 02:30 moved a day on",
            [] { return U::addCalendarDays(atOffset(2026, 10, 25, 2, 30, 1), 1); }, atOffset(2026, 10, 26, 2, 30, 1)},
           {"a skipped hour still moves forward", [] { return U::atHour(QDate(2026, 3, 29), 2); },
            atOffset(2026, 3, 29, 3, 0, 2)},
       },
       {
           {"across the first 02:00 under cut-off 2", atOffset(2026, 10, 25, 1, 30, 2), atOffset(2026, 10, 25, 2, 30, 2),
            2, {{atOffset(2026, 10, 24, 0, 0, 2), 1'800}, {atOffset(2026, 10, 25, 0, 0, 2), 1'800}}},
           {"the repeated hour itself", atOffset(2026, 10, 25, 2, 30, 2), atOffset(2026, 10, 25, 2, 30, 1), 2,
            {{atOffset(2026, 10, 25, 0, 0, 2), 3'600}}},
           {"a whole hour before the cut-off stays whole", atOffset(2026, 10, 25, 1, 0, 2),
            atOffset(2026, 10, 25, 2, 0, 2), 2, {{atOffset(2026, 10, 24, 0, 0, 2), 3'600}}},
       }},
      {"America/Havana",  // 1 November 2026: 01:00 -04 becomes 00:00 -05, so midnight repeats
       QDate(2026, 11, 1), QDate(2026, 3, 8),
       {
           {"the repeated midnight", [] { return U::atHour(QDate(2026, 11, 1), 0); }, atOffset(2026, 11, 1, 0, 0, -4)},
           {"logical day of the second 00:30", [] { return U::logicalDay(atOffset(2026, 11, 1, 0, 30, -5), 0); },
            atOffset(2026, 11, 1, 0, 0, -4)},
           {"logical day of the afternoon", [] { return U::logicalDay(atOffset(2026, 11, 1, 15, 0, -5), 0); },
            atOffset(2026, 11, 1, 0, 0, -4)},
           {"a day back onto the repeated midnight",
            [] { return U::addCalendarDays(atOffset(2026, 11, 2, 0, 0, -5), -1); }, atOffset(2026, 11, 1, 0, 0, -4)},
           {"a skipped midnight moves to 01:00", [] { return U::atHour(QDate(2026, 3, 8), 0); },
            atOffset(2026, 3, 8, 1, 0, -4)},
       },
       {
           {"midnight of the change under cut-off 0", atOffset(2026, 10, 31, 23, 0, -4), atOffset(2026, 11, 1, 2, 0, -5),
            0, {{atOffset(2026, 10, 31, 0, 0, -4), 3'600}, {atOffset(2026, 11, 1, 0, 0, -4), 10'800}}},
       }},
      {"America/Santiago",  // 4 April 2026: 24:00 -03 becomes 23:00 -04, so 23:00 repeats
       QDate(2026, 4, 4), QDate(2026, 9, 6),
       {
           {"the repeated 23:00", [] { return U::atHour(QDate(2026, 4, 4), 23); }, atOffset(2026, 4, 4, 23, 0, -3)},
           {"a day forward into the repeated hour",
            [] { return U::addCalendarDays(atOffset(2026, 4, 3, 23, 30, -3), 1); }, atOffset(2026, 4, 4, 23, 30, -3)},
           {"the skipped midnight of September", [] { return U::atHour(QDate(2026, 9, 6), 0); },
            atOffset(2026, 9, 6, 1, 0, -3)},
       },
       {
           {"across the repeated hour under cut-off 23", atOffset(2026, 4, 4, 22, 0, -3),
            atOffset(2026, 4, 5, 1, 0, -4), 23,
            {{atOffset(2026, 4, 3, 0, 0, -3), 3'600}, {atOffset(2026, 4, 4, 0, 0, -3), 10'800}}},
       }},
  };
}

}  // namespace

// A repeated wall time is always its first occurrence, whatever the process converted before.
TEST(DateUtils, RepeatedWallTimesResolveToTheFirstOccurrence) {
  for (const Zone& zone : zonesWithRepeatedHours()) {
    const ZoneScope scope(zone.name);
    ASSERT_NE(atOffset(2026, 1, 15, 12, 0, 0).toLocalTime().offsetFromUtc(),
              atOffset(2026, 7, 15, 12, 0, 0).toLocalTime().offsetFromUtc())
        << zone.name << " has no clock changes here: is tzdata installed?";
    for (const int month : {1, 7}) {
      for (const ZoneCase& c : zone.cases) {
        SCOPED_TRACE(QStringLiteral("%1, after a conversion in month %2: %3").arg(zone.name).arg(month).arg(c.what).toStdString());
        convertLocalIn(month);
        const QDateTime got = c.call();
        EXPECT_EQ(got.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch())
            << got.toString(Qt::ISODate).toStdString() << " offset " << got.offsetFromUtc();
      }
      for (const SliceCase& c : zone.slices) {
        SCOPED_TRACE(QStringLiteral("%1, after a conversion in month %2: %3").arg(zone.name).arg(month).arg(c.what).toStdString());
        convertLocalIn(month);
        EXPECT_EQ(U::daySlices(c.start, c.end, c.cutoff), c.expected);
      }
    }
  }
}

// Over the days around each clock change and under every cut-off: one key per calendar date, each a local
// midnight (or the instant the clock jumped past it), and every second of the span counted once.
TEST(DateUtils, LogicalDaysHaveOneKeyPerDateInEveryZone) {
  for (const Zone& zone : zonesWithRepeatedHours()) {
    const ZoneScope scope(zone.name);
    for (const QDate& change : {zone.backDay, zone.forwardDay}) {
      const QDateTime start = U::atHour(change.addDays(-2), 12);
      const QDateTime end = U::atHour(change.addDays(2), 12);
      for (const int month : {1, 7}) {
        for (int cutoff = 0; cutoff < 24; ++cutoff) {
          SCOPED_TRACE(QStringLiteral("%1 around %2, month %3, cut-off %4")
                           .arg(zone.name, change.toString(Qt::ISODate))
                           .arg(month)
                           .arg(cutoff)
                           .toStdString());
          convertLocalIn(month);
          const auto slices = U::daySlices(start, end, cutoff);
          QSet<QString> keys;
          qint64 total = 0;
          for (auto it = slices.begin(); it != slices.end(); ++it) {
            keys.insert(U::dateKey(it.key()));
            EXPECT_EQ(it.key(), U::atHour(it.key().date(), 0));
            total += it.value();
          }
          EXPECT_EQ(keys.size(), slices.size());
          EXPECT_EQ(total, start.secsTo(end));
        }
      }
    }
  }
}
