// Runs with TZ=Europe/Brussels: clocks go forward on 29 March 2026 and back on 25 October 2026.
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/domain/sleep_inference.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
qint64 us(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000; }
BusySpan busy(const QDateTime& a, const QDateTime& b) { return BusySpan{us(a), us(b)}; }

const QDate kDay(2026, 1, 15);
const QDateTime kLate = local(2026, 1, 15, 18);  // long after the range

TEST(SleepWindowTest, ScheduledWindows) {
  struct Case {
    QDate day;
    int bed, wake;
    QDateTime from, to;
  } cases[] = {
      {kDay, 23, 7, local(2026, 1, 14, 23), local(2026, 1, 15, 7)},
      {kDay, 1, 9, local(2026, 1, 15, 1), local(2026, 1, 15, 9)},   // bedtime after midnight: same day
      {kDay, 7, 7, local(2026, 1, 14, 7), local(2026, 1, 15, 7)},   // equal hours: a whole day
      {QDate(2026, 3, 1), 23, 7, local(2026, 2, 28, 23), local(2026, 3, 1, 7)},  // across a month
      {QDate(2026, 3, 29), 23, 7, local(2026, 3, 28, 23), local(2026, 3, 29, 7)},  // 7 h on the spring change
  };
  for (const Case& c : cases) {
    const SleepWindow w = scheduledSleepWindow(c.day, c.bed, c.wake);
    EXPECT_EQ(w.bedtime, c.from) << c.day.toString(Qt::ISODate).toStdString() << " " << c.bed;
    EXPECT_EQ(w.wake, c.to);
  }
  const SleepWindow spring = scheduledSleepWindow(QDate(2026, 3, 29), 23, 7);
  EXPECT_EQ(spring.bedtime.secsTo(spring.wake), 7 * 3600);
}

TEST(SleepInferenceTest, GapsOutsideBusySpans) {
  struct Case {
    const char* name;
    QList<BusySpan> spans;
    QDateTime now;
    std::optional<SleepWindow> expected;
  } cases[] = {
      {"nothing inside the range: the whole range", {}, kLate,
       SleepWindow{local(2026, 1, 14, 20), local(2026, 1, 15, 10)}},
      {"spans touching 20:00 and 10:00 count, those outside are ignored",
       {busy(local(2026, 1, 14, 19), local(2026, 1, 14, 20)), busy(local(2026, 1, 15, 10), local(2026, 1, 15, 11)),
        busy(local(2026, 1, 14, 12), local(2026, 1, 14, 13))},
       kLate, SleepWindow{local(2026, 1, 14, 20), local(2026, 1, 15, 10)}},
      {"a span across 20:00 moves the start",
       {busy(local(2026, 1, 14, 19), local(2026, 1, 14, 23, 30)), busy(local(2026, 1, 15, 7, 15), local(2026, 1, 15, 12))},
       kLate, SleepWindow{local(2026, 1, 14, 23, 30), local(2026, 1, 15, 7, 15)}},
      {"work 22:00-03:00, then sleep until 07:30: the night is 03:00-07:30",
       {busy(local(2026, 1, 14, 20), local(2026, 1, 14, 22)), busy(local(2026, 1, 14, 22), local(2026, 1, 15, 3)),
        busy(local(2026, 1, 15, 7, 30), local(2026, 1, 15, 10))},
       kLate, SleepWindow{local(2026, 1, 15, 3), local(2026, 1, 15, 7, 30)}},
      {"equal gaps: the earlier",
       {busy(local(2026, 1, 14, 20), local(2026, 1, 14, 21)), busy(local(2026, 1, 15, 1), local(2026, 1, 15, 6)),
        busy(local(2026, 1, 15, 10), local(2026, 1, 15, 10))},
       kLate, SleepWindow{local(2026, 1, 14, 21), local(2026, 1, 15, 1)}},
      {"a span covering the range: none", {busy(local(2026, 1, 14, 12), local(2026, 1, 15, 12))}, kLate, std::nullopt},
      {"gaps under three hours: none",
       {busy(local(2026, 1, 14, 22), local(2026, 1, 14, 22, 1)), busy(local(2026, 1, 15, 1), local(2026, 1, 15, 1, 1)),
        busy(local(2026, 1, 15, 4), local(2026, 1, 15, 4, 1)), busy(local(2026, 1, 15, 7), local(2026, 1, 15, 7, 1))},
       kLate, std::nullopt},
      {"run at 05:00: the night ends now, not in the future",
       {busy(local(2026, 1, 14, 20), local(2026, 1, 15, 0, 30))}, local(2026, 1, 15, 5),
       SleepWindow{local(2026, 1, 15, 0, 30), local(2026, 1, 15, 5)}},
      {"a span ending before its start still gives its two moments",
       {busy(local(2026, 1, 15, 1), local(2026, 1, 14, 22)), busy(local(2026, 1, 15, 7, 30), local(2026, 1, 15, 10))},
       kLate, SleepWindow{local(2026, 1, 15, 1), local(2026, 1, 15, 7, 30)}},
      {"run at 02:00 after work until 00:30: too short so far",
       {busy(local(2026, 1, 14, 20), local(2026, 1, 15, 0, 30))}, local(2026, 1, 15, 2), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inferSleepFromGaps(c.spans, 23, kDay, 7, c.now), c.expected) << c.name;
  }
}

TEST(SleepInferenceTest, ExactlyThreeHoursCountsOneMicrosecondLessDoesNot) {
  // The range is 20:00-10:00; busy everywhere except one gap after 01:00.
  const QDateTime gapStart = local(2026, 1, 15, 1);
  const qint64 three = 3LL * 3600 * 1'000'000;
  auto spansWithGap = [&](qint64 gap) {
    return QList<BusySpan>{BusySpan{us(local(2026, 1, 14, 20)), us(gapStart)},
                           BusySpan{us(gapStart) + gap, us(local(2026, 1, 15, 10))}};
  };
  const auto exact = inferSleepFromGaps(spansWithGap(three), 23, kDay, 7, kLate);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->bedtime, gapStart);
  EXPECT_EQ(exact->wake, gapStart.addSecs(3 * 3600));
  EXPECT_FALSE(inferSleepFromGaps(spansWithGap(three - 1), 23, kDay, 7, kLate));
}

TEST(SleepInferenceTest, EqualHoursSearchTheWholeDayAndMore) {
  // Bedtime 7 and wake 7: 07:00 yesterday to 07:00 today, widened to 04:00-10:00.
  const auto w = inferSleepFromGaps({busy(local(2026, 1, 14, 5), local(2026, 1, 15, 1))}, 7, kDay, 7, kLate);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->bedtime, local(2026, 1, 15, 1));
  EXPECT_EQ(w->wake, local(2026, 1, 15, 10));
}

TEST(SleepSourceTest, Labels) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"manual", QStringLiteral("Logged manually")},
      {"health", QStringLiteral("From Apple Health")},
      {"auto:health", QStringLiteral("Auto-detected (Apple Health)")},
      {"auto:screen", QStringLiteral("Auto-detected (screen activity)")},
      {"auto:schedule", QStringLiteral("From your sleep schedule")},
      {"unlock", QStringLiteral("From screen activity")},
      {"automatic", QStringLiteral("Auto-detected")},
      {"other", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [source, label] : cases) EXPECT_EQ(sleepSourceLabel(QString::fromLatin1(source)), label) << source;
}

SleepRecord night(const QString& date, const QDateTime& bed, const QDateTime& wake) {
  SleepRecord r;
  r.id = date;
  r.date = date;
  r.bedtime = bed;
  r.wakeTime = wake;
  r.source = QStringLiteral("manual");
  return r;
}

TEST(SleepProgressTest, FiguresLabelAndTargetZero) {
  const SleepRecord shortNight = night("2026-01-14", local(2026, 1, 13, 23), local(2026, 1, 14, 6));   // 7 h
  const SleepRecord lastNight = night("2026-01-15", local(2026, 1, 14, 23), local(2026, 1, 15, 6, 30));  // 7 h 30
  const SleepRecord goodNight = night("2026-01-13", local(2026, 1, 12, 22), local(2026, 1, 13, 7));     // 9 h
  QList<std::optional<SleepRecord>> week(7);
  week[4] = goodNight;
  week[5] = shortNight;
  week[6] = lastNight;
  const std::vector<SleepRecord> all{lastNight, shortNight, goodNight};

  const CategoryProgress p = sleepProgressFrom(480, week, lastNight, all);
  EXPECT_EQ(p.label, QStringLiteral("7h 30m / 8h"));
  EXPECT_DOUBLE_EQ(p.progress, 450.0 / 480.0);
  EXPECT_EQ(p.streak, 0);  // last night is short
  EXPECT_DOUBLE_EQ(p.history[4], 540.0 / 480.0);
  EXPECT_DOUBLE_EQ(p.history[0], 0.0);
  ASSERT_TRUE(p.level);
  EXPECT_EQ(p.level->xp, categoryXpFrom(1, 0, 450 + 420 + 540));
  EXPECT_EQ(p.historyLabels.last(), QStringLiteral("Today"));
  EXPECT_EQ(sleepProgressFrom(420, week, lastNight, all).streak, 3);

  const CategoryProgress zero = sleepProgressFrom(0, week, lastNight, all);
  EXPECT_EQ(zero.progress, 0.0);
  EXPECT_EQ(zero.streak, 0);
  EXPECT_EQ(zero.history, QList<double>(7, 0.0));
  EXPECT_EQ(zero.level->xp, categoryXpFrom(0, 0, 450 + 420 + 540));
  EXPECT_EQ(zero.label, QStringLiteral("7h 30m / 0m"));

  EXPECT_EQ(sleepProgressFrom(480, QList<std::optional<SleepRecord>>(7), std::nullopt, {}).label,
            QStringLiteral("No data"));
}

}  // namespace
}  // namespace pm::test
