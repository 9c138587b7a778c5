#include "features/home/domain/time_window.h"

#include <gtest/gtest.h>

using namespace pm;

TEST(TimeWindow, EncodeAndDecodeCodes) {
  EXPECT_EQ((TimeWindow{540, 720}).encode(), QStringLiteral("540-720"));
  EXPECT_EQ(TimeWindow::encodeList({{600, 700}, {0, 30}}), (QStringList{"600-700", "0-30"}));  // order kept
  EXPECT_TRUE(TimeWindow::encodeList({}).isEmpty());

  struct Row {
    const char* code;
    std::optional<TimeWindow> window;
  };
  const Row rows[] = {
      {"540-720", TimeWindow{540, 720}},
      {"0-1440", TimeWindow{0, 1440}},
      {"300-300", TimeWindow{300, 300}},  // decode alone accepts an empty window
      {"600-540", TimeWindow{600, 540}},
      {"0540-0720", TimeWindow{540, 720}},
      {" 60 - 120 ", TimeWindow{60, 120}},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"60-", std::nullopt},
      {"1-2-3", std::nullopt},
      {"-60-120", std::nullopt},
      {"1320-1500", TimeWindow{1320, 1500}},  // 22:00 to 01:00: past the day is kept
      {"60-100000", TimeWindow{60, 100000}},
      {"99999999999-5", std::nullopt},
      {"6e1-120", std::nullopt},
      {"0x10-120", std::nullopt},
      {"60.5-120", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(TimeWindow::decode(QLatin1String(r.code)), r.window) << r.code;
}

TEST(TimeWindow, DecodeListDropsBadAndEmptyWindowsAndSorts) {
  EXPECT_EQ(TimeWindow::decodeList({"600-540", "abc", "60-120", "0-30", "1-2-3"}),
            (QList<TimeWindow>{{0, 30}, {60, 120}}));
  EXPECT_EQ(TimeWindow::decodeList({"300-300", "900-1500", "800-1440", "1320-60"}),
            (QList<TimeWindow>{{800, 1440}, {900, 1500}}));
  EXPECT_TRUE(TimeWindow::decodeList({}).isEmpty());
  const QList<TimeWindow> windows{{780, 1020}, {480, 720}};
  EXPECT_EQ(TimeWindow::decodeList(TimeWindow::encodeList(windows)), (QList<TimeWindow>{{480, 720}, {780, 1020}}));
}
