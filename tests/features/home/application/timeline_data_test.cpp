#include "features/home/application/timeline_data.h"

#include "core/utils/larchwell_date_utils.h"

#include <QMap>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
QString key(const QDate& d) { return LarchwellDateUtils::dateKey(d); }

Session session(const QString& id, const QDateTime& start, const QDateTime& end) {
  Session s;
  s.id = id;
  s.completedAt = end;
  s.durationSeconds = start.secsTo(end);
  return s;
}

SleepRecord night(const QString& date, const QDateTime& bed, const QDateTime& wake, const QString& source = "manual") {
  return SleepRecord{.id = date + source, .date = date, .bedtime = bed, .wakeTime = wake, .source = source, .syncedToServer = false, .lat = {}, .lon = {}, .locationId = {}};
}

const TopicsById kTopics = topicsById({Topic{"math", "Math", 0xFF2196F3, true}, Topic{"old", "Latin", 0xFF9C27B0, false}});

// Settings with nothing planned: no scheduled sleep, no windows.
CategorySettings quiet() {
  CategorySettings s;
  s.sleepEnabled = false;
  return s;
}

TEST(SessionToEntry, EachKindOfSessionBecomesItsEntry) {
  const QDateTime start = at(2026, 6, 3, 9), end = at(2026, 6, 3, 10);
  const QMap<QString, Argb> sportColors{{"Running", 0xFF112233}};
  struct Case {
    const char* name;
    std::function<void(Session&)> edit;
    TrackingCategory category;
    std::optional<QString> label;
    std::optional<Argb> color;
    bool hasId, isAuto, isExam;
  };
  const Case cases[] = {
      {"sport with its colour", [](Session& s) { s.category = "sport"; s.sportType = "Running"; },
       TrackingCategory::sport, "Running", 0xFF112233, true, false, false},
      {"sport of another type", [](Session& s) { s.category = "sport"; s.sportType = "Chess boxing"; },
       TrackingCategory::sport, "Chess boxing", std::nullopt, true, false, false},
      {"study with topic", [](Session& s) { s.topicId = "math"; }, TrackingCategory::study, "Math", 0xFF2196F3,
       true, false, false},
      {"archived topic still named", [](Session& s) { s.topicId = "old"; }, TrackingCategory::study, "Latin",
       0xFF9C27B0, true, false, false},
      {"deleted topic", [](Session& s) { s.topicId = "gone"; }, TrackingCategory::study, std::nullopt, std::nullopt,
       true, false, false},
      {"soft", [](Session& s) { s.source = "soft"; }, TrackingCategory::study, std::nullopt, std::nullopt, true,
       true, false},
      {"exam with topic", [](Session& s) { s.mode = "exam"; s.topicId = "math"; }, TrackingCategory::study,
       "Math exam", 0xFF2196F3, false, false, true},
      {"exam without topic", [](Session& s) { s.mode = "exam"; s.topicId = ""; }, TrackingCategory::study,
       "Exam exam", std::nullopt, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = session("s1", start, end);
    c.edit(s);
    const TimelineEntry e = sessionToEntry(s, kTopics, sportColors);
    EXPECT_EQ(e.start, start);
    EXPECT_EQ(e.end, end);
    EXPECT_EQ(e.category, c.category);
    EXPECT_EQ(e.label, c.label);
    EXPECT_EQ(e.colorOverride, c.color);
    EXPECT_EQ(e.sessionId.has_value(), c.hasId);
    EXPECT_EQ(e.isAuto, c.isAuto);
    EXPECT_EQ(e.isExam, c.isExam);
    EXPECT_FALSE(e.planned);
  }
}

TEST(SessionToEntry, ABackwardSpanFromAnotherDeviceIsZeroLength) {
  Session s = session("s1", at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  s.durationSeconds = -600;
  const TimelineEntry e = sessionToEntry(s, kTopics, {});
  EXPECT_EQ(e.start, at(2026, 6, 3, 10, 10));
  EXPECT_EQ(e.end, e.start);
}

TEST(PlannedEntries, ClippingAtNow) {
  const QDate day(2026, 6, 3);
  const QDateTime now = at(2026, 6, 3, 12);
  struct Case {
    int startMin, endMin;
    std::optional<std::pair<QDateTime, QDateTime>> shown;
  };
  const Case cases[] = {
      {11 * 60, 13 * 60, std::pair{now, at(2026, 6, 3, 13)}},  // half over: from now
      {10 * 60, 11 * 60 + 59, std::nullopt},                   // ended a minute ago
      {11 * 60, 12 * 60, std::pair{now, now}},                 // ends exactly now: zero length
      {14 * 60, 15 * 60, std::pair{at(2026, 6, 3, 14), at(2026, 6, 3, 15)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startMin);
    const auto entries = plannedEntriesForDay(day, {}, {}, false, now, {TimeWindow{c.startMin, c.endMin}}, quiet(),
                                              kTopics, {});
    if (!c.shown) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, TrackingCategory::screenTime);
    EXPECT_TRUE(entries[0].planned);
    EXPECT_EQ(entries[0].start, c.shown->first);
    EXPECT_EQ(entries[0].end, c.shown->second);
  }
}

TEST(PlannedEntries, OrderAndKindsOfADay) {
  const QDate day(2026, 6, 3);
  const QDateTime now = at(2026, 6, 3, 6);
  CategorySettings s;  // sleep 23 to 7, enabled
  s.focusModeName = "blocus";
  s.workWindows = {"480-600", "840-960"};
  const QList<ExamBlock> exams{ExamBlock{"x1", key(day), "", 600, 660}, ExamBlock{"x2", key(day), "math", 700, 720}};
  const QList<PlannedHours> plans{PlannedHours{"p1", key(day), "math", 0}, PlannedHours{"p2", key(day), "gone", 1}};
  const auto e = plannedEntriesForDay(day, exams, plans, false, now, {TimeWindow{1200, 1260}}, s, kTopics,
                                      TimeWindow::decodeList(s.workWindows));
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].label, "Exam exam");
  EXPECT_TRUE(e[0].isExam);
  EXPECT_EQ(e[1].label, "Math exam");
  EXPECT_EQ(e[1].colorOverride, 0xFF2196F3u);
  EXPECT_EQ(e[2].label, "Math");  // the morning block 08:00-10:00
  EXPECT_EQ(e[2].start, at(2026, 6, 3, 8));
  EXPECT_FALSE(e[3].label.has_value());  // the afternoon block of a deleted topic
  EXPECT_FALSE(e[3].colorOverride.has_value());
  EXPECT_EQ(e[4].category, TrackingCategory::screenTime);
  EXPECT_EQ(e[5].category, TrackingCategory::sleep);
  for (const TimelineEntry& x : e) {
    EXPECT_TRUE(x.planned);
    EXPECT_FALSE(x.sessionId.has_value());
    EXPECT_FALSE(x.isAuto);
  }

  for (const char* mode : {"normal", "holidays"}) {
    SCOPED_TRACE(mode);
    s.focusModeName = mode;
    const auto none = plannedEntriesForDay(day, {}, plans, true, now, {}, s, kTopics, TimeWindow::decodeList(s.workWindows));
    EXPECT_TRUE(none.empty());
  }
}

TEST(PlannedEntries, ScheduledSleep) {
  const QDate day(2026, 6, 3);
  const QDateTime now = at(2026, 6, 3, 0);
  struct Case {
    int bed, wake;
    bool enabled, recorded;
    std::optional<std::pair<QDateTime, QDateTime>> span;
  };
  const Case cases[] = {
      {23, 7, true, false, std::pair{at(2026, 6, 3, 23), at(2026, 6, 4, 7)}},
      {1, 9, true, false, std::pair{at(2026, 6, 3, 1), at(2026, 6, 3, 9)}},
      {22, 22, true, false, std::pair{at(2026, 6, 3, 22), at(2026, 6, 4, 22)}},  // equal hours: 24 hours
      {23, 7, false, false, std::nullopt},
      {23, 7, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bed << "-" << c.wake << " " << c.enabled << c.recorded);
    CategorySettings s;
    s.sleepBedtimeHour = c.bed;
    s.sleepWakeHour = c.wake;
    s.sleepEnabled = c.enabled;
    const auto e = plannedEntriesForDay(day, {}, {}, c.recorded, now, {}, s, kTopics, {});
    if (!c.span) {
      EXPECT_TRUE(e.empty());
      continue;
    }
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].start, c.span->first);
    EXPECT_EQ(e[0].end, c.span->second);
  }
}

TEST(PlannedEntries, A0900ExamStaysAt0900OnClockChangeDays) {
  for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
    SCOPED_TRACE(day.toString().toStdString());
    const auto e = plannedEntriesForDay(day, {ExamBlock{"x", key(day), "math", 540, 600}}, {}, true,
                                        at(2026, 1, 1, 0), {}, quiet(), kTopics, {});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].start, QDateTime(day, QTime(9, 0)));
    EXPECT_EQ(e[0].end, QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(e[0].duration(), std::chrono::hours(1));
  }
}

TEST(Bucketing, SessionsGoToTheDateOfTheirStart) {
  const auto buckets = bucketSessionsByDay({session("a", at(2026, 6, 2, 23), at(2026, 6, 3, 1)),
                                            session("b", at(2026, 6, 3, 8), at(2026, 6, 3, 9)),
                                            session("c", at(2026, 6, 2, 8), at(2026, 6, 2, 9))});
  ASSERT_EQ(buckets.size(), 2);
  ASSERT_EQ(buckets["2026-06-02"].size(), 2u);
  EXPECT_EQ(buckets["2026-06-02"][0].id, "a");  // input order kept
  EXPECT_EQ(buckets["2026-06-02"][1].id, "c");
  EXPECT_EQ(buckets["2026-06-03"][0].id, "b");
}

// A small week: now is Wednesday 3 June 2026, 12:00.
class TimelineDays : public ::testing::Test {
 protected:
  QDateTime now = at(2026, 6, 3, 12);
  TimelineRecords records;
  QMap<QString, DayPlan> plans;

  void SetUp() override {
    records.topics = kTopics;
    records.dayPlan = [this](const QString& k) { return plans.value(k); };
  }
  std::vector<TimelineEntry> strip() { return todayTimelineEntries(now, records); }
  EntryColumns columns() { return weekTimelineColumns(now, records); }
  static int countSleep(const std::vector<TimelineEntry>& entries, bool planned) {
    return int(std::count_if(entries.begin(), entries.end(), [&](const TimelineEntry& e) {
      return e.category == TrackingCategory::sleep && e.planned == planned;
    }));
  }
};

TEST_F(TimelineDays, TheStripChoosesSessionsByTheirEnd) {
  records.settings = quiet();
  const QDateTime midnight = at(2026, 6, 3, 0);
  records.sessions = {session("in", midnight.addSecs(-49 * 3600), midnight.addSecs(-47 * 3600)),
                      session("out", midnight.addSecs(-50 * 3600), midnight.addSecs(-49 * 3600)),
                      session("across", at(2026, 6, 2, 23), at(2026, 6, 3, 1)),
                      session("tomorrow", at(2026, 6, 4, 8), at(2026, 6, 4, 9))};
  const auto e = strip();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].sessionId, "in");
  EXPECT_EQ(e[1].sessionId, "across");

  // The 29-day view files the same session under the day it started.
  const EntryColumns c = columns();
  ASSERT_EQ(c.size(), 29u);
  ASSERT_EQ(c[13].size(), 1u);
  EXPECT_EQ(c[13][0].sessionId, "across");
  EXPECT_TRUE(c[14].empty());
}

TEST_F(TimelineDays, ARecordedNightDatedTomorrowReplacesTonightsScheduleButIsNotDrawnAhead) {
  records.nights = {night("2026-06-04", at(2026, 6, 3, 23, 30), at(2026, 6, 4, 7, 15))};
  const auto e = strip();
  EXPECT_EQ(countSleep(e, true), 2);   // the nights of tomorrow and the day after, not tonight
  EXPECT_EQ(countSleep(e, false), 0);  // only today's record is drawn on the strip
  for (const TimelineEntry& x : e) EXPECT_NE(x.start, at(2026, 6, 3, 23));

  const EntryColumns c = columns();
  // Today: last night's schedule in full (it lies in the past), no schedule for tonight.
  ASSERT_EQ(countSleep(c[14], true), 1);
  EXPECT_EQ(c[14][0].start, at(2026, 6, 2, 23));
  EXPECT_EQ(c[14][0].end, at(2026, 6, 3, 7));
  EXPECT_EQ(countSleep(c[15], false), 0);
  EXPECT_EQ(countSleep(c[15], true), 1);
}

TEST_F(TimelineDays, TodaysNightIsDrawnAndSeveralNightsOfOneDateShowOne) {
  records.settings = quiet();
  records.nights = {night("2026-06-03", at(2026, 6, 2, 23), at(2026, 6, 3, 7), "manual"),
                    night("2026-06-03", at(2026, 6, 2, 22), at(2026, 6, 3, 6), "auto:screen"),
                    night("2026-06-01", at(2026, 5, 31, 23), at(2026, 6, 1, 7), "auto:screen"),
                    night("2026-06-01", at(2026, 6, 1, 0), at(2026, 6, 1, 8), "auto:schedule")};
  const auto e = strip();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].start, at(2026, 6, 2, 23));  // the first of today's date in store order
  EXPECT_FALSE(e[0].isAuto);

  const EntryColumns c = columns();
  ASSERT_EQ(c[14].size(), 1u);
  EXPECT_EQ(c[14][0].start, at(2026, 6, 2, 23));
  ASSERT_EQ(c[12].size(), 1u);
  EXPECT_EQ(c[12][0].start, at(2026, 6, 1, 0));  // two automatic: the last in store order
  EXPECT_TRUE(c[12][0].isAuto);
}

TEST_F(TimelineDays, AWindowPastMidnightRunsIntoTheNextDay) {
  records.settings = quiet();
  records.settings.screenTimeWindows = {"1320-1500"};  // 22:00 to 01:00, as another device may store it
  const auto e = strip();
  ASSERT_EQ(e.size(), 3u);  // one for each of the three days
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e[i].start, at(2026, 6, 3 + i, 22));
    EXPECT_EQ(e[i].end, at(2026, 6, 4 + i, 1));
  }
}

TEST_F(TimelineDays, SwitchedOffCategoriesHideOnlyTheScheduledSleep) {
  records.settings.studyEnabled = false;
  records.settings.sportEnabled = false;
  records.settings.screenTimeEnabled = false;
  records.settings.sleepEnabled = false;
  records.settings.screenTimeWindows = {"1200-1260"};
  Session sport = session("run", at(2026, 6, 3, 8), at(2026, 6, 3, 9));
  sport.category = "sport";
  records.sessions = {sport, session("study", at(2026, 6, 3, 10), at(2026, 6, 3, 11))};
  records.nights = {night("2026-06-03", at(2026, 6, 2, 23), at(2026, 6, 3, 7))};
  plans["2026-06-03"] = DayPlan{{ExamBlock{"x", "2026-06-03", "math", 14 * 60, 15 * 60}}, {}};
  const auto e = strip();
  // night, run, study, exam, and the screen-time window of each of the three days
  EXPECT_EQ(e.size(), 7u);
  EXPECT_EQ(countSleep(e, true), 0);
}

TEST_F(TimelineDays, ColumnDatesAreCalendarDatesAcrossClockChanges) {
  records.settings = quiet();
  struct Case {
    QDateTime now;
    int column;
    QDate date;
  };
  // 24-hour steps from these instants would land on the wrong date.
  const Case cases[] = {{at(2026, 3, 30, 0, 30), 13, QDate(2026, 3, 29)},
                        {at(2026, 3, 28, 23, 30), 15, QDate(2026, 3, 29)},
                        {at(2026, 10, 25, 0, 30), 15, QDate(2026, 10, 26)},
                        {at(2026, 10, 26, 23, 30), 13, QDate(2026, 10, 25)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    now = c.now;
    EXPECT_EQ(weekTimelineDays(now)[c.column], c.date);
    // A session of 09:00 on that date lands in that column, and a 09:00 exam planned there stays at 09:00.
    records.sessions = {session("s", QDateTime(c.date, QTime(9, 0)), QDateTime(c.date, QTime(10, 0)))};
    plans.clear();
    plans[key(c.date)] = DayPlan{{ExamBlock{"x", key(c.date), "math", 540, 600}}, {}};
    const EntryColumns cols = columns();
    const auto& col = cols[c.column];
    ASSERT_GE(col.size(), 1u);
    EXPECT_EQ(col[0].start, QDateTime(c.date, QTime(9, 0)));
    EXPECT_EQ(col.back().start, QDateTime(c.date, QTime(9, 0)));
    EXPECT_EQ(col.size(), c.column > 14 ? 2u : 1u);  // the exam shows only from today on
  }
}

TEST(NextPlannedWork, PicksTheFirstBlockOrExamThatEndsAfterNow) {
  const QDate day(2026, 6, 3);
  CategorySettings normal;  // the pill offers blocks in every mode
  normal.workWindows = {"480-600", "840-960"};
  const DayPlan math{{}, {PlannedHours{"p", key(day), "math", 0}}};
  const DayPlan bare{{ExamBlock{"x", key(day), "", 660, 720}}, {PlannedHours{"p", key(day), "gone", 1}}};
  struct Case {
    const char* name;
    QDateTime now;
    DayPlan plan;
    std::optional<PlannedWork> expected;
  };
  const Case cases[] = {
      {"a block of a topic", at(2026, 6, 3, 9), math,
       PlannedWork{"Math", 0xFF2196F3, at(2026, 6, 3, 8), at(2026, 6, 3, 10)}},
      {"nothing left", at(2026, 6, 3, 10), math, std::nullopt},
      {"an exam without topic", at(2026, 6, 3, 10, 30), bare,
       PlannedWork{"exam", 0xFF4CAF50, at(2026, 6, 3, 11), at(2026, 6, 3, 12)}},
      {"a block without topic", at(2026, 6, 3, 12), bare,
       PlannedWork{"Study", 0xFF4CAF50, at(2026, 6, 3, 14), at(2026, 6, 3, 16)}},
      {"nothing planned", at(2026, 6, 3, 12), DayPlan{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nextPlannedWork(c.now, c.plan, normal, kTopics), c.expected);
  }
}

TimelineEntry sleepEntry(const QDateTime& from, const QDateTime& to, bool planned = false) {
  TimelineEntry e;
  e.category = TrackingCategory::sleep;
  e.start = from;
  e.end = to;
  e.planned = planned;
  e.label = "kept";
  return e;
}

TEST(OvernightSleep, SplitModeCutsAtMidnight) {
  const QList<QDate> days{QDate(2026, 6, 3), QDate(2026, 6, 4), QDate(2026, 6, 5)};
  const TimelineEntry night = sleepEntry(at(2026, 6, 3, 23), at(2026, 6, 4, 7));
  TimelineEntry late = night;  // not sleep: stays whole in its start column
  late.category = TrackingCategory::study;
  const EntryColumns in{{late}, {night}, {}};
  const EntryColumns out = resolveOvernightSleep(days, in, 0);
  ASSERT_EQ(out[1].size(), 1u);
  EXPECT_EQ(out[1][0].start, at(2026, 6, 4, 0));
  EXPECT_EQ(out[1][0].end, at(2026, 6, 4, 7));
  ASSERT_EQ(out[0].size(), 2u);
  EXPECT_EQ(out[0][0], late);
  EXPECT_EQ(out[0][1].start, at(2026, 6, 3, 23));
  EXPECT_EQ(out[0][1].end, at(2026, 6, 4, 0));
  EXPECT_EQ(out[0][1].label, "kept");
  EXPECT_EQ(in[1][0], night);  // the input is not changed

  // Listed in the first column, the evening piece is lost; a night starting in the last column loses its morning.
  const EntryColumns edge = resolveOvernightSleep({QDate(2026, 6, 4), QDate(2026, 6, 5)},
                                                  {{night}, {sleepEntry(at(2026, 6, 5, 22), at(2026, 6, 6, 6))}}, 0);
  ASSERT_EQ(edge[0].size(), 1u);
  EXPECT_EQ(edge[0][0].start, at(2026, 6, 4, 0));
  ASSERT_EQ(edge[1].size(), 1u);
  EXPECT_EQ(edge[1][0].end, at(2026, 6, 6, 0));
}

TEST(OvernightSleep, MoveModeMovesToTheNextColumnUnlessItHasARecordedNight) {
  const QList<QDate> days{QDate(2026, 6, 3), QDate(2026, 6, 4), QDate(2026, 6, 5)};
  const TimelineEntry first = sleepEntry(at(2026, 6, 3, 23), at(2026, 6, 4, 7), true);
  const TimelineEntry second = sleepEntry(at(2026, 6, 4, 23), at(2026, 6, 5, 7), true);
  const TimelineEntry recorded = sleepEntry(at(2026, 6, 4, 22), at(2026, 6, 5, 6));
  const TimelineEntry last = sleepEntry(at(2026, 6, 5, 23), at(2026, 6, 6, 7), true);
  const EntryColumns out = resolveOvernightSleep(days, {{first}, {second}, {recorded, last}}, 16);
  EXPECT_TRUE(out[0].empty());
  ASSERT_EQ(out[1].size(), 1u);  // its own night moved on, the first one arrived
  EXPECT_EQ(out[1][0], first);
  ASSERT_EQ(out[2].size(), 1u);  // a recorded night was there: the second is dropped; the last has no next column
  EXPECT_EQ(out[2][0].start, at(2026, 6, 4, 22));
}

TEST(OvernightSleep, ZeroLengthAndManyDayNightsNeverHang) {
  const QList<QDate> days{QDate(2026, 6, 3), QDate(2026, 6, 4)};
  const TimelineEntry zero = sleepEntry(at(2026, 6, 3, 23), at(2026, 6, 3, 23));
  const TimelineEntry longNight = sleepEntry(at(2026, 6, 3, 22), at(2026, 6, 9, 7));
  for (int shift : {0, 16}) {
    const EntryColumns out = resolveOvernightSleep(days, {{zero, longNight}, {}}, shift);
    EXPECT_EQ(out[0][0], zero);
    const std::size_t total = out[0].size() + out[1].size();
    EXPECT_LE(total, 3u);
  }
}

}  // namespace
}  // namespace pm::test
