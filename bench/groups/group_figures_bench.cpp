// The group figures computed on the client: one member's figures from a month of published records
// (goal: within 1/20 of a 16.7 ms frame), and a group's level breakdown and glimpse over 300 members
// (goal: within 1/4 of a frame).
#include "features/group/data/member_progress_builder.h"
#include "features/group/domain/group_stats.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using pm::Json;

const QDateTime kNow(QDate(2026, 3, 30), QTime(12, 0), Qt::LocalTime);

std::string utc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

// 60 sessions (every fourth one sport), 30 nights and 30 screen-time days over the last month.
struct MonthOfRecords {
  MonthOfRecords() {
    QRandomGenerator rng(7);
    for (int i = 0; i < 60; ++i) {
      const QDateTime start = kNow.addDays(-(i / 2)).addSecs(-3600 * (1 + int(rng.bounded(8))));
      Json s = {{"started_at", utc(start)}, {"duration", 600 + int(rng.bounded(5400))}, {"completed", true}};
      (i % 4 == 3 ? sport : study).push_back(s);
    }
    for (int d = 0; d < 30; ++d) {
      const QDate date = kNow.date().addDays(-d);
      const QDateTime bed(date.addDays(-1), QTime(23, int(rng.bounded(60))), Qt::LocalTime);
      nights.push_back({{"date", date.toString(Qt::ISODate).toStdString()},
                        {"bedtime", utc(bed)},
                        {"wake_time", utc(bed.addSecs(7 * 3600 + int(rng.bounded(3600))))}});
      screen.push_back(
          {{"date", date.toString(Qt::ISODate).toStdString()}, {"total_seconds", rng.bounded(20000)}});
    }
    stats.push_back({{"study_xp", 1234.5},
                     {"sleep_xp", 800},
                     {"sport_xp", 300},
                     {"screen_time_xp", 90},
                     {"day_cutoff_hour", 4}});
  }
  std::vector<Json> study, sport, nights, screen, stats;
};

void BM_OneMembersFiguresFromAMonth(benchmark::State& state) {
  static const MonthOfRecords month;
  for (auto _ : state) {
    pm::MemberProgressBuilder b(pm::GroupMember{}, kNow);
    b.applyStats(month.stats);
    b.addStudySessions(month.study);
    b.addSleepRecords(month.nights);
    b.addSportSessions(month.sport);
    b.addScreenTime(month.screen);
    benchmark::DoNotOptimize(b.result());
  }
}
BENCHMARK(BM_OneMembersFiguresFromAMonth)->Unit(benchmark::kMicrosecond);

struct ThreeHundredMembers {
  ThreeHundredMembers() {
    QRandomGenerator rng(11);
    for (int m = 0; m < 300; ++m) {
      pm::MemberProgress p;
      p.member.userId = QString::number(m);
      for (auto& v : p.studySecondsByDay) v = int(rng.bounded(7200));
      for (auto& v : p.screenTimeSecondsByDay) v = int(rng.bounded(14400));
      for (auto& v : p.sleepMinutesByNight) v = int(rng.bounded(540));
      for (auto& v : p.sportSecondsByWeek) v = int(rng.bounded(10800));
      p.studyTodaySeconds = p.studySecondsByDay[6];
      p.screenTimeTodaySeconds = p.screenTimeSecondsByDay[6];
      p.sleepLastNightMinutes = p.sleepMinutesByNight[6];
      p.sportThisWeekSeconds = p.sportSecondsByWeek[3];
      progress.push_back(p);
    }
    const auto rule = [](const char* category, const char* period, int target) {
      return pm::GroupRule{QString(), QStringLiteral("g"),  QLatin1String(category), QString(),
                           target,    QLatin1String(period)};
    };
    rules = {rule("study", "day", 60), rule("screen_time", "day", 180), rule("sleep", "day", 420),
             rule("sport", "week", 120)};
  }
  std::vector<pm::MemberProgress> progress;
  std::vector<pm::GroupRule> rules;
};

const ThreeHundredMembers& group() {
  static const ThreeHundredMembers g;
  return g;
}

void BM_LevelBreakdownOf300Members(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(pm::GroupLevelBreakdown::from(group().progress, group().rules));
}
BENCHMARK(BM_LevelBreakdownOf300Members)->Unit(benchmark::kMicrosecond);

void BM_GlimpseOf300Members(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pm::GroupGlimpse::from(300, group().progress, group().rules));
}
BENCHMARK(BM_GlimpseOf300Members)->Unit(benchmark::kMicrosecond);

}  // namespace
