#include "core/extensions/duration_format.h"
#include "core/extensions/seconds_format.h"

#include <gtest/gtest.h>

using namespace pm;
using namespace std::chrono_literals;

TEST(SecondsFormat, HourMinTexts) {
  const std::pair<qint64, const char*> rows[] = {
      {0, "0m"}, {45, "45m"}, {59, "59m"}, {60, "1h"}, {61, "1h 1m"}, {65, "1h 5m"}, {120, "2h"}, {1'500, "25h"},
  };
  for (const auto& [minutes, text] : rows) EXPECT_EQ(SecondsFormat::toHourMin(minutes), QLatin1String(text));
  EXPECT_EQ(SecondsFormat::secondsToHourMin(3'959), QStringLiteral("1h 5m"));  // 65 min 59 s
  EXPECT_EQ(SecondsFormat::secondsToHourMin(59), QStringLiteral("0m"));
}

TEST(SecondsFormat, ClockMinutesDoNotWrap) {
  EXPECT_EQ(SecondsFormat::toClock(0), QStringLiteral("00:00"));
  EXPECT_EQ(SecondsFormat::toClock(65), QStringLiteral("01:05"));
  EXPECT_EQ(SecondsFormat::toClock(3'725), QStringLiteral("62:05"));
  EXPECT_EQ(SecondsFormat::toClock(6'000'000), QStringLiteral("100000:00"));
}

TEST(DurationFormat, DisplayAndMinutesSeconds) {
  EXPECT_EQ(DurationFormat::toDisplay(3'599s), QStringLiteral("59:59"));
  EXPECT_EQ(DurationFormat::toDisplay(3'600s), QStringLiteral("1:00:00"));
  EXPECT_EQ(DurationFormat::toDisplay(3'725s), QStringLiteral("1:02:05"));
  EXPECT_EQ(DurationFormat::toDisplay(36'000s + 999ms), QStringLiteral("10:00:00"));
  EXPECT_EQ(DurationFormat::toDisplay(0s), QStringLiteral("00:00"));
  EXPECT_EQ(DurationFormat::toMMSS(3'725s), QStringLiteral("02:05"));
  EXPECT_EQ(DurationFormat::toMMSS(59'999ms), QStringLiteral("00:59"));
}

TEST(Formats, NegativeValuesShowAsZero) {
  EXPECT_EQ(SecondsFormat::toHourMin(-5), QStringLiteral("0m"));
  EXPECT_EQ(SecondsFormat::toHourMin(-125), QStringLiteral("0m"));
  EXPECT_EQ(SecondsFormat::secondsToHourMin(-301), QStringLiteral("0m"));
  EXPECT_EQ(SecondsFormat::toClock(-1), QStringLiteral("00:00"));
  EXPECT_EQ(SecondsFormat::toClock(-3'725), QStringLiteral("00:00"));
  EXPECT_EQ(DurationFormat::toDisplay(-1s), QStringLiteral("00:00"));
  EXPECT_EQ(DurationFormat::toDisplay(-2h), QStringLiteral("00:00"));
  EXPECT_EQ(DurationFormat::toMMSS(-61s), QStringLiteral("00:00"));
  EXPECT_EQ(DurationFormat::toMMSS(-999ms), QStringLiteral("00:00"));
}
