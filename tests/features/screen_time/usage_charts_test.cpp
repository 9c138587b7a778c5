// The usage section's painted charts: the columns' taps and bubbles, the share bar's parts and the
// statistics row, through the rectangles each widget reports.
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "features/screen_time/presentation/usage_charts.h"
#include "support/test_env.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pm;
using namespace std::chrono_literals;

namespace {

struct Window {
  QWidget w;
  QVBoxLayout* layout;
  Window() {
    layout = new QVBoxLayout(&w);
    w.resize(500, 600);
    w.show();
    QApplication::processEvents();
  }
  template <typename T>
  T* add(T* widget) {
    layout->addWidget(widget);
    layout->activate();
    QApplication::processEvents();
    return widget;
  }
};

void moveTo(QWidget* w, QPoint pos) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

QStringList bubbleTexts(const BubbleTargets* w) {
  return w->bubble() ? w->bubble()->findChild<InfoBubbleContent*>()->texts() : QStringList();
}

// Monday can be drilled into; Tuesday is empty; Wednesday only shows its bubble.
QList<BarColumn> week(int* taps) {
  QList<BarColumn> cols(3);
  cols[0].label = QStringLiteral("Mon");
  cols[0].segments = {{"s", 10, QColor(Qt::red), {}, {}, {}}};
  cols[0].onTap = [taps] { ++*taps; };
  cols[1].label = QStringLiteral("Tue");
  cols[2].label = QStringLiteral("Wed");
  cols[2].segments = {{"s", 5, QColor(Qt::blue), {}, {}, {}}};
  cols[2].bubbleTitle = QStringLiteral("Wednesday");
  cols[2].bubbleDetail = QStringLiteral("5m");
  return cols;
}

TEST(UsageColumnChartTest, AColumnWithATapTakesItOnItsBarAndCaption) {
  Window win;
  int taps = 0;
  auto* chart = win.add(new UsageColumnChart(week(&taps), {120, 20.0, {}, {}}));
  chart->growIn()->complete();
  const auto& mon = chart->layout()[0];
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(mon.cell.left() + 5, 115));  // on the caption
  QTest::mouseClick(chart, Qt::LeftButton, {}, mon.bar.center());                  // on the bar
  EXPECT_EQ(taps, 2);
  // The pointer over the bar shows its bubble; taps are the column's and leave the bubble as it is.
  EXPECT_EQ(chart->openTarget(), 0);
  QTest::mouseClick(chart, Qt::LeftButton, {}, mon.bar.center());
  EXPECT_EQ(taps, 3);
  EXPECT_EQ(chart->openTarget(), 0);
  EXPECT_TRUE(chart->layout()[1].stub);
  EXPECT_EQ(chart->layout()[1].bar.height(), 3);  // an empty column is a stub
  EXPECT_EQ(mon.bar.height(), 51);                // half of the 102-high bar area (target 20)
  EXPECT_EQ(mon.bar.bottom() + 1, 102);
  EXPECT_TRUE(mon.cell.contains(mon.bar));
}

TEST(UsageColumnChartTest, BarsOpenTheirBubbleOnHoverAndToggleItOnATap) {
  Window win;
  int taps = 0;
  auto* chart = win.add(new UsageColumnChart(week(&taps), {120, 20.0, {}, {}}));
  chart->growIn()->complete();
  auto* other = win.add(new QPushButton(QStringLiteral("other")));
  const QRect wed = chart->layout()[2].bar;
  moveTo(chart, wed.center());
  ASSERT_EQ(chart->openTarget(), 2);
  EXPECT_EQ(bubbleTexts(chart), (QStringList{"Wednesday", "5m"}));
  moveTo(chart, QPoint(wed.center().x(), 110));  // the caption under it
  EXPECT_EQ(chart->openTarget(), -1);
  leave(chart);

  QTest::mouseClick(chart, Qt::LeftButton, {}, wed.center());
  EXPECT_EQ(chart->openTarget(), 2);
  QTest::mouseClick(chart, Qt::LeftButton, {}, wed.center());
  EXPECT_EQ(chart->openTarget(), -1);
  QTest::mouseClick(chart, Qt::LeftButton, {}, wed.center());
  ASSERT_EQ(chart->openTarget(), 2);
  QTest::mouseClick(other, Qt::LeftButton);  // a press elsewhere closes it
  EXPECT_EQ(chart->openTarget(), -1);
  EXPECT_EQ(taps, 0);
}

TEST(UsageColumnChartTest, ALongPressOpensTheBubbleOfABarWithATap) {
  test::VirtualTime time;
  Window win;
  int taps = 0;
  auto* chart = win.add(new UsageColumnChart(week(&taps), {120, 20.0, {}, {}}));
  chart->growIn()->complete();
  const QPoint mon = chart->layout()[0].bar.center();
  QTest::mousePress(chart, Qt::LeftButton, {}, mon);
  time.advance(499ms);
  EXPECT_EQ(chart->openTarget(), -1);
  time.advance(1ms);
  EXPECT_EQ(chart->openTarget(), 0);
  QTest::mouseRelease(chart, Qt::LeftButton, {}, mon);
  EXPECT_EQ(chart->openTarget(), 0);
}

TEST(UsageShareBarTest, PartsToggleTheirBubbleAndAZeroShareIsASliver) {
  Window win;
  auto* bar = win.add(new UsageShareBar({{"Work", 0, QColor(Qt::red), {}, {}, {}},
                                         {"Fun", 100, QColor(Qt::blue), QStringLiteral("1h 40m"), {}, {}}},
                                        16));
  bar->growIn()->complete();
  ASSERT_EQ(bar->parts().size(), 2);
  EXPECT_EQ(bar->height(), 16);
  EXPECT_LE(bar->parts()[0].width(), 2);
  EXPECT_GT(bar->parts()[1].width(), bar->width() - 6);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->parts()[1].center());
  ASSERT_EQ(bar->openTarget(), 1);
  EXPECT_EQ(bubbleTexts(bar), (QStringList{"Fun", "1h 40m", "100%"}));
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->parts()[1].center());
  EXPECT_EQ(bar->openTarget(), -1);

  auto* nothing = win.add(new UsageShareBar({{"Work", 0, QColor(Qt::red), {}, {}, {}}}, 16));
  EXPECT_TRUE(nothing->parts().isEmpty());
  EXPECT_EQ(nothing->height(), 0);
}

TEST(UsageShareBarTest, OnlyTheRevealedPartsAnswerWhileTheBarGrows) {
  Window win;
  auto* bar = win.add(new UsageShareBar(
      {{"Work", 50, QColor(Qt::red), {}, {}, {}}, {"Fun", 50, QColor(Qt::blue), {}, {}, {}}}, 16));
  ASSERT_LT(bar->revealed().width(), bar->parts()[1].left());  // just shown: growing from the left
  EXPECT_EQ(bar->targetAt(bar->parts()[1].center()), -1);
  bar->growIn()->complete();
  EXPECT_EQ(bar->revealed().width(), bar->width());
  EXPECT_EQ(bar->targetAt(bar->parts()[1].center()), 1);
}

TEST(UsageStatsRowTest, ColumnsShareTheWidthAndALongRangeIsCut) {
  Window win;
  auto* row = win.add(new UsageStatsRow({{"Total", "12h", std::nullopt},
                                         {"Avg/day", "2h", std::nullopt},
                                         {"Peak", "4h", QStringLiteral("Monday 24 June - Sunday 30 June")}}));
  const auto lines = row->lines();
  ASSERT_EQ(lines.size(), 3);
  ASSERT_EQ(lines[2].size(), 3);
  EXPECT_EQ(lines[0][0].rect.left(), 0);
  EXPECT_NEAR(lines[1][0].rect.left(), (row->width() + 16) / 3.0, 1);  // equal columns 16 apart
  EXPECT_EQ(lines[2][0].rect.right(), row->width() - 1);
  EXPECT_EQ(lines[0][1].text, "12h");
  EXPECT_TRUE(lines[2][2].text.endsWith(QChar(0x2026))) << lines[2][2].text.toStdString();
  EXPECT_EQ(lines[2][2].rect.bottom(), row->height() - 1);
  // Two cells leave the third column empty.
  auto* two = win.add(new UsageStatsRow({{"Total", "12h", std::nullopt}, {"Avg/hr", "1h", std::nullopt}}));
  EXPECT_NEAR(two->lines()[1][0].rect.right(), 2 * (two->width() - 16) / 3.0 + 16, 2);
}

}  // namespace
