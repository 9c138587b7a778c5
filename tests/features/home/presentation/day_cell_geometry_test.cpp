// The day cell's slices, bands, colours, hatching and day number as values.
#include "features/home/presentation/day_repartition_cell.h"

#include <gtest/gtest.h>

using namespace pm;

namespace {

DayRepartitionCell::Options cell(QList<RepartitionSlice> slices, bool beforeToday) {
  DayRepartitionCell::Options o;
  o.day = QDate(2026, 3, 2);
  o.slices = std::move(slices);
  o.topicsById.insert(QStringLiteral("m"),
                      Topic{QStringLiteral("m"), QStringLiteral("Maths"), 0xFF4CAF50, true});
  o.beforeToday = beforeToday;
  o.examColor = QColor(Qt::red);
  return o;
}

}  // namespace

TEST(DayCellGeometry, SlicesTakeTheirTopicOrNothing) {
  const QList<DaySlice> slices = DayRepartitionCell::daySlices(
      cell({{"m", 60, false}, {"", 30, false}, {"gone", 30, false}, {"m", 60, true}}, true));
  ASSERT_EQ(slices.size(), 4);
  EXPECT_EQ(slices[0].color, QColor(0xFF4CAF50));
  EXPECT_EQ(slices[0].label, QStringLiteral("Maths"));
  EXPECT_FALSE(slices[0].isFree);
  EXPECT_TRUE(slices[1].isFree);
  EXPECT_FALSE(slices[1].color);
  EXPECT_FALSE(slices[2].isFree);  // an unknown topic: no fill, no name
  EXPECT_FALSE(slices[2].color);
  EXPECT_FALSE(slices[2].label);
  EXPECT_TRUE(slices[3].isExam);
  EXPECT_EQ(slices[3].label, QStringLiteral("Maths"));
  EXPECT_TRUE(slices[3].beforeToday);

  EXPECT_NEAR(slices[0].fill()->alphaF(), 0.22, 1e-4);
  EXPECT_NEAR(slices[0].labelColor().alphaF(), 0.7, 1e-4);
  DaySlice today = slices[0];
  today.beforeToday = false;
  EXPECT_NEAR(today.fill()->alphaF(), 0.18, 1e-4);
  EXPECT_NEAR(today.labelColor().alphaF(), 0.95, 1e-4);
  EXPECT_FALSE(slices[1].fill());
  EXPECT_TRUE(DaySlice::labelFits({28, 14}));
  EXPECT_FALSE(DaySlice::labelFits({27.9, 40}));
  EXPECT_FALSE(DaySlice::labelFits({60, 13.9}));
}

TEST(DayCellGeometry, BandsShareRoundedTenthsOfMinutes) {
  // Shares 1200, 600 and 1 (a sliver keeps one share).
  const QList<QRectF> bands = DayRepartitionCell::sliceBands(
      {{"m", 120, false}, {"", 60, false}, {"m", 0.01, true}}, QRectF(0, 0, 40, 1801));
  ASSERT_EQ(bands.size(), 3);
  EXPECT_DOUBLE_EQ(bands[0].height(), 1200);
  EXPECT_DOUBLE_EQ(bands[1].top(), 1200);
  EXPECT_DOUBLE_EQ(bands[1].height(), 600);
  EXPECT_DOUBLE_EQ(bands[2].height(), 1);
  EXPECT_DOUBLE_EQ(bands[2].width(), 40);
  EXPECT_TRUE(DayRepartitionCell::sliceBands({}, QRectF(0, 0, 40, 40)).isEmpty());
}

TEST(DayCellGeometry, DayNumberDimmedOnlyOnAnEmptyPastDay) {
  struct Row {
    QList<RepartitionSlice> slices;
    bool beforeToday;
    bool dimmed;
  };
  const Row rows[] = {
      {{}, true, true},
      {{{"", 540, false}}, true, true},  // free time only
      {{{"m", 60, false}}, true, false},
      {{{"gone", 60, false}}, true, false},  // a plan whose topic is gone is still a plan
      {{{"", 60, false}, {"x", 60, true}}, true, false},
      {{}, false, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DayRepartitionCell::dayNumberDimmed(cell(r.slices, r.beforeToday)), r.dimmed);
}

TEST(DayCellGeometry, HatchLinesEveryNinePixels) {
  const QList<QLineF> lines = HatchPainter::lines(QSizeF(20, 10));  // x = 0, 9, 18, 27 up to 30
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QLineF(0, 0, -10, 10));
  EXPECT_EQ(lines[3], QLineF(27, 0, 17, 10));
  EXPECT_EQ(HatchPainter::lines(QSizeF(0, 0)).size(), 1);
}

TEST(DayCellGeometry, NamesKeepClearOfTheDayNumber) {
  const QRectF band(0, 35, 88, 18);
  EXPECT_EQ(DayRepartitionCell::labelRoom(QRectF(0, 0, 88, 30), band), QRectF(0, 0, 88, 30));
  EXPECT_EQ(DayRepartitionCell::labelRoom(QRectF(0, 20, 88, 60), band), QRectF(0, 53, 88, 27));  // below
  EXPECT_EQ(DayRepartitionCell::labelRoom(QRectF(0, 10, 88, 48), band), QRectF(0, 10, 88, 25));  // above
  EXPECT_TRUE(DayRepartitionCell::labelRoom(QRectF(0, 30, 88, 30), band).isEmpty());  // 5 and 7 left
}
