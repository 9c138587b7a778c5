#include "features/home/domain/day_repartition.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace pm;

namespace {

QString text(const QList<RepartitionSlice>& slices) {
  QStringList out;
  for (const RepartitionSlice& s : slices)
    out << (s.isExam ? QStringLiteral("exam:") : QString()) +
               (s.topicId.isEmpty() ? QStringLiteral("free") : s.topicId) + QLatin1Char(' ') +
               QString::number(s.minutes);
  return out.join(QStringLiteral(", "));
}

PlannedHours plan(const char* topic, int period) {
  return PlannedHours{QString(), QString(), QString::fromLatin1(topic), period};
}
ExamBlock exam(const char* topic, int start, int end) {
  return ExamBlock{QString(), QString(), QString::fromLatin1(topic), start, end};
}

}  // namespace

TEST(DayRepartition, Cases) {
  struct Row {
    const char* name;
    QList<PlannedHours> plans;
    QList<ExamBlock> exams;
    QList<TimeWindow> windows;
    int midday;
    const char* slices;
  };
  const Row rows[] = {
      // No windows: the default day 08:00-22:00; a midday at 10:00 leaves a 120-minute morning.
      {"no windows, one morning block", {plan("a", 0)}, {}, {}, 600, "a 120"},
      {"no windows, both halves", {plan("a", 0), plan("b", 1)}, {}, {}, 780, "a 300, b 540"},
      {"window 09:00-12:00, block 09:00-11:00", {plan("a", 0)}, {}, {{540, 720}}, 660, "a 120, free 60"},
      {"nothing planned, two windows", {}, {}, {{540, 720}, {780, 960}}, 780, "free 360"},
      {"adjacent blocks of one topic merge", {plan("a", 0)}, {}, {{540, 600}, {600, 660}}, 780, "a 120"},
      {"adjacent exams of one topic stay apart",
       {},
       {exam("x", 600, 660), exam("x", 660, 720)},
       {},
       780,
       "exam:x 60, exam:x 60"},
      {"an exam right after a block of its topic stays apart",
       {plan("x", 0)},
       {exam("x", 600, 660)},
       {},
       780,
       "x 120, exam:x 60"},
      {"an empty exam is ignored", {}, {exam("x", 600, 600)}, {}, 780, ""},
      {"an exam ending before it starts is ignored",
       {},
       {exam("x", 700, 600)},
       {{540, 720}},
       780,
       "free 180"},
      // Exams cut the windows and the split; windows are walked in their stored order.
      {"exam inside a window",
       {plan("a", 0), plan("b", 1)},
       {exam("x", 600, 660)},
       {{540, 720}},
       780,
       "a 60, exam:x 60, b 60"},
      {"windows in stored order", {plan("a", 0)}, {}, {{780, 840}, {540, 600}}, 700, "free 60, a 60"},
      {"an exam outside every window is not shown",
       {},
       {exam("x", 1380, 1410)},
       {{540, 720}},
       780,
       "free 180"},
      {"an exam across a window edge is clipped",
       {},
       {exam("x", 690, 750)},
       {{540, 720}},
       780,
       "free 150, exam:x 30"},
      {"no plan, exams only, no windows",
       {},
       {exam("y", 900, 960), exam("x", 600, 660)},
       {},
       780,
       "exam:x 60, exam:y 60"},
  };
  const QDateTime day(QDate(2026, 6, 3), QTime(0, 0));
  for (const Row& r : rows)
    EXPECT_EQ(text(dayRepartition(day, r.plans, r.exams, r.windows, r.midday)), QLatin1String(r.slices))
        << r.name;
}

// Blocks count in wall-clock minutes like exams, so on the days the clocks change (TZ=Europe/Brussels)
// nothing slides by the hour that was skipped or repeated; a block ending at the next midnight ends at 1440.
TEST(DayRepartition, ClockChangeDaysKeepWallTimes) {
  struct Row {
    QDate date;
    QList<PlannedHours> plans;
    QList<ExamBlock> exams;
    QList<TimeWindow> windows;
    const char* slices;
  };
  const Row rows[] = {
      {QDate(2026, 3, 29), {plan("a", 0), plan("b", 1)}, {}, {{480, 720}, {1320, 1440}}, "a 240, b 120"},
      {QDate(2026, 3, 29),
       {plan("a", 0), plan("b", 1)},
       {exam("x", 600, 660)},
       {{480, 720}, {1320, 1440}},
       "a 120, exam:x 60, b 180"},
      // 01:00-04:00 with 02:00-03:00 skipped: the block still reaches the exam at 03:00.
      {QDate(2026, 3, 29), {plan("a", 0)}, {exam("x", 180, 240)}, {{60, 240}}, "a 120, exam:x 60"},
      // 02:00-03:00 happens twice: still 180 wall-clock minutes.
      {QDate(2026, 10, 25), {plan("a", 0)}, {}, {{60, 240}}, "a 180"},
      {QDate(2026, 10, 25),
       {plan("a", 0), plan("b", 1)},
       {exam("x", 600, 660)},
       {{480, 720}, {1320, 1440}},
       "a 120, exam:x 60, b 180"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(text(dayRepartition(QDateTime(r.date, QTime(0, 0)), r.plans, r.exams, r.windows, 780)),
              QLatin1String(r.slices))
        << r.date.toString(Qt::ISODate).toStdString() << " " << r.slices;
}

TEST(DayRepartition, PackedJoinsNeighbours) {
  const QString f;
  struct Row {
    const char* name;
    QList<RepartitionSlice> in;
    const char* out;
  };
  const Row rows[] = {
      {"no length goes", {{"a", 0, false}, {"a", -5, false}, {f, std::nan(""), false}, {"x", 0, true}}, ""},
      {"topic after topic", {{"a", 30, false}, {"a", 15.5, false}}, "a 45.5"},
      {"free after free", {{f, 30, false}, {f, 60, false}}, "free 90"},
      {"exams never merge", {{"x", 30, true}, {"x", 30, true}}, "exam:x 30, exam:x 30"},
      {"topic after its exam", {{"x", 30, true}, {"x", 30, false}}, "exam:x 30, x 30"},
      {"a dropped slice joins its neighbours", {{"a", 30, false}, {f, 0, false}, {"a", 30, false}}, "a 60"},
      {"other topics stay", {{"a", 30, false}, {"b", 30, false}, {"a", 30, false}}, "a 30, b 30, a 30"},
  };
  for (const Row& r : rows) EXPECT_EQ(text(_packed(r.in)), QLatin1String(r.out)) << r.name;
}

TEST(DayRepartition, SlicesCompareAndHashByAllFields) {
  const RepartitionSlice a{"a", 30, false};
  QSet<RepartitionSlice> set{a, {"a", 30, false}, {"a", 30, true}, {"a", 31, false}, {"b", 30, false}};
  EXPECT_EQ(set.size(), 4);
  EXPECT_EQ(qHash(a), qHash(RepartitionSlice{"a", 30, false}));
  EXPECT_NE(a, (RepartitionSlice{"a", 30, true}));
}
