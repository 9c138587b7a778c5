#include "core/theme/app_theme.h"
#include "core/widgets/chart_geometry.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace pm;

namespace {

constexpr double kPi = std::numbers::pi;

ChartSegment seg(QString label, double value, QList<ChartSegment> children = {}) {
  return {std::move(label), value, QColor(Qt::blue), std::nullopt, std::nullopt, std::move(children)};
}

QPointF polar(double side, double r, double theta) {
  return {side / 2 + r * std::cos(theta), side / 2 + r * std::sin(theta)};
}

}  // namespace

// ---- scroll time picker ----

TEST(ScrollPickerStart, RoundsMinutesToTheNearestStepWithoutCarrying) {
  struct Case {
    int initial, maxHours, step, hours, minutes, minuteRow;
  };
  const Case cases[] = {
      {59, 23, 5, 0, 55, 11},   // rounds up to 60 but stays on the last step
      {58, 23, 5, 0, 55, 11},   {37, 23, 5, 0, 35, 7},   {38, 23, 5, 0, 40, 8},
      {1500, 23, 5, 23, 0, 0},  // hours clamp to maxHours
      {450, 23, 5, 7, 30, 6},   {0, 23, 5, 0, 0, 0},
      {90, 23, 60, 1, 0, 0},    // an hour picker: minutes always 0
      {-30, 23, 5, 0, 30, 6},   // the remainder is never negative
      {53, 23, 15, 0, 45, 3},   {119, 23, 7, 1, 56, 8},
      {150, 1, 5, 1, 30, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    const PickerStart s = scrollPickerStart(c.initial, c.maxHours, c.step);
    EXPECT_EQ(s.hours, c.hours);
    EXPECT_EQ(s.minutes, c.minutes);
    EXPECT_EQ(s.hourRow, c.hours);
    EXPECT_EQ(s.minuteRow, c.minuteRow);
  }
}

TEST(ScrollPickerStart, MinuteItemsStepBelowSixty) {
  EXPECT_EQ(minuteItems(5).size(), 12);
  EXPECT_EQ(minuteItems(5).last(), 55);
  EXPECT_EQ(minuteItems(60), QList<int>{0});
  EXPECT_EQ(minuteItems(7).last(), 56);
  EXPECT_EQ(minuteItems(0).size(), 60);  // a step below 1 counts as 1
}

TEST(ScrollPickerStart, ValueLineForBothModes) {
  EXPECT_EQ(pickerValueText(ScrollTimePickerMode::duration, 1, 30), "1h 30min");
  EXPECT_EQ(pickerValueText(ScrollTimePickerMode::duration, 2, 0), "2h");
  EXPECT_EQ(pickerValueText(ScrollTimePickerMode::duration, 0, 45), "45min");
  EXPECT_EQ(pickerValueText(ScrollTimePickerMode::duration, 0, 0), "0min");
  EXPECT_EQ(pickerValueText(ScrollTimePickerMode::timeOfDay, 7, 30), "07:30");
  EXPECT_EQ(pickerValueText(ScrollTimePickerMode::timeOfDay, 0, 0), "00:00");
}

TEST(ScrollPickerStart, WheelSnapsToWholeRows) {
  EXPECT_EQ(wheelRowAt(0, 44, 24), 0);
  EXPECT_EQ(wheelRowAt(21.9, 44, 24), 0);
  EXPECT_EQ(wheelRowAt(22, 44, 24), 1);
  EXPECT_EQ(wheelRowAt(44 * 30, 44, 24), 23);
  EXPECT_EQ(wheelRowAt(-50, 44, 24), 0);
}

// ---- donut ----

TEST(DonutLayout, EmptyOrZeroTotalDrawsNothing) {
  EXPECT_TRUE(layoutDonut({}, 200, 1).isEmpty());
  EXPECT_TRUE(layoutDonut({seg("a", 0), seg("b", 0)}, 200, 1).isEmpty());
  EXPECT_TRUE(layoutDonut({seg("a", 5), seg("b", -5)}, 200, 1).isEmpty());
}

TEST(DonutLayout, RingsForOneLevelAndForNestedSegments) {
  const DonutRings flat = donutRings(200, 1);
  EXPECT_DOUBLE_EQ(flat.hole, 42);
  EXPECT_DOUBLE_EQ(flat.ringWidth, 58);
  EXPECT_DOUBLE_EQ(flat.outerRadius(0), 100);

  const DonutRings two = donutRings(200, 2);
  EXPECT_DOUBLE_EQ(two.hole, 40);
  EXPECT_DOUBLE_EQ(two.ringWidth, (100 - 40 - 3) / 2.0);
  EXPECT_DOUBLE_EQ(two.outerRadius(1), 100);
  EXPECT_DOUBLE_EQ(two.outerRadius(0), 100 - (two.ringWidth + 3));
  EXPECT_DOUBLE_EQ(two.outerRadius(0) - two.ringWidth, 40);  // the innermost ring starts at the hole
}

TEST(DonutLayout, ZeroSegmentsAreSkippedAndSweepsFollowValues) {
  const QList<ChartSegment> segs{seg("a", 1), seg("zero", 0), seg("b", 3)};
  const auto arcs = layoutDonut(segs, 200, 1);
  ASSERT_EQ(arcs.size(), 2);
  EXPECT_EQ(arcs[0].segment, &segs[0]);
  EXPECT_DOUBLE_EQ(arcs[0].start, -kPi / 2);
  EXPECT_DOUBLE_EQ(arcs[0].sweep, kPi / 2);
  EXPECT_EQ(arcs[1].segment, &segs[2]);
  EXPECT_DOUBLE_EQ(arcs[1].start, 0);
  EXPECT_DOUBLE_EQ(arcs[1].sweep, 1.5 * kPi);

  const auto half = layoutDonut(segs, 200, 0.5);  // growing in: the whole donut spans t × 2π
  EXPECT_DOUBLE_EQ(half[0].sweep + half[1].sweep, kPi);
}

TEST(DonutLayout, ChildrenShareTheirParentsSpanAndLeavesLeaveAGhostOnTheNextRingOnly) {
  const QList<ChartSegment> segs{
      seg("parent", 2, {seg("c1", 1), seg("c2", 3, {seg("g", 1)})}),
      seg("leaf", 2),
  };
  EXPECT_EQ(donutDepth(segs), 3);
  const auto arcs = layoutDonut(segs, 300, 1);
  // parent, c1, ghost(c1), c2, g, leaf, ghost(leaf)
  ASSERT_EQ(arcs.size(), 7);
  EXPECT_EQ(arcs[0].segment->label, "parent");
  EXPECT_EQ(arcs[0].ring, 0);
  EXPECT_EQ(arcs[1].segment->label, "c1");
  EXPECT_EQ(arcs[1].ring, 1);
  EXPECT_DOUBLE_EQ(arcs[1].sweep, kPi / 4);  // a quarter of the parent's half turn
  EXPECT_TRUE(arcs[2].ghost);
  EXPECT_EQ(arcs[2].ring, 2);
  EXPECT_EQ(arcs[3].segment->label, "c2");
  EXPECT_DOUBLE_EQ(arcs[3].start, -kPi / 2 + kPi / 4);
  EXPECT_EQ(arcs[4].segment->label, "g");
  EXPECT_EQ(arcs[4].ring, 2);
  EXPECT_DOUBLE_EQ(arcs[4].sweep, 0.75 * kPi);
  EXPECT_EQ(arcs[5].segment->label, "leaf");
  EXPECT_TRUE(arcs[6].ghost);
  EXPECT_EQ(arcs[6].ring, 1);  // the ghost is on the next ring and goes no further
  EXPECT_EQ(std::count_if(arcs.begin(), arcs.end(), [](const DonutArc& a) { return a.ring == 2 && a.segment->label == "leaf"; }), 0);
}

TEST(DonutHit, FindsSegmentsAcrossTheTwelveOClockSeam) {
  const QList<ChartSegment> segs{seg("q1", 1), seg("q2", 1), seg("q3", 1), seg("q4", 1)};
  const double side = 200;
  const auto arcs = layoutDonut(segs, side, 1);
  const double r = 70;  // inside the ring (42 … 100)
  struct Case {
    double theta;
    const char* expected;
  };
  const Case cases[] = {
      {-kPi / 2 + 0.01, "q1"},   // just after twelve
      {-kPi / 2 - 0.01, "q4"},   // just before twelve: the last segment, reached by wrapping
      {-3 * kPi / 4, "q4"},      // half past ten
      {kPi, "q4"},               // nine o'clock (atan2 gives ±π)
      {3 * kPi / 4, "q3"},       // half past seven
      {0.01, "q2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta);
    const ChartSegment* hit = donutHit(arcs, polar(side, r, c.theta), side);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->label, c.expected);
  }
  EXPECT_EQ(donutHit(arcs, polar(side, 20, 0.3), side), nullptr);   // the hole
  EXPECT_EQ(donutHit(arcs, polar(side, 101, 0.3), side), nullptr);  // outside
}

TEST(DonutHit, GhostsAreNotHitAndNestedPercentUsesTheTopLevelTotal) {
  const QList<ChartSegment> segs{seg("parent", 3, {seg("child", 1)}), seg("leaf", 1)};
  const double side = 200;
  const auto arcs = layoutDonut(segs, side, 1);
  const DonutRings rings = donutRings(side, 2);
  // The leaf covers the last quarter; its ghost lies on the outer ring there.
  EXPECT_EQ(donutHit(arcs, polar(side, rings.middleRadius(1), -kPi / 2 - 0.3), side), nullptr);
  const ChartSegment* child = donutHit(arcs, polar(side, rings.middleRadius(1), 0.2), side);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->label, "child");
  EXPECT_EQ(percentOf(child->value, segmentSum(segs)), 25);
  EXPECT_EQ(percentOf(1, 0), 0);
}

// ---- bubbles ----

TEST(BubblePlacement, PointerBubbleStaysFourInsideTheScreen) {
  const QSizeF screen(400, 300), bubble(100, 40);
  EXPECT_EQ(pointerBubblePosition({200, 150}, bubble, screen), QPointF(150, 98));
  EXPECT_EQ(pointerBubblePosition({200, 20}, bubble, screen), QPointF(150, 32));    // no room above: below
  EXPECT_EQ(pointerBubblePosition({395, 150}, bubble, screen), QPointF(296, 98));   // right edge
  EXPECT_EQ(pointerBubblePosition({2, 295}, bubble, screen), QPointF(4, 243));
  EXPECT_EQ(pointerBubblePosition({200, 150}, QSizeF(500, 40), screen).x(), 4);    // wider than the screen
  EXPECT_EQ(capBubbleSize(QSizeF(500, 400), screen), QSizeF(392, 292));
}

TEST(BubblePlacement, InfoBubblePrefersItsSideWhenItFits) {
  const QSizeF overlay(400, 300), bubble(80, 30);
  const QRectF child(100, 100, 40, 20);  // centre x 120, bottom 120
  EXPECT_EQ(overlayBubblePosition(child, bubble, overlay, true), QPointF(80, 126));
  EXPECT_EQ(overlayBubblePosition(child, bubble, overlay, false), QPointF(80, 64));
  const QRectF low(360, 260, 40, 20);  // no room below
  EXPECT_EQ(overlayBubblePosition(low, bubble, overlay, true), QPointF(316, 224));
  const QRectF high(0, 10, 40, 20);  // no room above
  EXPECT_EQ(overlayBubblePosition(high, bubble, overlay, false), QPointF(4, 36));
  // Neither fits: clamped to 4 … H - height - 4.
  EXPECT_EQ(overlayBubblePosition(QRectF(100, 0, 40, 300), bubble, overlay, true).y(), 4);
}

// ---- column chart ----

TEST(ColumnChart, TargetAboveEveryColumnSetsTheScaleAndTheLineStaysAbove) {
  QList<BarColumn> cols(3);
  cols[0].segments = {seg("a", 100), seg("b", 50)};
  cols[1].segments = {seg("a", 345)};
  const double top = columnScaleTop(cols, 400.0);
  EXPECT_DOUBLE_EQ(top, 400);
  const double area = 122;
  const auto y = targetLineY(400.0, top, area);
  ASSERT_TRUE(y);
  EXPECT_DOUBLE_EQ(*y, 0);
  const ColumnBar tallest = columnBar(345, top, area, 1);
  EXPECT_FALSE(tallest.stub);
  EXPECT_LT(tallest.height, area - *y);  // its top is below the line

  // Below the tallest column the line sits inside the bars.
  EXPECT_DOUBLE_EQ(*targetLineY(172.5, columnScaleTop(cols, 172.5), area), area / 2);
}

TEST(ColumnChart, NoLineWithoutAPositiveTargetOrScale) {
  QList<BarColumn> zeros(4);
  EXPECT_DOUBLE_EQ(columnScaleTop(zeros, std::nullopt), 0);
  EXPECT_FALSE(targetLineY(std::nullopt, 0, 100));
  EXPECT_FALSE(targetLineY(0.0, 50, 100));
  EXPECT_FALSE(targetLineY(30.0, 0, 100));
  const ColumnBar stub = columnBar(0, 0, 100, 1);
  EXPECT_TRUE(stub.stub);
  EXPECT_DOUBLE_EQ(stub.width, 14);
  EXPECT_DOUBLE_EQ(stub.height, 3);
}

TEST(ColumnChart, BarHeightIsAtLeastTwoAndGrowsWithT) {
  EXPECT_DOUBLE_EQ(columnBar(1, 1000, 100, 1).height, 2);
  EXPECT_DOUBLE_EQ(columnBar(500, 1000, 100, 1).height, 50);
  EXPECT_DOUBLE_EQ(columnBar(500, 1000, 100, 0.5).height, 25);
  EXPECT_DOUBLE_EQ(columnBar(500, 1000, 100, 0).height, 2);
  EXPECT_DOUBLE_EQ(columnBar(500, 1000, 100, 1).width, 16);
}

TEST(ColumnChart, DashesStartEverySevenAndTheLastIsCut) {
  using Spans = QList<std::pair<double, double>>;
  EXPECT_EQ(dashSpans(20), (Spans{{0, 4}, {7, 11}, {14, 18}}));
  EXPECT_EQ(dashSpans(16), (Spans{{0, 4}, {7, 11}, {14, 16}}));
}

TEST(Shares, FlexKeepsASliverForZeroAndNegative) {
  EXPECT_EQ(shareFlex(0, 100), 1);
  EXPECT_EQ(shareFlex(-5, 100), 1);
  EXPECT_EQ(shareFlex(100, 100), 1000);
  EXPECT_EQ(shareFlex(1, 3), 333);
  const auto lengths = flexLengths({1, 1000}, 1003, 2);
  EXPECT_NEAR(lengths[0], 1.0, 1e-9);
  EXPECT_NEAR(lengths[0] + lengths[1], 1001, 1e-9);
}

// ---- overflow progress bar ----

TEST(OverflowBar, SplitsTheWidthAtTheHundredPercentMark) {
  struct Case {
    double value, x1, overflow, k;
    bool draws;
  };
  const Case cases[] = {
      {0.0, 300, 0, 0, false}, {1.0, 300, 0, 0, false}, {1.5, 200, 100, 0.75, true},
      {2.0, 150, 150, 1, true}, {2.5, 120, 180, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const OverflowLayout l = overflowLayout(c.value, 300, 1);
    EXPECT_DOUBLE_EQ(l.x1, c.x1);
    EXPECT_DOUBLE_EQ(l.overflow, c.overflow);
    EXPECT_DOUBLE_EQ(l.k, c.k);
    EXPECT_EQ(l.drawsOverflow, c.draws);
  }
  EXPECT_FALSE(overflowLayout(1.5, 300, 0).drawsOverflow);           // not slid out yet
  EXPECT_DOUBLE_EQ(overflowLayout(1.5, 300, 0.5).overflow, 50);
}

TEST(OverflowBar, GlowsAreSteadyWithReducedMotion) {
  EXPECT_DOUBLE_EQ(overflowGlowStrength(0.37, false, 1), 0.8);
  EXPECT_DOUBLE_EQ(overflowGlowStrength(0.37, false, 0), 0.8 * 0.4);
  EXPECT_DOUBLE_EQ(overflowGlowStrength(0.25, true, 1), 1.0);   // sin peak
  EXPECT_DOUBLE_EQ(overflowGlowStrength(0.75, true, 1), 0.55);  // sin trough
}

TEST(OverflowBar, SparksAreBoundedAndFollowTheSeed) {
  EXPECT_EQ(overflowSparks(100, 10, 10, 0, 0, 1).size(), 3);
  EXPECT_EQ(overflowSparks(100, 1000, 10, 1, 0, 1).size(), 16);
  const auto a = overflowSparks(100, 100, 10, 1, 0.3, 42);
  const auto b = overflowSparks(100, 100, 10, 1, 0.3, 42);
  const auto c = overflowSparks(100, 100, 10, 1, 0.3, 43);
  ASSERT_EQ(a.size(), 10);
  EXPECT_EQ(a[0].position, b[0].position);
  EXPECT_NE(a[0].position, c[0].position);
}

TEST(OverflowBar, VividRaisesSaturationAndLightness) {
  const QColor base = QColor::fromHslF(0.3f, 0.5f, 0.4f);
  const QColor v = vividColor(base).toHsl();
  EXPECT_NEAR(v.hslSaturationF(), 0.65, 0.01);
  EXPECT_NEAR(v.lightnessF(), 0.48, 0.01);
  EXPECT_NEAR(vividColor(QColor::fromHslF(0.3f, 0.95f, 0.97f)).toHsl().lightnessF(), 1.0, 0.01);
}

// ---- theme ----

TEST(Theme, FixedTonesAreExactAndSeedRolesFollowBrightness) {
  const ThemeColors light = colorSchemeFor(Brightness::light);
  const ThemeColors dark = colorSchemeFor(Brightness::dark);
  EXPECT_EQ(light.surface.rgba(), 0xFFFBFBFAu);
  EXPECT_EQ(light.surfaceContainerLowest.rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(light.outlineVariant.rgba(), 0xFFE2E2DFu);
  EXPECT_EQ(dark.surface.rgba(), 0xFF101012u);
  EXPECT_EQ(dark.surfaceContainerHighest.rgba(), 0xFF26262Au);
  EXPECT_EQ(dark.onSurfaceVariant.rgba(), 0xFF9A9A96u);
  // Primary is a dark tone on light surfaces and a light tone on dark ones, both in the seed's hue.
  EXPECT_LT(light.primary.lightnessF(), 0.5);
  EXPECT_GT(dark.primary.lightnessF(), 0.5);
  EXPECT_NEAR(light.primary.hslHueF(), QColor::fromRgba(kSeedColor).hslHueF(), 0.05);
  EXPECT_GT(light.onPrimary.lightnessF(), 0.95);
  EXPECT_GT(dark.inverseSurface.lightnessF(), 0.8);
}
