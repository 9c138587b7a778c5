// The study plan's calendar as plain functions: the month grid, a cell's size, the morning share of a
// day and what a tap writes.
#include "features/planning/domain/plan_calendar.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

const QString kDay = QStringLiteral("2026-03-10");
ExamBlock exam(int start, int end) {
  return ExamBlock{QStringLiteral("e"), kDay, QStringLiteral("x"), start, end};
}
PlannedHours plan(const char* id, const char* topic, int period) {
  return PlannedHours{QString::fromLatin1(id), kDay, QString::fromLatin1(topic), period};
}

TEST(MonthGrid, MonthsStartingOnSundayAndOthers) {
  struct Row {
    QDate month;
    MonthGridLayout expected;
  } rows[] = {
      {QDate(2026, 2, 1), {6, 28, 5}},   // Sunday start: 6 empty cells, 34 cells
      {QDate(2026, 3, 15), {6, 31, 6}},  // also a Sunday start, three more days: a sixth row
      {QDate(2026, 6, 1), {0, 30, 5}},   // Monday start
      {QDate(2027, 2, 1), {0, 28, 4}},   // four full weeks
      {QDate(2028, 2, 1), {1, 29, 5}},   // leap year
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.month.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(monthGridLayout(r.month), r.expected);
  }
}

TEST(MonthGrid, CellsShareTheHeightButAreNeverTallerThanWide) {
  // 7 columns of (width − 16) / 7.
  EXPECT_EQ(monthCellSize(QSizeF(716, 1000), 5), QSizeF(100, 100));  // rows of 200: capped at the width
  EXPECT_EQ(monthCellSize(QSizeF(716, 300), 5), QSizeF(100, 60));    // rows of 60
  EXPECT_EQ(monthCellSize(QSizeF(716, 300), 6), QSizeF(100, 50));
  // No room: no cell rather than an infinite or negative one.
  EXPECT_EQ(monthCellSize(QSizeF(716, 0), 5), std::nullopt);
  EXPECT_EQ(monthCellSize(QSizeF(16, 300), 5), std::nullopt);
  EXPECT_EQ(monthCellSize(QSizeF(10, 300), 5), std::nullopt);
  EXPECT_EQ(monthCellSize(QSizeF(0, 0), 5), std::nullopt);
  EXPECT_EQ(monthCellSize(QSizeF(716, 300), 0), std::nullopt);
}

TEST(MorningFraction, SplitsAtMiddayOrTheFirstExam) {
  const QList<TimeWindow> nineToFive{{540, 1020}};
  EXPECT_DOUBLE_EQ(morningFraction(nineToFive, 780, {}), 0.5);                       // 240 / 480
  EXPECT_DOUBLE_EQ(morningFraction(nineToFive, 780, {exam(600, 720)}), 60.0 / 360);  // split at 10:00
  EXPECT_DOUBLE_EQ(morningFraction({}, 780, {}), 300.0 / 840);                       // the default day
  EXPECT_DOUBLE_EQ(morningFraction(nineToFive, 480, {}), 0.0);  // no work before the split
  // An exam whose end is not after its start neither takes time nor moves the split.
  EXPECT_DOUBLE_EQ(morningFraction(nineToFive, 780, {exam(600, 600)}), 0.5);
  // An exam over the whole window leaves no work time: half and half.
  EXPECT_DOUBLE_EQ(morningFraction(nineToFive, 780, {exam(500, 1100)}), 0.5);
}

TEST(DayTap, WritesPerSelectionAndDay) {
  const std::optional<QString> none;
  const std::optional<QString> maths = QStringLiteral("maths");
  const std::optional<QString> physics = QStringLiteral("physics");
  struct Row {
    const char* name;
    QList<PlannedHours> plans;
    double fraction;
    double share;
    std::optional<QString> selected;
    QList<PeriodWrite> expected;
  } rows[] = {
      {"empty day takes both halves wherever tapped", {}, 0.9, 0.5, maths, {{0, maths}, {1, maths}}},
      {"top of a held day clears its own morning",
       {plan("a", "maths", 0), plan("b", "maths", 1)},
       0.1,
       0.5,
       maths,
       {{0, none}}},
      {"another topic's half-day is replaced", {plan("a", "physics", 1)}, 0.7, 0.5, maths, {{1, maths}}},
      {"a free half of a planned day is given", {plan("a", "physics", 1)}, 0.2, 0.5, maths, {{0, maths}}},
      {"the first plan of the half in store order decides",
       {plan("a", "physics", 0), plan("b", "maths", 0)},
       0.2,
       0.5,
       maths,
       {{0, maths}}},
      {"a tap exactly on the share is an afternoon tap",
       {plan("a", "physics", 0)},
       0.5,
       0.5,
       maths,
       {{1, maths}}},
      {"no morning share: every tap is an afternoon tap",
       {plan("a", "physics", 0)},
       0.0,
       0.0,
       physics,
       {{1, physics}}},
      {"one sixth of the cell reaches the morning",
       {plan("a", "physics", 0)},
       0.16,
       1.0 / 6,
       maths,
       {{0, maths}}},
      {"just below one sixth is the afternoon",
       {plan("a", "physics", 0)},
       0.17,
       1.0 / 6,
       maths,
       {{1, maths}}},
      {"None clears the tapped half",
       {plan("a", "maths", 0), plan("b", "maths", 1)},
       0.8,
       0.5,
       none,
       {{1, none}}},
      {"None on an empty day still writes a clear", {}, 0.2, 0.5, none, {{0, none}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(dayTapWrites(r.plans, r.fraction, r.share, r.selected), r.expected);
  }
}

TEST(ExamTimes, StartPushesALaterEndPastMidnightAndAddNeedsATopicAndOrder) {
  EXPECT_EQ(examTimesWithStart({540, 660}, 1410), (ExamTimes{1410, 1470}));  // 23:30 gives 24:30
  EXPECT_EQ(examTimesWithStart({540, 660}, 660), (ExamTimes{660, 720}));
  EXPECT_EQ(examTimesWithStart({540, 660}, 600), (ExamTimes{600, 660}));
  const std::optional<QString> t = QStringLiteral("t");
  EXPECT_TRUE(examCanBeAdded(t, {1410, 1470}));
  EXPECT_FALSE(examCanBeAdded(std::nullopt, {540, 660}));
  EXPECT_FALSE(examCanBeAdded(t, {660, 600}));  // an end before the start is refused silently
  EXPECT_FALSE(examCanBeAdded(t, {600, 600}));
}

}  // namespace
}  // namespace pm
