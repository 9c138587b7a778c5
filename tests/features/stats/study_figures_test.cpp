#include "core/domain/category_level.h"
#include "features/stats/domain/local_calendar.h"
#include "features/stats/domain/study_figures.h"

#include <gtest/gtest.h>

#include <ctime>

namespace pm {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

Session study(const QDateTime& start, const QDateTime& end, std::optional<QString> topic = std::nullopt,
              const QString& category = QStringLiteral("study")) {
  Session s;
  s.durationSeconds = start.secsTo(end);
  s.completedAt = end;
  s.topicId = std::move(topic);
  s.category = category;
  return s;
}

UsageSummary summary(const std::vector<Session>& sessions, const QDateTime& now, int cutoff = 3) {
  return computeUsageSummary(StudySpans(sessions), cutoff, now);
}

// ---------------------------------------------------------------------------------------------- summary

TEST(UsageSummary, ASessionAcrossTheCutoffCountsOnBothLogicalDays) {
  const QDateTime now = at(2026, 5, 20, 12);
  const UsageSummary s = summary({study(at(2026, 5, 20, 2), at(2026, 5, 20, 4))}, now);
  EXPECT_EQ(s.todaySeconds, 3600);
  EXPECT_EQ(s.last7, (std::array<int, 7>{0, 0, 0, 0, 0, 3600, 3600}));
  EXPECT_EQ(s.perDay, (QMap<QString, int>{{QStringLiteral("2026-05-19"), 3600}, {QStringLiteral("2026-05-20"), 3600}}));
  EXPECT_EQ(s.totalSeconds, 7200);
}

TEST(UsageSummary, SportNeverCountsAndAFutureSessionOnlyInPerDayAndTotal) {
  const QDateTime now = at(2026, 5, 20, 12);
  Session soft = study(at(2026, 5, 20, 9), at(2026, 5, 20, 10));
  soft.source = QStringLiteral("soft");
  Session exam = study(at(2026, 5, 19, 9), at(2026, 5, 19, 10));
  exam.mode = QStringLiteral("exam");
  const UsageSummary s = summary({soft, exam, study(at(2026, 5, 20, 7), at(2026, 5, 20, 8), {}, QStringLiteral("sport")),
                                  study(at(2026, 5, 22, 10), at(2026, 5, 22, 11))},
                                 now);
  EXPECT_EQ(s.todaySeconds, 3600);
  EXPECT_EQ(s.last7, (std::array<int, 7>{0, 0, 0, 0, 0, 3600, 3600}));
  EXPECT_EQ(s.perDay.value(QStringLiteral("2026-05-22")), 3600);
  EXPECT_EQ(s.totalSeconds, 3 * 3600);
}

TEST(UsageSummary, LastSevenCountsCalendarDaysAcrossAClockChange) {
  // 29 March 2026 has 23 hours in Brussels: 23 March is still seven calendar days before 30 March.
  const QDateTime now = at(2026, 3, 30, 12);
  const UsageSummary s = summary({study(at(2026, 3, 23, 10), at(2026, 3, 23, 11)),
                                  study(at(2026, 3, 24, 10), at(2026, 3, 24, 10, 30))},
                                 now);
  EXPECT_EQ(s.last7, (std::array<int, 7>{1800, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.perDay.size(), 2);
}

// --------------------------------------------------------------------------------------------- progress

CategorySettings withStudyTarget(int minutes, FocusMode mode = FocusMode::normal) {
  CategorySettings c;
  c.focusModeName = mode == FocusMode::holidays ? QStringLiteral("holidays") : QStringLiteral("normal");
  c.modeTargets.insert(CategorySettings::modeTargetKey(mode, TrackingCategory::study), minutes);
  return c;
}

TEST(StudyProgress, TheStreakMustEndTodayWhileGoalDaysCountEveryDay) {
  UsageSummary s;
  s.last7 = {0, 0, 0, 18000, 18000, 18000, 0};
  s.perDay = {{QStringLiteral("a"), 18000}, {QStringLiteral("b"), 18000}, {QStringLiteral("c"), 18000}, {QStringLiteral("d"), 60}};
  s.totalSeconds = 3 * 18000 + 60;
  CategoryProgress p = studyProgressFrom(withStudyTarget(300), s);
  EXPECT_EQ(p.streak, 0);
  EXPECT_EQ(p.level, CategoryLevel::fromXp(categoryXpFrom(3, 0, s.totalSeconds / 60)));
  EXPECT_EQ(p.history[3], 1.0);
  EXPECT_EQ(p.historyLabels.last(), QStringLiteral("Today"));
  EXPECT_EQ(p.historyLabels.first(), QStringLiteral("6d ago"));

  s.last7[6] = 18000;
  s.todaySeconds = 18000;
  s.perDay.insert(QStringLiteral("e"), 18000);
  p = studyProgressFrom(withStudyTarget(300), s);
  EXPECT_EQ(p.streak, 4);
  EXPECT_EQ(p.progress, 1.0);
  EXPECT_EQ(p.level, CategoryLevel::fromXp(categoryXpFrom(4, 4, (s.totalSeconds) / 60)));
}

TEST(StudyProgress, LabelZeroTargetAndSwitchedOff) {
  UsageSummary s;
  s.todaySeconds = 3900;
  s.last7 = {100, 0, 0, 0, 0, 0, 3900};
  s.perDay = {{QStringLiteral("a"), 3900}};
  EXPECT_EQ(studyProgressFrom(withStudyTarget(300), s).label, QStringLiteral("1h 5m / 5h"));

  const CategoryProgress holidays = studyProgressFrom(withStudyTarget(0, FocusMode::holidays), s);
  EXPECT_EQ(holidays.progress, 0.0);
  EXPECT_EQ(holidays.history, QList<double>(7, 0.0));
  EXPECT_EQ(holidays.streak, 0);
  EXPECT_TRUE(holidays.tracked);

  CategorySettings off;
  off.studyEnabled = false;
  EXPECT_EQ(studyProgressFrom(off, s), CategoryProgress::untracked(TrackingCategory::study));
}

// ------------------------------------------------------------------------------------------ 30-day stats

TEST(StudyStats, OnlyEmptySessionsGiveTheZeroValue) {
  const QDateTime now = at(2026, 5, 20, 12);
  EXPECT_EQ(computeStudyStats(StudySpans({study(now.addSecs(-60), now.addSecs(-60))}), 3, now), StudyStats{});
  EXPECT_FALSE(computeStudyStats(StudySpans(), 3, now).bestDay);
}

TEST(StudyStats, BestDayTieKeepsTheDayTouchedFirst) {
  const QDateTime now = at(2026, 5, 20, 12);  // a Wednesday
  const StudyStats s = computeStudyStats(StudySpans({study(at(2026, 5, 19, 10), at(2026, 5, 19, 11)),
                                                     study(at(2026, 5, 18, 10), at(2026, 5, 18, 11)),
                                                     study(at(2026, 5, 20, 9), at(2026, 5, 20, 9, 30)),
                                                     study(at(2026, 5, 20, 10), at(2026, 5, 20, 10, 0)),
                                                     study(at(2026, 4, 1, 10), at(2026, 4, 1, 11))}),
                                         3, now);
  EXPECT_EQ(s.bestDay, at(2026, 5, 19, 0));
  EXPECT_EQ(s.bestDaySeconds, 3600);
  EXPECT_EQ(s.streak, 3);
  EXPECT_EQ(s.sessionCount, 3);          // the empty one and the one outside the window are left out
  EXPECT_EQ(s.weekSeconds, 3 * 3600 - 1800);
  EXPECT_EQ(s.avgPerActiveDay, 3000);    // 9000 s over 3 days
  EXPECT_EQ(s.avgPerSession, 3000);
}

TEST(StudyStats, AveragesRoundHalvesAwayFromZero) {
  const QDateTime now = at(2026, 5, 20, 12);
  Session a = study(at(2026, 5, 19, 10), at(2026, 5, 19, 11));
  Session b = study(at(2026, 5, 20, 10), at(2026, 5, 20, 11));
  b.durationSeconds = 3601;
  b.completedAt = at(2026, 5, 20, 11).addSecs(1);
  const StudyStats r = computeStudyStats(StudySpans({a, b}), 3, now);
  EXPECT_EQ(r.avgPerActiveDay, 3601);  // 7201 / 2 = 3600.5
  EXPECT_EQ(r.avgPerSession, 3601);
}

// ------------------------------------------------------------------------------------------- breakdowns

StudyBreakdown breakdown(const std::vector<Session>& sessions, StudyGranularity g, std::optional<QDate> anchor,
                         const QDateTime& now, int cutoff = 3) {
  return computeStudyBreakdown(StudySpans(sessions), StudyView{g, anchor}, cutoff, now);
}

TEST(StudyBreakdown, TwelveEmptyWeeksEndWithTheCurrentOne) {
  const QDateTime now = at(2026, 6, 3, 12);  // Wednesday; the week starts on 1 June
  const StudyBreakdown b = breakdown({}, StudyGranularity::week, std::nullopt, now);
  ASSERT_EQ(b.bins.size(), 12);
  EXPECT_FALSE(b.hasData());
  EXPECT_EQ(b.title, QStringLiteral("Last 12 weeks"));
  EXPECT_TRUE(b.bins.last().isCurrent);
  EXPECT_FALSE(b.bins.first().isCurrent);
  EXPECT_EQ(b.bins.last().shortLabel, QStringLiteral("1/6"));
  EXPECT_EQ(b.bins.last().label, QStringLiteral("1/6 - 7/6"));
  EXPECT_EQ(b.bins.first().start, at(2026, 3, 16, 0));  // eleven calendar weeks back, across the clock change
  for (const StudyBin& bin : b.bins) EXPECT_TRUE(bin.secondsByTopic.empty());
}

TEST(StudyBreakdown, WeeksAndDaysFileSecondsByTopic) {
  const QDateTime now = at(2026, 6, 3, 12);
  const std::vector<Session> sessions{study(at(2026, 6, 2, 10), at(2026, 6, 2, 11), QStringLiteral("t1")),
                                      study(at(2026, 6, 3, 2), at(2026, 6, 3, 2, 30)),  // Tuesday's logical day
                                      study(at(2026, 5, 31, 10), at(2026, 5, 31, 10, 10), QStringLiteral("t1"))};
  const StudyBreakdown weeks = breakdown(sessions, StudyGranularity::week, std::nullopt, now);
  EXPECT_EQ(weeks.bins[11].secondsByTopic, (std::map<std::optional<QString>, int>{{std::nullopt, 1800}, {QStringLiteral("t1"), 3600}}));
  EXPECT_EQ(weeks.bins[10].total(), 600);

  const StudyBreakdown days = breakdown(sessions, StudyGranularity::day, std::nullopt, now);
  EXPECT_EQ(days.title, QStringLiteral("Last 7 days"));
  ASSERT_EQ(days.bins.size(), 7);
  EXPECT_EQ(days.bins[6].shortLabel, QStringLiteral("Wed"));
  EXPECT_EQ(days.bins[6].label, QStringLiteral("3/6"));
  EXPECT_TRUE(days.bins[6].isCurrent);
  EXPECT_EQ(days.bins[5].total(), 5400);
  EXPECT_EQ(days.bins[3].total(), 600);

  const StudyBreakdown week = breakdown(sessions, StudyGranularity::day, QDate(2026, 5, 28), now);
  EXPECT_EQ(week.title, QStringLiteral("Week of 25/5 - 31/5"));
  EXPECT_EQ(week.bins[0].shortLabel, QStringLiteral("Mon"));
  EXPECT_EQ(week.bins[6].total(), 600);
  EXPECT_EQ(week.bins[6].start, at(2026, 5, 31, 0));
  for (const StudyBin& bin : week.bins) EXPECT_FALSE(bin.isCurrent);
}

TEST(StudyBreakdown, HourViewStartsAtTheCutoff) {
  const QDateTime now = at(2026, 6, 3, 12);
  const std::vector<Session> sessions{study(at(2026, 6, 3, 2, 30), at(2026, 6, 3, 3, 30), QStringLiteral("t"))};
  const StudyBreakdown today = breakdown(sessions, StudyGranularity::hour, std::nullopt, now);
  EXPECT_EQ(today.title, QStringLiteral("Hours today"));
  ASSERT_EQ(today.bins.size(), 24);
  EXPECT_EQ(today.bins[0].label, QStringLiteral("3a - 4a"));
  EXPECT_EQ(today.bins[23].label, QStringLiteral("2a - 3a"));
  EXPECT_EQ(today.bins[0].shortLabel, QStringLiteral("3a"));
  EXPECT_EQ(today.bins[6].shortLabel, QStringLiteral("9a"));
  EXPECT_EQ(today.bins[1].shortLabel, QString());
  EXPECT_EQ(today.bins[0].total(), 1800);
  EXPECT_EQ(today.bins[23].total(), 0);
  EXPECT_TRUE(today.bins[9].isCurrent);
  EXPECT_FALSE(today.bins[0].start);

  const StudyBreakdown before = breakdown(sessions, StudyGranularity::hour, QDate(2026, 6, 2), now);
  EXPECT_EQ(before.title, QStringLiteral("Hours on 2/6"));
  EXPECT_EQ(before.bins[23].total(), 1800);
  EXPECT_EQ(before.bins[0].total(), 0);
  for (const StudyBin& bin : before.bins) EXPECT_FALSE(bin.isCurrent);
}

TEST(StudyBreakdown, TheRepeatedHourOfTheAutumnChangeAdvances) {
  // 25 October 2026 in Brussels: 02:00-03:00 happens twice. 01:30 CEST to 03:30 CET is three hours.
  const QDateTime start = at(2026, 10, 25, 1, 30);
  const QDateTime end = start.addSecs(3 * 3600);
  ASSERT_EQ(end.time(), QTime(3, 30));
  const StudyBreakdown b =
      breakdown({study(start, end)}, StudyGranularity::hour, QDate(2026, 10, 25), at(2026, 10, 26, 12), 0);
  EXPECT_EQ(b.bins[1].total(), 1800);
  EXPECT_EQ(b.bins[2].total(), 7200);
  EXPECT_EQ(b.bins[3].total(), 1800);
}

// ------------------------------------------------------------------------------------------------ rhythm

TEST(StudyRhythm, HoursAndWeekdaysOfTheLastThirtyDays) {
  const QDateTime now = at(2026, 6, 3, 12);
  const StudySpans spans({study(at(2026, 6, 2, 9, 30), at(2026, 6, 2, 11)),           // a Tuesday
                          study(at(2026, 6, 2, 1), at(2026, 6, 2, 2)),                // Monday's logical day
                          study(at(2026, 5, 3, 9), at(2026, 5, 3, 10)),               // 31 days back
                          study(at(2026, 6, 1, 9), at(2026, 6, 1, 10), {}, QStringLiteral("sport"))});
  const QList<int> hours = hourOfDayHistogram(spans, now);
  ASSERT_EQ(hours.size(), 24);
  EXPECT_EQ(hours[9], 1800);
  EXPECT_EQ(hours[10], 3600);
  EXPECT_EQ(hours[1], 3600);
  const QList<int> days = dayOfWeekHistogram(spans, 3, now);
  EXPECT_EQ(days, (QList<int>{3600, 5400, 0, 0, 0, 0, 0}));
}

TEST(HourLabel, Table) {
  const std::pair<int, const char*> cases[] = {{0, "12a"}, {1, "1a"}, {11, "11a"}, {12, "12p"}, {13, "1p"}, {23, "11p"}};
  for (const auto& [hour, text] : cases) EXPECT_EQ(hourLabel(hour), QString::fromLatin1(text)) << hour;
}

}  // namespace
}  // namespace pm

namespace pm {
namespace {

TEST(StudySpans, LocalEndsInTheRepeatedHourKeepTheirInstant) {
  // 02:30 happens twice on 25 October 2026 in Brussels: 00:30 and 01:30 UTC.
  const qint64 first = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch();
  std::vector<Session> sessions;
  for (const qint64 ms : {first, first + 3'600'000, first + 7'200'000}) {
    Session s;
    s.durationSeconds = 60;
    s.completedAt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    sessions.push_back(s);
  }
  Session utc;
  utc.durationSeconds = 60;
  utc.completedAt = QDateTime::fromMSecsSinceEpoch(first, Qt::UTC);
  sessions.push_back(utc);
  const StudySpans spans(sessions);
  ASSERT_EQ(spans.spans().size(), 4u);
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    EXPECT_EQ(spans.spans()[i].endMs, sessions[i].completedAt.toMSecsSinceEpoch()) << i;
    EXPECT_EQ(spans.spans()[i].startMs, spans.spans()[i].endMs - 60'000) << i;
  }
}

}  // namespace
}  // namespace pm

namespace pm {
namespace {

// The offsets table must agree with the C library, also when Qt cannot name the zone (a TZ given as a
// file path).
TEST(LocalCalendar, AgreesWithTheLibraryAcrossBothChanges) {
  const QByteArray saved = qgetenv("TZ");
  for (const char* tz : {"Europe/Brussels", ":/usr/share/zoneinfo/Europe/Brussels"}) {
    qputenv("TZ", tz);
    tzset();
    const qint64 from = QDateTime(QDate(2026, 3, 28), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2026, 10, 27), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const LocalCalendar calendar(from, to);
    for (qint64 ms = from; ms < to; ms += 15 * 60'000) {
      const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
      ASSERT_EQ(calendar.offsetMs(ms), local.offsetFromUtc() * 1000) << tz << " " << ms;
      ASSERT_EQ(calendar.hour(ms), local.time().hour()) << tz << " " << ms;
    }
    EXPECT_EQ(calendar.instant(QDate(2026, 3, 29), 2 * 3'600'000),  // skipped: moves forward by the gap
              QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(calendar.instant(QDate(2026, 10, 25), 2 * 3'600'000),  // repeated: the first one
              QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
  }
  qputenv("TZ", saved);
  tzset();
}

}  // namespace
}  // namespace pm

#include "features/screen_time/domain/focus_interval.h"

namespace pm {
namespace {

TEST(MergeIntervals, DropsEmptySortsAndFoldsOverlappingOrTouching) {
  const QList<FocusInterval> in{{50, 60}, {10, 20}, {5, 5}, {20, 30}, {15, 18}, {40, 39}, {55, 70}};
  EXPECT_EQ(mergeIntervals(in), (QList<FocusInterval>{{10, 30}, {50, 70}}));
  EXPECT_TRUE(mergeIntervals({}).isEmpty());
}

}  // namespace
}  // namespace pm
