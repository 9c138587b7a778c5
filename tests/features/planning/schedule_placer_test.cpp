#include "features/planning/domain/day_minutes.h"
#include "features/planning/domain/schedule_placer.h"
#include "support/zone_scope.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

ExamBlock exam(int start, int end) { return ExamBlock{QStringLiteral("e"), QStringLiteral("2026-03-10"), QStringLiteral("x"), start, end}; }
PlannedHours plan(const char* topic, int period) {
  return PlannedHours{QStringLiteral("p"), QStringLiteral("2026-03-10"), QString::fromLatin1(topic), period};
}
QString hm(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// A block as "topic HH:mm-HH:mm".
QStringList blocks(const QList<PlacedBlock>& placed) {
  QStringList out;
  for (const PlacedBlock& b : placed)
    out << b.topicId + QLatin1Char(' ') + b.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
               b.end.toString(QStringLiteral("HH:mm"));
  return out;
}

struct PlaceCase {
  const char* name;
  QList<TimeWindow> windows;
  QList<ExamBlock> exams;
  QList<PlannedHours> plans;
  QStringList expected;
};

class PlacePeriods : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacePeriods, Blocks) {
  const PlaceCase& c = GetParam();
  const QDateTime day(QDate(2026, 3, 10), QTime(0, 0));
  EXPECT_EQ(blocks(SchedulePlacer::placePeriods(day, c.plans, c.windows, c.exams, 780)), c.expected);
}

const QList<PlannedHours> both{plan("A", 0), plan("B", 1)};

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacePeriods,
    ::testing::Values(
        PlaceCase{"DefaultDay", {}, {}, both, {"A 08:00-13:00", "B 13:00-22:00"}},
        PlaceCase{"OnlyAfternoonPlan", {}, {}, {plan("B", 1)}, {"B 13:00-22:00"}},
        PlaceCase{"ExamMovesTheSplit", {}, {exam(600, 720)}, both, {"A 08:00-10:00", "B 12:00-22:00"}},
        PlaceCase{"LateExamLeavesNoAfternoon", {}, {exam(1200, 1320)}, both, {"A 08:00-20:00"}},
        PlaceCase{"EarlyExamGivesAllToAfternoon", {}, {exam(420, 540)}, both, {"B 09:00-22:00"}},
        PlaceCase{"EmptyAndReversedExamsChangeNothing", {}, {exam(600, 600), exam(700, 650)}, both,
                  {"A 08:00-13:00", "B 13:00-22:00"}},
        PlaceCase{"WindowsEitherSideOfTheSplit", {{540, 720}, {840, 1080}}, {}, both, {"A 09:00-12:00", "B 14:00-18:00"}},
        PlaceCase{"WindowAcrossTheSplit", {{720, 900}}, {}, both, {"A 12:00-13:00", "B 13:00-15:00"}},
        PlaceCase{"TwoMorningPlansFirstWins", {}, {}, {plan("A", 0), plan("C", 0)}, {"A 08:00-13:00"}},
        PlaceCase{"NoPlanNoBlocks", {}, {exam(600, 720)}, {}, {}},
        PlaceCase{"WindowPastMidnightRunsOn",
                  {{480, 600}, {1320, 1500}},
                  {},
                  both,
                  {"A 08:00-10:00", "B 22:00-01:00"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubtractExams, TouchingStaysWholeAndTwoExamsLeaveThreePieces) {
  const QList<TimeWindow> windows{{480, 600}, {600, 1000}};
  EXPECT_EQ(SchedulePlacer::subtractExams(windows, {exam(1000, 1100)}), windows);
  EXPECT_EQ(SchedulePlacer::subtractExams({{480, 1000}}, {exam(600, 660), exam(720, 780)}),
            (QList<TimeWindow>{{480, 600}, {660, 720}, {780, 1000}}));
  EXPECT_EQ(SchedulePlacer::subtractExams({{600, 660}}, {exam(500, 700)}), QList<TimeWindow>{});
}

TEST(SplitDay, ExamSplitReplacesTheCallersMinute) {
  const auto [morning, afternoon] = SchedulePlacer::splitDay({}, 780, {exam(600, 720)});
  EXPECT_EQ(morning, (QList<TimeWindow>{{480, 600}}));
  EXPECT_EQ(afternoon, (QList<TimeWindow>{{720, 1320}}));
}

TEST(PlacedTimes, AreWallTimesOnClockChangeDays) {
  // 29 March 2026 (23 hours) and 25 October 2026 (25 hours) in Brussels.
  const QList<PlannedHours> morning{plan("A", 0)};
  const auto spring = SchedulePlacer::placePeriods(QDateTime(QDate(2026, 3, 29), QTime(0, 0)), morning,
                                                   {{60, 600}}, {}, 780);
  ASSERT_EQ(spring.size(), 1);
  EXPECT_EQ(hm(spring[0].start), QStringLiteral("2026-03-29 01:00"));
  EXPECT_EQ(hm(spring[0].end), QStringLiteral("2026-03-29 10:00"));
  EXPECT_EQ(spring[0].start.secsTo(spring[0].end), 8 * 3600);

  const auto autumn = SchedulePlacer::placePeriods(QDateTime(QDate(2026, 10, 25), QTime(0, 0)), morning,
                                                   {{60, 600}}, {}, 780);
  ASSERT_EQ(autumn.size(), 1);
  EXPECT_EQ(hm(autumn[0].end), QStringLiteral("2026-10-25 10:00"));
  EXPECT_EQ(autumn[0].start.secsTo(autumn[0].end), 10 * 3600);
}

TEST(DayMinutes, AreWallTimesOnAHalfHourClockChange) {
  // Lord Howe Island: on 4 October 2026 the clocks go from 02:00 (+10:30) to 02:30 (+11:00).
  const test::ZoneScope zone("Australia/Lord_Howe");
  const QDate day(2026, 10, 4);
  ASSERT_EQ(atDayMinute(day, 23 * 60).offsetFromUtc() - atDayMinute(day, 0).offsetFromUtc(), 1800)
      << "no half-hour change here: is tzdata installed?";
  const std::pair<int, const char*> cases[] = {
      {90, "2026-10-04 01:30"},  {160, "2026-10-04 02:40"}, {165, "2026-10-04 02:45"},
      {180, "2026-10-04 03:00"}, {190, "2026-10-04 03:10"}, {1440 + 165, "2026-10-05 02:45"},
      {125, "2026-10-04 02:35"},  // skipped: moved on by the gap
  };
  for (const auto& [minute, wall] : cases)
    EXPECT_EQ(hm(atDayMinute(day, minute)), QLatin1String(wall)) << minute;
  EXPECT_EQ(atDayMinute(day, 160).secsTo(atDayMinute(day, 190)), 30 * 60);

  const auto placed =
      SchedulePlacer::placePeriods(atDayMinute(day, 0), {plan("A", 0)}, {{165, 180}}, {}, 780);
  EXPECT_EQ(blocks(placed), QStringList{QStringLiteral("A 02:45-03:00")});
}

}  // namespace
}  // namespace pm
