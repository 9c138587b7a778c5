// The pure rules behind the sleep, sport and screen-time screens. Runs with TZ=Europe/Brussels: clocks go
// forward on 29 March 2026 and back on 25 October 2026.
#include "features/screen_time/domain/sleep_night.h"
#include "features/screen_time/domain/usage_view_rules.h"
#include "features/sport/domain/sport_weeks.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

TEST(LoggedNightTest, ResolvesBedAndWakeIntoInstants) {
  struct Case {
    QDate wakeDate;
    int bed, wake;
    QDateTime bedAt, wakeAt;
    qint64 minutes;
  };
  const QDate june(2026, 6, 3);
  const Case cases[] = {
      {june, 23 * 60, 7 * 60, at(2026, 6, 2, 23), at(2026, 6, 3, 7), 8 * 60},
      {june, 1 * 60, 9 * 60, at(2026, 6, 3, 1), at(2026, 6, 3, 9), 8 * 60},
      {june, 7 * 60, 7 * 60, at(2026, 6, 2, 7), at(2026, 6, 3, 7), 24 * 60},  // equal: a whole day
      {QDate(2026, 3, 29), 23 * 60, 7 * 60, at(2026, 3, 28, 23), at(2026, 3, 29, 7), 7 * 60},     // spring
      {QDate(2026, 10, 25), 23 * 60, 7 * 60, at(2026, 10, 24, 23), at(2026, 10, 25, 7), 9 * 60},  // autumn
      {june, 23 * 60 + 30, 6 * 60 + 45, at(2026, 6, 2, 23, 30), at(2026, 6, 3, 6, 45), 7 * 60 + 15},
  };
  for (const Case& c : cases) {
    const LoggedNight n = resolveLoggedNight(c.wakeDate, c.bed, c.wake);
    EXPECT_EQ(n.bedtime, c.bedAt) << c.bed << " " << c.wake;
    EXPECT_EQ(n.wake, c.wakeAt) << c.bed << " " << c.wake;
    EXPECT_EQ(n.minutes(), c.minutes) << c.wakeDate.toString().toStdString();
  }
}

TEST(LoggedNightTest, ScheduleHoursAndTheLastNightLine) {
  EXPECT_EQ(scheduleHourOf(6 * 60 + 45), 6);  // 06:45 stores hour 6
  EXPECT_EQ(scheduleHourOf(0), 0);
  EXPECT_EQ(scheduleHourText(6), QStringLiteral("06:00"));
  EXPECT_EQ(scheduleHourText(23), QStringLiteral("23:00"));
  EXPECT_EQ(lastNightLine(std::nullopt), std::nullopt);
  EXPECT_EQ(lastNightLine(QString()), std::nullopt);
  EXPECT_EQ(lastNightLine(QStringLiteral("Logged manually")), QStringLiteral("Last night: Logged manually"));
}

SportSession session(const QString& type, const QDateTime& start, qint64 minutes) {
  return {type + start.toString(Qt::ISODate), type, minutes * 60, start, false};
}

TEST(SportWeeksTest, WeeksAcrossTheAutumnChange) {
  // Wednesday 11 November 2026; three weeks back is the week of 19 October, before the change.
  const QDateTime now = at(2026, 11, 11, 12);
  EXPECT_EQ(SportWeeks::mondays(now),
            (QList<QDate>{QDate(2026, 10, 19), QDate(2026, 10, 26), QDate(2026, 11, 2), QDate(2026, 11, 9)}));
  EXPECT_EQ(SportWeeks::selectedMonday(now, std::nullopt), QDate(2026, 11, 9));
  EXPECT_EQ(SportWeeks::selectedMonday(now, 0), QDate(2026, 10, 19));
  EXPECT_EQ(SportWeeks::selectedMonday(now, 3), QDate(2026, 11, 9));
  EXPECT_EQ(SportWeeks::heading(QDate(2026, 10, 19), false), QStringLiteral("Week of Oct 19"));
  EXPECT_EQ(SportWeeks::heading(QDate(2026, 11, 9), true), QStringLiteral("This week"));

  // The week holding the change (19 to 26 October, 169 hours) keeps its first and last minutes.
  const SportSession first = session("Running", at(2026, 10, 19, 0, 0), 30);
  const SportSession last = session("Running", at(2026, 10, 25, 23, 59), 30);
  const SportSession next = session("Running", at(2026, 10, 26, 0, 0), 30);
  EXPECT_TRUE(SportWeeks::inWeek(first, QDate(2026, 10, 19)));
  EXPECT_TRUE(SportWeeks::inWeek(last, QDate(2026, 10, 19)));
  EXPECT_FALSE(SportWeeks::inWeek(next, QDate(2026, 10, 19)));
  EXPECT_TRUE(SportWeeks::inWeek(next, QDate(2026, 10, 26)));

  // On the Monday of the change week itself, just after midnight.
  EXPECT_EQ(SportWeeks::mondays(at(2026, 10, 26, 0, 30)).last(), QDate(2026, 10, 26));
}

TEST(SportWeeksTest, ColumnsTotalsAndTheDonut) {
  const QDateTime now = at(2026, 11, 11, 12);
  std::vector<SportSession> sessions{
      session("Yoga", at(2026, 11, 9, 8), 20),     session("Running", at(2026, 11, 10, 8), 45),
      session("Yoga", at(2026, 11, 11, 8), 30),    session("Cycling", at(2026, 10, 20, 8), 60),
      session("Running", at(2026, 10, 12, 8), 90),  // before the four weeks
  };
  QList<SportWeekColumn> weeks = sportWeekColumns(sessions, now, std::nullopt);
  ASSERT_EQ(weeks.size(), 4);
  EXPECT_EQ(weeks[0].label, QStringLiteral("Oct 19"));
  EXPECT_EQ(weeks[0].bubbleTitle, QStringLiteral("Week of Oct 19"));
  EXPECT_EQ(weeks[0].bubbleValue, QStringLiteral("1h"));
  EXPECT_EQ(weeks[1].bubbleValue, QStringLiteral("0min"));  // an empty week
  EXPECT_EQ(weeks[3].bubbleTitle, QStringLiteral("This week"));
  EXPECT_EQ(weeks[3].total, 95 * 60);
  EXPECT_EQ(weeks[3].totals, (QList<std::pair<QString, qint64>>{{"Yoga", 50 * 60}, {"Running", 45 * 60}}));
  EXPECT_TRUE(weeks[3].selected);
  EXPECT_FALSE(weeks[0].selected);
  EXPECT_TRUE(showsSportDonut(weeks[3]));
  EXPECT_FALSE(showsSportDonut(weeks[0]));  // one type: bars only
  // Each column's sessions are the ones the week's list shows.
  for (const SportWeekColumn& w : weeks)
    EXPECT_EQ(w.sessions, SportWeeks::sessionsOfWeek(sessions, w.monday)) << w.label.toStdString();
  EXPECT_EQ(weeks[3].sessions, (QList<int>{0, 1, 2}));

  weeks = sportWeekColumns(sessions, now, 0);
  EXPECT_TRUE(weeks[0].selected);
  EXPECT_FALSE(weeks[3].selected);

  EXPECT_EQ(SportWeeks::minutesText(30 * 60 + 59), QStringLiteral("30min"));
  EXPECT_EQ(SportWeeks::minutesText(0), QStringLiteral("0min"));
  EXPECT_EQ(SportWeeks::pickedMinutes(30, 0), 30);  // a picked 0 is ignored
  EXPECT_EQ(SportWeeks::pickedMinutes(30, 45), 45);
  EXPECT_EQ(sportColorOf({{"Yoga", 0xFF9C27B0}}, "Yoga"), 0xFF9C27B0u);
  EXPECT_EQ(sportColorOf({}, "Other"), 0xFFFF9800u);
  EXPECT_EQ(sportTypes().first(), QStringLiteral("Running"));
  EXPECT_EQ(sportTypes().size(), 10);
}

TEST(UsageViewRulesTest, ReferenceLineByViewAndTarget) {
  using G = UsageGranularity;
  struct Case {
    G view;
    double target;
    QList<double> totals;
    std::optional<UsageReferenceLine> line;
  };
  const QList<double> bins{0, 0, 600};
  const std::optional<UsageReferenceLine> average = UsageReferenceLine{600, false, "dashed line = average"};
  const Case cases[] = {
      {G::week, 3600, bins, UsageReferenceLine{3600 * 7, true, "dashed line = weekly target"}},
      {G::day, 3600, bins, UsageReferenceLine{3600, true, "dashed line = daily target"}},
      {G::hour, 3600, bins, average},  // hours always average
      {G::week, 0, bins, average},
      {G::day, 0, bins, average},
      {G::hour, 0, bins, average},
      {G::day, 0, {0, 0, 0}, std::nullopt},  // every bar empty: no line
      {G::hour, 3600, {}, std::nullopt},
      {G::day, 3600, {0, 0}, UsageReferenceLine{3600, true, "dashed line = daily target"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usageReferenceLine(c.view, c.totals, c.target), c.line) << int(c.view) << " " << c.target;
  EXPECT_EQ(usageMinutesText(average->value), QStringLiteral("10m"));
  EXPECT_EQ(usageChartCaption(average, G::hour), QStringLiteral("dashed line = average"));
  EXPECT_EQ(usageChartCaption(average, G::day),
            QStringLiteral("dashed line = average  -  tap a bar to break it down"));
  EXPECT_EQ(usageChartCaption(std::nullopt, G::week), QStringLiteral("tap a bar to break it down"));
}

TEST(UsageViewRulesTest, StatisticsRowAndThePeakTie) {
  UsageStats s = usageStats(UsageGranularity::day, {0, 0, 600});
  EXPECT_EQ(s.total, 600);
  EXPECT_EQ(s.average, 600);
  EXPECT_EQ(s.averageLabel, QStringLiteral("Avg/day"));
  EXPECT_EQ(s.peak, 2);
  s = usageStats(UsageGranularity::hour, {120, 300, 300, 60});
  EXPECT_EQ(s.peak, 1);  // the first of equal bars
  EXPECT_EQ(s.averageLabel, QStringLiteral("Avg/hr"));
  EXPECT_EQ(s.average, 195);
  s = usageStats(UsageGranularity::week, {0, 0});
  EXPECT_EQ(s.peak, std::nullopt);
  EXPECT_EQ(s.average, 0);
  EXPECT_EQ(s.averageLabel, QStringLiteral("Avg/week"));
}

TEST(UsageViewRulesTest, WeekToDayToHourBackAndTheBase) {
  UsageViewStack stack;
  EXPECT_EQ(stack.current(), (UsageView{UsageGranularity::day, std::nullopt}));
  stack.selectBase({UsageGranularity::week, std::nullopt});
  UsageBin week{"W23", "1/6 - 7/6", false, QDate(2026, 6, 1), {}};
  auto target = usageDrillTarget(stack.current().granularity, week);
  ASSERT_TRUE(target);
  stack.drillInto(*target);
  EXPECT_EQ(stack.current(), (UsageView{UsageGranularity::day, QDate(2026, 6, 1)}));
  UsageBin day{"Tue", "Tue 2/6", false, QDate(2026, 6, 2), {}};
  stack.drillInto(*usageDrillTarget(stack.current().granularity, day));
  EXPECT_EQ(stack.current(), (UsageView{UsageGranularity::hour, QDate(2026, 6, 2)}));
  EXPECT_EQ(stack.base().granularity, UsageGranularity::week);  // the switch keeps the base
  EXPECT_TRUE(stack.canGoBack());
  EXPECT_EQ(usageDrillTarget(UsageGranularity::hour, UsageBin{"14", "14:00", false, std::nullopt, {}}),
            std::nullopt);
  stack.back();
  EXPECT_EQ(stack.current().granularity, UsageGranularity::day);
  stack.back();
  stack.back();  // never empties
  EXPECT_EQ(stack.depth(), 1);
  EXPECT_FALSE(stack.canGoBack());

  // A history-day tap, even twice on the same day, shows that day's hours alone.
  stack.drillInto({UsageGranularity::day, QDate(2026, 6, 1)});
  stack.showHoursOf(QDate(2026, 6, 3));
  EXPECT_EQ(stack.depth(), 1);
  EXPECT_EQ(stack.base(), (UsageView{UsageGranularity::hour, QDate(2026, 6, 3)}));
  EXPECT_EQ(usagePickedDay(at(2026, 6, 3, 0, 30), std::nullopt), QDate(2026, 6, 3));  // a calendar day
  EXPECT_EQ(usagePickedDay(at(2026, 6, 3, 12), 4), QDate(2026, 6, 1));
}

TEST(UsageViewRulesTest, ShareAndDurationTexts) {
  const double share = usageShare(90, 600);
  EXPECT_DOUBLE_EQ(share, 0.15);
  EXPECT_EQ(usagePercentText(share), QStringLiteral("15 %"));
  EXPECT_EQ(usageEntryDuration(90), QStringLiteral("2min"));
  EXPECT_EQ(usageEntryDuration(29), QStringLiteral("0min"));
  EXPECT_EQ(usageEntryDuration(3900), QStringLiteral("1h 5m"));
  EXPECT_EQ(usageShare(90, 0), 0);
  EXPECT_EQ(usageBubbleValue(29), QStringLiteral("No usage"));
  EXPECT_EQ(usageBubbleValue(90), QStringLiteral("2m"));
}

}  // namespace
}  // namespace pm::test
