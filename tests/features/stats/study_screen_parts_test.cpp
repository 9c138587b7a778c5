// The study screen's chart inputs as plain functions: the rhythm's columns, the tiles' rows, the best
// day, and the line chart's geometry.
#include "core/widgets/line_chart.h"
#include "features/stats/presentation/study_screen_parts.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

TEST(RhythmColumns, ByHourFromTheCutoffAndByWeekday) {
  QList<int> hours(24, 0);
  hours[3] = 1800;
  hours[2] = 0;
  hours[23] = 0;
  const QList<BarColumn> columns = rhythmColumns(hours, false, 3);
  ASSERT_EQ(columns.size(), 24);
  EXPECT_EQ(columns[0].label, QStringLiteral("3a"));
  EXPECT_EQ(*columns[0].bubbleTitle, QStringLiteral("3a - 4a"));
  EXPECT_EQ(*columns[0].bubbleDetail, QStringLiteral("30m"));
  EXPECT_EQ(columns[0].segments.front().value, 1800);
  EXPECT_EQ(columns[1].label, QString());
  EXPECT_EQ(columns[6].label, QStringLiteral("9a"));
  EXPECT_EQ(columns[21].label, QString());
  EXPECT_EQ(*columns[20].bubbleTitle, QStringLiteral("11p - 12a"));
  EXPECT_EQ(*columns[23].bubbleDetail, QStringLiteral("No study"));  // 2 a.m., the axis's end
  for (const BarColumn& c : columns) {
    EXPECT_FALSE(c.highlighted);
    EXPECT_FALSE(c.onTap);
  }
  const QList<BarColumn> days = rhythmColumns({0, 60, 0, 0, 0, 0, 7200}, true, 3);
  ASSERT_EQ(days.size(), 7);
  EXPECT_EQ(days[0].label, QStringLiteral("Mon"));
  EXPECT_EQ(*days[6].bubbleTitle, QStringLiteral("Sun"));
  EXPECT_EQ(*days[6].bubbleDetail, QStringLiteral("2h"));
  EXPECT_EQ(*days[1].bubbleDetail, QStringLiteral("1m"));
}

TEST(DailyFocusChart, SegmentsLegendAndDrill) {
  StudyBreakdown b;
  StudyBin first;
  first.shortLabel = QStringLiteral("M");
  first.label = QStringLiteral("Mon 9 Mar");
  first.start = QDateTime(QDate(2026, 3, 9), QTime(0, 0));
  first.secondsByTopic = {{std::nullopt, 600}, {QStringLiteral("a"), 1200}, {QStringLiteral("z"), 0}};
  StudyBin second;
  second.isCurrent = true;
  second.secondsByTopic = {{QStringLiteral("b"), 1}, {QStringLiteral("a"), 300}};
  b.bins = {first, second, StudyBin{}};
  QHash<QString, Topic> topics{
      {QStringLiteral("a"), Topic{QStringLiteral("a"), QStringLiteral("Maths"), 0xFF2196F3, false}}};
  QList<QDate> drilled;
  const DailyFocusChart chart =
      dailyFocusChart(b, StudyGranularity::week, topics, 120, [&](QDate d) { drilled << d; });
  ASSERT_EQ(chart.columns.size(), 3);
  EXPECT_EQ(chart.target, 7 * 7200.0);
  EXPECT_EQ(*chart.columns[0].bubbleDetail, QStringLiteral("30m"));
  EXPECT_EQ(*chart.columns[2].bubbleDetail, QStringLiteral("No study"));
  EXPECT_TRUE(chart.columns[1].highlighted);
  QStringList legend;
  for (const ChartSegment& s : chart.legend) legend << s.label;
  EXPECT_EQ(legend, (QStringList{"Untagged", "Maths", "Topic"}));
  ASSERT_TRUE(chart.columns[0].onTap);
  EXPECT_FALSE(chart.columns[1].onTap);
  chart.columns[0].onTap();
  EXPECT_EQ(drilled, QList<QDate>{QDate(2026, 3, 9)});
  EXPECT_EQ(drillView(StudyGranularity::week, QDate(2026, 3, 9)),
            (StudyView{StudyGranularity::day, QDate(2026, 3, 9)}));
  EXPECT_EQ(drillView(StudyGranularity::day, QDate(2026, 3, 9)),
            (StudyView{StudyGranularity::hour, QDate(2026, 3, 9)}));
}

TEST(FocusTiles, OneRowFrom458AndTheBestDay) {
  EXPECT_EQ(focusTileRows(457), 2);
  EXPECT_EQ(focusTileRows(458), 1);
  EXPECT_EQ(focusTileRows(720), 1);
  StudyStats stats;
  EXPECT_EQ(bestDayLine(stats), QString());
  stats.bestDay = QDateTime(QDate(2026, 3, 9), QTime(0, 0));
  stats.bestDaySeconds = 7500;
  EXPECT_EQ(bestDayLine(stats), QStringLiteral("Best day: Mon 9 Mar (2h 5m)"));
}

TEST(LineChartGeometry, TicksValuesAndTheAnimatedLine) {
  EXPECT_EQ(lineChartTicks(1440, 180), (QList<double>{0, 180, 360, 540, 720, 900, 1080, 1260, 1440}));
  EXPECT_EQ(lineChartTicks(7920, 7920 / 3.0).size(), 4);
  EXPECT_TRUE(lineChartTicks(100, 0).isEmpty());
  const QList<QPointF> line{{0, 0}, {60, 0}, {120, 3600}, {120, 3600}, {300, 3600}};
  EXPECT_EQ(lineValueAt(line, 90), 1800);
  EXPECT_EQ(lineValueAt(line, 200), 3600);
  EXPECT_EQ(lineValueAt(line, 301), std::nullopt);
  EXPECT_EQ(lineValueAt({}, 0), std::nullopt);
  EXPECT_EQ(lineValueAt({{0, 0}, {0, 60}}, 0), 60);  // a vertical step reads its upper end
  const QList<QPointF> half = lineBetween({{0, 0}, {300, 1000}}, {{0, 0}, {150, 2000}}, 0.5);
  EXPECT_EQ(half, (QList<QPointF>{{0, 0}, {150, 1250}}));
  EXPECT_EQ(lineBetween({}, line, 1), line);
  EXPECT_EQ(lineChartMap({720, 1800}, QRectF(0, 0, 100, 50), 1440, 3600), QPointF(50, 25));
}

}  // namespace
}  // namespace pm
