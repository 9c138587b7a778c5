// Tests run with TZ=Europe/Brussels: clocks go forward on 29 March 2026 (02:00 -> 03:00) and back on
// 25 October 2026 (03:00 -> 02:00).
#include "core/utils/larchwell_date_utils.h"

#include <gtest/gtest.h>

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
