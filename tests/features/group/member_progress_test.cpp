// One member's figures from published records, in the week of the spring clock change (the tests run
// with TZ=Europe/Brussels: 2026-03-29 has 23 hours).
#include "features/group/data/member_progress_builder.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime local(int month, int day, int h, int m = 0, int s = 0) {
  return QDateTime(QDate(2026, month, day), QTime(h, m, s), Qt::LocalTime);
}
std::string utc(const QDateTime& t) {
  return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

Json session(const QDateTime& start, double seconds) {
  return {{"started_at", utc(start)}, {"duration", seconds}};
}
Json night(const char* date, const QDateTime& bed, const QDateTime& wake) {
  return {{"date", date}, {"bedtime", utc(bed)}, {"wake_time", utc(wake)}};
}

class MemberProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QDateTime(QDate(2026, 3, 29), QTime(12, 0)).offsetFromUtc(), 7200)
        << "needs TZ=Europe/Brussels";
  }
  // Monday after the change, noon.
  MemberProgressBuilder builder{GroupMember{}, local(3, 30, 12)};
};

TEST_F(MemberProgressTest, WindowsStepCalendarDays) {
  EXPECT_EQ(builder.sinceDateKey(), QStringLiteral("2026-03-24"));
  EXPECT_EQ(builder.studySinceUtc(), QStringLiteral("2026-03-22T23:00:00.000Z"));
  EXPECT_EQ(builder.sportSinceUtc(), QStringLiteral("2026-03-08T23:00:00.000Z"));

  const std::pair<Json, int> cutoffs[] = {
      {Json::object(), 3},
      {{{"day_cutoff_hour", 0}}, 3},
      {{{"day_cutoff_hour", 24}}, 3},
      {{{"day_cutoff_hour", 5.7}}, 5},
      {{{"day_cutoff_hour", "5"}}, 3},
  };
  for (const auto& [stats, hour] : cutoffs) {
    MemberProgressBuilder b{GroupMember{}, local(3, 30, 12)};
    b.applyStats({stats});
    EXPECT_EQ(b.cutoffHour(), hour) << stats.dump();
  }
}

TEST_F(MemberProgressTest, BucketsAcrossTheClockChange) {
  builder.applyStats({{{"study_xp", 10.5}, {"sport_xp", -2.5}, {"screen_time_xp", "9"}}});
  builder.addStudySessions({
      session(local(3, 29, 12), 3600),  // the short day itself
      session(local(3, 30, 1), 1800),   // before the cut-off: still Sunday
      session(local(3, 30, 10), 1200.9),
      session(local(3, 24, 2), 7200),  // 02:00-03:00 belongs to Monday 23rd, outside the week
      session(local(3, 23, 12), 600),
      {{"started_at", "yesterday"}, {"duration", 60}},
  });
  builder.addSleepRecords({
      night("2026-03-30", local(3, 29, 23), local(3, 30, 7)),
      night("2026-03-29", local(3, 28, 23), local(3, 29, 7)),  // 7 hours across the change...
      night("2026-03-29", local(3, 29, 1), local(3, 29, 6)),   // ...but the later record of the date wins
      night("2026-03-27", local(3, 27, 7), local(3, 27, 7)),   // not a night
      night("2026-03-23", local(3, 22, 23), local(3, 23, 7)),
  });
  builder.addSportSessions({
      session(local(3, 30, 0), 600),          // Monday 00:00: this week
      session(local(3, 29, 23, 59, 59), 60),  // last week
      session(local(3, 9, 0), 100),           // the first of the four weeks
      session(local(3, 8, 23, 59, 59), 1000),
  });
  builder.addScreenTime({
      {{"date", "2026-03-30"}, {"total_seconds", 100.5}},
      {{"date", "2026-03-24"}, {"total_seconds", 50}},
      {{"date", "2026-03-23"}, {"total_seconds", 70}},
      {{"date", "30/03/2026"}, {"total_seconds", 90}},
  });
  const MemberProgress p = builder.result();
  EXPECT_EQ(p.studySecondsByDay, (std::array<int, 7>{3600, 0, 0, 0, 0, 5400, 1200}));
  EXPECT_EQ(p.studyTodaySeconds, 1200);
  EXPECT_EQ(p.sleepMinutesByNight, (std::array<int, 7>{0, 0, 0, 0, 0, 240, 480}));
  EXPECT_EQ(p.sleepLastNightMinutes, 480);
  EXPECT_EQ(p.sportSecondsByWeek, (std::array<int, 4>{100, 0, 60, 600}));
  EXPECT_EQ(p.sportThisWeekSeconds, 600);
  EXPECT_EQ(p.screenTimeSecondsByDay, (std::array<int, 7>{50, 0, 0, 0, 0, 0, 101}));
  EXPECT_EQ(p.screenTimeTodaySeconds, 101);
  EXPECT_EQ(p.xpByCategory, (std::map<TrackingCategory, int>{{TrackingCategory::study, 11},
                                                             {TrackingCategory::sleep, 0},
                                                             {TrackingCategory::sport, -3},
                                                             {TrackingCategory::screenTime, 0}}));
  EXPECT_EQ(p.levelFor(TrackingCategory::study), CategoryLevel::fromXp(11));
  EXPECT_FALSE(p.levelFor(TrackingCategory::sport));
}

TEST_F(MemberProgressTest, LastNightFallsBackToYesterday) {
  builder.addSleepRecords({night("2026-03-29", local(3, 28, 23), local(3, 29, 7))});
  EXPECT_EQ(builder.result().sleepLastNightMinutes, 420);
}

}  // namespace
}  // namespace pm::test
