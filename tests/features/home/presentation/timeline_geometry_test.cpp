#include "features/home/presentation/timeline_geometry.h"

#include <gtest/gtest.h>

namespace pm::timeline {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

TimelineEntry entry(const QDateTime& from, const QDateTime& to, TrackingCategory c = TrackingCategory::study) {
  TimelineEntry e;
  e.category = c;
  e.start = from;
  e.end = to;
  return e;
}

WeekView view700(int columns = 29) { return WeekView{.viewWidth = 700, .viewHeight = 268, .columns = columns}; }

TEST(WeekGeometry, SevenColumnsAcrossAndTheFocusAtTheRightEdge) {
  WeekView v = view700();
  initOffset(v, 15);  // tomorrow in the sheet's 29 columns
  EXPECT_DOUBLE_EQ(v.columnWidth, 100);
  EXPECT_DOUBLE_EQ(v.offsetX, 16 * 100 - 700);  // columns 9 to 15: five days before today, today, tomorrow
  initOffset(v, 2);
  EXPECT_DOUBLE_EQ(v.offsetX, 0);  // held to the start
  initOffset(v, 28);
  EXPECT_DOUBLE_EQ(v.offsetX, 2900 - 700);

  // Pinching stops at 3 and at 16 columns, about the focal point.
  const WeekPinch start = weekPinchStart(v, 350, 100);
  weekPinchUpdate(v, start, 350, 100, 10, 1, 0, 0);
  EXPECT_NEAR(v.columnWidth, 700.0 / 3, 1e-9);
  weekPinchUpdate(v, start, 350, 100, 0.01, 1, 0, 0);
  EXPECT_DOUBLE_EQ(v.columnWidth, 43.75);
  EXPECT_DOUBLE_EQ(v.offsetX, clampX(v, start.focalColumn * 43.75 - 350));
  // The vertical zoom keeps the focal height and stops at 8.
  weekPinchUpdate(v, start, 350, 100, 1, 20, 0, 0);
  EXPECT_DOUBLE_EQ(v.zoom, 8);
  EXPECT_DOUBLE_EQ(v.offsetY, clampY(v, start.focalHeight * 8 - 68));
  // A pan moves both offsets by minus the focal delta.
  const double x = v.offsetX, y = v.offsetY;
  weekPinchUpdate(v, start, 350, 100, 1, 1, 10, 20);
  EXPECT_DOUBLE_EQ(v.offsetX, x - 10);
  EXPECT_DOUBLE_EQ(v.offsetY, y - 20);
}

TEST(WeekGeometry, FirstVerticalView) {
  struct Case {
    const char* name;
    QDateTime now;
    std::optional<int> initialHour;
    std::vector<TimelineEntry> entries;
    double topHour, bottomHour;  // hours of the frame 0..24 at the view's top and bottom edge
  };
  const std::vector<TimelineEntry> none;
  const Case cases[] = {
      {"15:20", at(2026, 6, 3, 15, 20), 7, none, 7 - 1.44, 16 + 20 / 60.0 + 1.44},
      {"23:30 stops at 22:00", at(2026, 6, 3, 23, 30), 7, none, 7 - 1.44, 22 + 1.44},
      {"an earlier entry", at(2026, 6, 3, 15, 20), 7, {entry(at(2026, 6, 3, 5), at(2026, 6, 3, 6))}, 5 - 1.44,
       16 + 20 / 60.0 + 1.44},
      {"framing the entries", at(2026, 6, 3, 12), std::nullopt,
       {entry(at(2026, 6, 3, 9), at(2026, 6, 3, 10)), entry(at(2026, 6, 3, 14), at(2026, 6, 3, 18))}, 9 - 1.44,
       18 + 1.44},
      {"nothing to frame", at(2026, 6, 3, 12), std::nullopt, none, 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeekView v = view700();
    initVertical(v, {c.entries}, 0, 24, c.initialHour, c.now);
    const double content = v.zoom * v.viewHeight;
    EXPECT_NEAR(v.offsetY / content * 24, c.topHour, 1e-6);
    EXPECT_NEAR((v.offsetY + v.viewHeight) / content * 24, c.bottomHour, 1e-6);
  }
}

TEST(WeekGeometry, BarsInTheDayAndTheNightFrames) {
  WeekView v{.viewWidth = 700, .viewHeight = 200, .columns = 7};
  struct Case {
    const char* name;
    int first, last;
    TimelineEntry e;
    std::optional<std::pair<double, double>> fractions;  // of the body's height, top and bottom
  };
  const Case cases[] = {
      {"a night in 16-36", 16, 36, entry(at(2026, 6, 3, 23), at(2026, 6, 4, 7), TrackingCategory::sleep),
       std::pair{0.35, 0.75}},
      {"14:00 in 16-36 is 38:00", 16, 36, entry(at(2026, 6, 3, 14), at(2026, 6, 3, 15)), std::nullopt},
      {"23:30-00:30 runs to the bottom", 0, 24, entry(at(2026, 6, 3, 23, 30), at(2026, 6, 4, 0, 30)),
       std::pair{23.5 / 24, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bar = weekBar(c.e, c.first, c.last, v);
    if (!c.fractions) {
      EXPECT_FALSE(bar);
      continue;
    }
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->top, c.fractions->first * 200 + 0.5, 1e-9);
    EXPECT_NEAR(bar->height, (c.fractions->second - c.fractions->first) * 200 - 1, 1e-9);
  }
  // A zero-length entry is 3 pixels high at its start.
  const auto zero = weekBar(entry(at(2026, 6, 3, 12), at(2026, 6, 3, 12)), 0, 24, v);
  ASSERT_TRUE(zero);
  EXPECT_DOUBLE_EQ(zero->height, 3);
  EXPECT_DOUBLE_EQ(zero->top, 100.5);
  // Scrolled below it, the bar is not drawn.
  v.zoom = 4;
  v.offsetY = 500;
  EXPECT_FALSE(weekBar(entry(at(2026, 6, 3, 6), at(2026, 6, 3, 7)), 0, 24, v));
}

TEST(WeekGeometry, GridAxisAndHatch) {
  const WeekView v{.viewWidth = 700, .viewHeight = 240, .columns = 7};
  EXPECT_EQ(gridLines(0, 24, v), (QList<double>{30, 60, 90, 120, 150, 180, 210}));
  QStringList texts;
  for (const AxisLabel& l : hourAxisLabels(16, 36, v)) texts.append(l.text);
  EXPECT_EQ(texts, (QStringList{"16", "19", "22", "1", "4", "7", "10"}));  // 37 > 36: 12 is not an axis hour
  const QList<QLineF> lines = hatchLines(10, 6);
  EXPECT_EQ(lines.size(), 2 + 4 + 2);
  EXPECT_EQ(lines.front(), QLineF(-8, 0, -14, 6));
}

TEST(StripGeometry, FirstViewOn400Pixels) {
  struct Case {
    QDateTime now;
    double pixelsPerHour;
    double fromHour;  // hours from the origin at the left edge
  };
  const Case cases[] = {{at(2026, 6, 3, 3), 200, 48 + 6.25}, {at(2026, 6, 3, 15), 400 / 10.5, 48 + 6.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.toString().toStdString());
    StripView v{.width = 400};
    stripInitLayout(v, c.now, 7);
    EXPECT_NEAR(v.pixelsPerHour, c.pixelsPerHour, 1e-9);
    EXPECT_NEAR(v.offset / v.pixelsPerHour, c.fromHour, 1e-9);
  }
  // Zoom limits: out to 4 pixels per hour (100 hours on 400 pixels), in to 240.
  StripView v{.width = 400};
  stripInitLayout(v, at(2026, 6, 3, 15), 7);
  const StripPinch start = stripPinchStart(v, 200);
  stripPinchUpdate(v, start, 200, 0.001, 0);
  EXPECT_DOUBLE_EQ(v.pixelsPerHour, 4);
  EXPECT_DOUBLE_EQ(v.width / v.pixelsPerHour, 100);
  EXPECT_DOUBLE_EQ(v.offset, start.focalHour * 4 - 200);
  stripPinchUpdate(v, start, 200, 1000, 0);
  EXPECT_DOUBLE_EQ(v.pixelsPerHour, 240);
  EXPECT_NEAR((v.offset + 200) / 240, start.focalHour, 1e-9);
}

TEST(StripGeometry, BarsAndTicks) {
  const QDateTime origin = at(2026, 6, 1, 0);
  const StripView v{.width = 400, .offset = 48 * 10, .pixelsPerHour = 10};  // today 00:00 to tomorrow 16:00
  struct Case {
    const char* name;
    TimelineEntry e;
    std::optional<std::pair<double, double>> leftWidth;
  };
  const Case cases[] = {
      {"inside", entry(at(2026, 6, 3, 2), at(2026, 6, 3, 6)), std::pair{21.0, 38.0}},
      {"a pixel long", entry(at(2026, 6, 3, 2), at(2026, 6, 3, 2, 6)), std::pair{21.0, 3.0}},
      {"zero length", entry(at(2026, 6, 3, 2), at(2026, 6, 3, 2)), std::nullopt},
      {"left of the band", entry(at(2026, 6, 2, 20), at(2026, 6, 3, 0)), std::nullopt},
      {"past the right edge", entry(at(2026, 6, 4, 15), at(2026, 6, 4, 20)), std::pair{391.0, 9.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bar = stripBar(v, origin, c.e);
    ASSERT_EQ(bar.has_value(), c.leftWidth.has_value());
    if (!bar) continue;
    EXPECT_NEAR(bar->left, c.leftWidth->first, 1e-9);
    EXPECT_NEAR(bar->width, c.leftWidth->second, 1e-9);
  }

  struct StepCase {
    double width, pph;
    int step;
  };
  for (const StepCase& c : {StepCase{400, 400.0 / 6, 1}, StepCase{400, 400.0 / 6.01, 2}, StepCase{400, 400.0 / 12, 2},
                            StepCase{400, 400.0 / 12.5, 3}, StepCase{400, 0, 3}})
    EXPECT_EQ(tickStep(StripView{.width = c.width, .pixelsPerHour = c.pph}), c.step) << c.pph;
}

TEST(StripGeometry, TicksCountElapsedHoursAndMarkLocalMidnights) {
  // Today is 30 March 2026: the origin is 28 March, and 29 March has 23 hours.
  const QDateTime now = at(2026, 3, 30, 12);
  const QDateTime origin = stripOrigin(now);
  EXPECT_EQ(origin, at(2026, 3, 28, 0));
  const StripView all{.width = 480, .offset = 0, .pixelsPerHour = 4};
  const std::vector<Tick> ticks = stripTicks(all, origin, now.date());
  ASSERT_EQ(ticks.size(), 121u);
  QStringList marks;
  QList<int> at;
  for (int i = 0; i < 121; ++i)
    if (ticks[i].kind == Tick::dayMark) {
      marks.append(ticks[i].label);
      at.append(i);
    }
  EXPECT_EQ(marks, (QStringList{"-2d", "Yest.", "Today", "+1d", "+2d", "+3d"}));
  EXPECT_EQ(at, (QList<int>{0, 24, 47, 71, 95, 119}));
  EXPECT_EQ(ticks[26].label, "3");  // two hours after that midnight it is 03:00 local time
  EXPECT_EQ(ticks[27].kind, Tick::minor);
}

}  // namespace
}  // namespace pm::timeline
