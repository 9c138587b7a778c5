#include "core/theme/app_theme.h"
#include "core/widgets/bar_column_chart.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/donut_chart.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/segmented_bar.h"
#include "support/test_env.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <numbers>

using namespace pm;
using namespace std::chrono_literals;

namespace {

// A shown top-level window to host sheets, bubbles and dialogs.
struct Window {
  QWidget w;
  QVBoxLayout* layout;
  Window(int width = 500, int height = 600) {
    layout = new QVBoxLayout(&w);
    w.resize(width, height);
    w.show();
    QApplication::processEvents();
  }
  template <typename T>
  T* add(T* widget, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    layout->addWidget(widget, 0, align);
    layout->activate();
    QApplication::processEvents();
    return widget;
  }
};

void turn(TimeWheel* wheel, int notches) {
  // Positive notches scroll down the list (later rows).
  QWheelEvent e(QPointF(10, 10), wheel->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120 * notches),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(wheel, &e);
  wheel->completeAnimation();
}

ScrollTimePicker* openPicker(Window& win, int initial, ScrollTimePickerOptions o, std::optional<std::optional<int>>* out) {
  openScrollTimePicker(&win.w, initial, o, [out](std::optional<int> v) { *out = v; });
  auto* picker = win.w.findChild<ScrollTimePicker*>();
  if (auto* sheet = win.w.findChild<BottomSheet*>()) sheet->completeAnimation();
  return picker;
}

// Moves carry `held` (a drag); presses and releases carry `button`.
void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), w->mapTo(w->window(), QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

}  // namespace

// ---- scroll time picker ----

TEST(ScrollTimePickerSheet, TaskReturnsTheTurnedValueOnConfirm) {
  Window win;
  Task<std::optional<int>> task = showScrollTimePicker(&win.w, 95);
  auto* picker = win.w.findChild<ScrollTimePicker*>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->valueText(), "1h 35min");
  turn(picker->hourWheel(), 2);
  turn(picker->minuteWheel(), -3);
  EXPECT_EQ(picker->valueText(), "3h 20min");  // the value line follows at once
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(runSync(std::move(task)), std::optional<int>(200));
}

TEST(ScrollTimePickerSheet, TimeOfDayConfirmedUntouchedReturnsTheStart) {
  Window win;
  std::optional<std::optional<int>> out;
  auto* picker = openPicker(win, 450, {ScrollTimePickerMode::timeOfDay, 23, 5}, &out);
  EXPECT_EQ(picker->valueText(), "07:30");
  EXPECT_EQ(picker->hourWheel()->rowCount(), 24);
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, std::optional<int>(450));
}

TEST(ScrollTimePickerSheet, DurationZeroAndDismissing) {
  Window win;
  std::optional<std::optional<int>> out;
  auto* picker = openPicker(win, 0, {}, &out);
  EXPECT_EQ(picker->valueText(), "0min");
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(*out, std::optional<int>(0));

  std::optional<std::optional<int>> dismissed;
  openPicker(win, 30, {}, &dismissed);
  auto* sheet = win.w.findChildren<BottomSheet*>().last();
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(dismissed.has_value());
  EXPECT_EQ(*dismissed, std::nullopt);

  // A press on the scrim above the panel dismisses as well.
  std::optional<std::optional<int>> scrim;
  Task<std::optional<int>> task = showScrollTimePicker(&win.w, 30);
  auto* sheet2 = win.w.findChildren<BottomSheet*>().last();
  sheet2->completeAnimation();
  QTest::mouseClick(sheet2, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(runSync(std::move(task)), std::nullopt);
}

TEST(ScrollTimePickerSheet, HourPickerWithStepSixty) {
  Window win;
  std::optional<std::optional<int>> out;
  auto* picker = openPicker(win, 100, {ScrollTimePickerMode::duration, 23, 60}, &out);
  ASSERT_EQ(picker->minuteWheel()->rowCount(), 1);
  EXPECT_EQ(picker->valueText(), "1h");
  turn(picker->minuteWheel(), 3);  // nothing to turn to
  turn(picker->hourWheel(), 4);
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(*out, std::optional<int>(300));
}

TEST(ScrollTimePickerSheet, WheelStopsAtItsEndsAndDragSnapsToARow) {
  Window win;
  std::optional<std::optional<int>> out;
  auto* picker = openPicker(win, 23 * 60, {ScrollTimePickerMode::duration, 23, 5}, &out);
  TimeWheel* hours = picker->hourWheel();
  turn(hours, 5);
  EXPECT_EQ(hours->currentRow(), 23);
  // Drag up by 2.4 rows: lands on row 21 after snapping (23 - 2).
  const QPoint start(20, 90);
  sendMouse(hours, QEvent::MouseButtonPress, start);
  sendMouse(hours, QEvent::MouseMove, QPointF(20, 90 + 2.4 * kWheelRowHeight), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(picker->hours(), 21);  // follows while dragging
  sendMouse(hours, QEvent::MouseButtonRelease, QPointF(20, 90 + 2.4 * kWheelRowHeight));
  hours->completeAnimation();
  EXPECT_EQ(hours->currentRow(), 21);
  EXPECT_EQ(picker->hours(), 21);
}

// ---- colour dialog ----

TEST(ColorPicker, ColourOutsideTheSwatchesRingsNoneAndSelectReturnsItUnchanged) {
  Window win;
  const QColor odd(0x12, 0x34, 0x56);
  Task<std::optional<QColor>> task = showColorPickerDialog(&win.w, odd);
  auto* dialog = win.w.findChild<ColorPickerDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Pick a color");
  EXPECT_EQ(dialog->swatches()->selectedIndex(), -1);
  QTest::mouseClick(dialog->selectButton(), Qt::LeftButton);
  const auto result = runSync(std::move(task));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rgb(), odd.rgb());
}

TEST(ColorPicker, SwatchTapRingsItAndSelectReturnsIt) {
  Window win;
  std::optional<std::optional<QColor>> out;
  auto* dialog = openColorPickerDialog(&win.w, QColor(0xFF4CAF50), [&out](std::optional<QColor> c) { out = c; });
  EXPECT_EQ(dialog->swatches()->selectedIndex(), 0);
  QTest::mouseClick(dialog->swatches(), Qt::LeftButton, {}, dialog->swatches()->swatchCenter(3).toPoint());
  dialog->swatches()->completeAnimations();
  EXPECT_EQ(dialog->swatches()->selectedIndex(), 3);
  EXPECT_EQ(dialog->freePicker()->color().rgb(), QColor(0xFFFF9800).rgb());
  QTest::mouseClick(dialog->selectButton(), Qt::LeftButton);
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->rgba(), 0xFFFF9800u);
}

TEST(ColorPicker, FreePickerChangesTheColourAndCancelReturnsNone) {
  Window win;
  std::optional<std::optional<QColor>> out;
  auto* dialog = openColorPickerDialog(&win.w, QColor(0xFF2196F3), [&out](std::optional<QColor> c) { out = c; });
  FreeColorPicker* picker = dialog->freePicker();
  EXPECT_EQ(picker->areaRect().size(), QSize(300, 150));
  // Bottom-left corner of the area: no saturation, no value.
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(0, 149));
  EXPECT_LT(dialog->color().valueF(), 0.02);
  EXPECT_EQ(dialog->swatches()->selectedIndex(), -1);
  // Top-right corner with the hue slider at the start: pure red.
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(299, 0));
  QTest::mouseClick(picker, Qt::LeftButton, {}, picker->hueRect().topLeft() + QPoint(0, 5));
  EXPECT_EQ(dialog->color().rgb(), QColor(255, 0, 0).rgb());
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, std::nullopt);
}

// ---- info overlay ----

namespace {
InfoOverlay* makeOverlay(Window& win, InfoOverlay::Options o, QSize childSize = QSize(60, 24)) {
  auto* child = new QLabel(QStringLiteral("child"));
  child->setFixedSize(childSize);
  auto builder = [] {
    return new InfoBubbleContent({QColor(Qt::red), std::nullopt, QStringLiteral("Title"), QStringLiteral("Detail"), 12, false});
  };
  return win.add(new InfoOverlay(child, builder, o));
}
}  // namespace

TEST(InfoOverlayTest, HoverOpensAndLeavingCloses) {
  Window win;
  auto* overlay = makeOverlay(win, {false, true, false, nullptr});
  enter(overlay);
  ASSERT_TRUE(overlay->isOpen());
  auto* content = overlay->bubble()->findChild<InfoBubbleContent*>();
  EXPECT_EQ(content->texts(), (QStringList{"Title", "Detail", "12%"}));
  leave(overlay);
  EXPECT_FALSE(overlay->isOpen());
}

TEST(InfoOverlayTest, TapTogglesAndAPressElsewhereClosesTheBarrierBubble) {
  Window win;
  auto* overlay = makeOverlay(win, {false, true, true, nullptr});
  auto* other = win.add(new QPushButton(QStringLiteral("other")));
  int otherClicks = 0;
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  QTest::mouseClick(overlay->child(), Qt::LeftButton);
  EXPECT_TRUE(overlay->isOpen());
  QTest::mouseClick(overlay->child(), Qt::LeftButton);
  EXPECT_FALSE(overlay->isOpen());
  QTest::mouseClick(overlay->child(), Qt::LeftButton);
  ASSERT_TRUE(overlay->isOpen());
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_FALSE(overlay->isOpen());
  EXPECT_EQ(otherClicks, 1);  // the press still reached its target
}

TEST(InfoOverlayTest, LongPressShowsOrRunsTheGivenAction) {
  test::VirtualTime time;
  Window win;
  auto* overlay = makeOverlay(win, {false, true, false, nullptr});
  QTest::mousePress(overlay->child(), Qt::LeftButton);
  time.advance(499ms);
  EXPECT_FALSE(overlay->isOpen());
  time.advance(1ms);
  EXPECT_TRUE(overlay->isOpen());
  QTest::mouseRelease(overlay->child(), Qt::LeftButton);
  EXPECT_TRUE(overlay->isOpen());  // releasing a long press is not a tap

  int longPresses = 0;
  auto* custom = makeOverlay(win, {false, true, true, [&] { ++longPresses; }});
  QTest::mousePress(custom->child(), Qt::LeftButton);
  time.advance(600ms);
  QTest::mouseRelease(custom->child(), Qt::LeftButton);
  EXPECT_EQ(longPresses, 1);
  EXPECT_FALSE(custom->isOpen());
}

TEST(InfoOverlayTest, DisabledNeverOpens) {
  Window win;
  auto* overlay = makeOverlay(win, {false, false, true, nullptr});
  enter(overlay);
  QTest::mouseClick(overlay->child(), Qt::LeftButton);
  overlay->showBubble(true);
  EXPECT_FALSE(overlay->isOpen());
}

TEST(InfoOverlayTest, PreferBelowOpensAboveWhenThereIsNoRoom) {
  Window win(400, 300);
  win.layout->addStretch(1);
  auto* overlay = makeOverlay(win, {true, true, false, nullptr});
  win.layout->setAlignment(overlay, Qt::AlignRight | Qt::AlignBottom);
  win.layout->activate();
  QApplication::processEvents();
  overlay->showBubble();
  ASSERT_TRUE(overlay->isOpen());
  const QRect child(overlay->child()->mapTo(&win.w, QPoint(0, 0)), overlay->child()->size());
  const QRect frame = overlay->bubble()->geometry().adjusted(InfoBubble::kShadow, InfoBubble::kShadow,
                                                             -InfoBubble::kShadow, -InfoBubble::kShadow);
  EXPECT_LE(frame.bottom(), child.top());
  EXPECT_LE(frame.right(), 400 - 4);
}

// ---- donut ----

TEST(DonutChartTest, HoverOpensABubbleThatStaysPutWithinASegment) {
  Window win;
  QList<ChartSegment> segs{{"A", 3, QColor(Qt::red), QStringLiteral("3h"), {}, {}},
                           {"B", 1, QColor(Qt::blue), {}, {}, {}}};
  auto* donut = win.add(new DonutChart(segs, {200, QStringLiteral("4h"), {}}));
  donut->growIn()->complete();
  donut->grab();
  const double r = 80;
  auto at = [&](double theta) { return QPointF(100 + r * std::cos(theta), 100 + r * std::sin(theta)); };
  sendMouse(donut, QEvent::MouseMove, at(0.1));
  ASSERT_TRUE(donut->bubble());
  EXPECT_EQ(donut->bubbleSegment()->label, "A");
  EXPECT_EQ(donut->bubble()->findChild<InfoBubbleContent*>()->texts(), (QStringList{"A", "3h", "75%"}));
  const QPoint first = donut->bubble()->pos();
  sendMouse(donut, QEvent::MouseMove, at(0.6));
  EXPECT_EQ(donut->bubble()->pos(), first);
  sendMouse(donut, QEvent::MouseMove, at(-2.0));  // into B
  ASSERT_TRUE(donut->bubble());
  EXPECT_EQ(donut->bubbleSegment()->label, "B");
  sendMouse(donut, QEvent::MouseMove, QPointF(100, 100));  // the hole
  EXPECT_FALSE(donut->bubble());
  sendMouse(donut, QEvent::MouseButtonPress, at(0.1));
  EXPECT_TRUE(donut->bubble());
  leave(donut);
  EXPECT_FALSE(donut->bubble());
}

TEST(DonutChartTest, ZeroTotalIsAnEmptySquare) {
  Window win;
  auto* donut = win.add(new DonutChart({{"A", 0, QColor(Qt::red), {}, {}, {}}}, {120, QStringLiteral("x"), {}}));
  donut->growIn()->complete();
  const QImage img = donut->grab().toImage();
  EXPECT_EQ(donut->size(), QSize(120, 120));
  EXPECT_TRUE(donut->arcs().isEmpty());
  const QColor bg = img.pixelColor(1, 1);
  for (int y = 0; y < img.height(); y += 7) {
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixelColor(x, y), bg);
  }
}

// ---- overflow progress bar ----

TEST(OverflowProgressBarTest, PlainAtOneAndSlidesOutWhenCrossing) {
  Window win;
  auto* bar = win.add(new OverflowProgressBar(1.0, QColor(Qt::green), 8), Qt::Alignment());
  EXPECT_FALSE(bar->loopRunning());
  EXPECT_DOUBLE_EQ(bar->entryValue(), 0);
  bar->setValue(0.8);
  bar->setValue(1.2);
  EXPECT_TRUE(bar->entryRunning());
  EXPECT_TRUE(bar->loopRunning());
  EXPECT_LT(bar->entryValue(), 0.5);
  bar->completeEntry();
  EXPECT_DOUBLE_EQ(bar->entryValue(), 1);
  bar->setValue(1.6);  // stays out, no new slide
  EXPECT_FALSE(bar->entryRunning());
  EXPECT_DOUBLE_EQ(bar->entryValue(), 1);
  bar->setValue(0.9);
  EXPECT_DOUBLE_EQ(bar->entryValue(), 0);
  EXPECT_FALSE(bar->loopRunning());
}

TEST(OverflowProgressBarTest, StartsOutAlreadyPastTheTarget) {
  Window win;
  auto* bar = win.add(new OverflowProgressBar(1.5, QColor(Qt::green), 8), Qt::Alignment());
  EXPECT_DOUBLE_EQ(bar->entryValue(), 1);
  EXPECT_FALSE(bar->entryRunning());
  EXPECT_TRUE(bar->loopRunning());
  auto* other = new OverflowProgressBar(1.5, QColor(Qt::green), 8);
  EXPECT_NE(bar->seed(), other->seed());
  delete other;
}

TEST(OverflowProgressBarTest, ReducedMotionHoldsThePhaseAndDropsAnimation) {
  Window win;
  auto* bar = win.add(new OverflowProgressBar(2.0, QColor(Qt::green), 8), Qt::Alignment());
  bar->setPhase(0.4);
  EXPECT_TRUE(bar->paintInputs().animate);
  EXPECT_DOUBLE_EQ(bar->paintInputs().phase, 0.4);
  AppTheme::setReduceMotion(true);
  EXPECT_FALSE(bar->paintInputs().animate);
  EXPECT_DOUBLE_EQ(bar->paintInputs().phase, 0);
  AppTheme::setReduceMotion(false);
}

// ---- small views ----

TEST(SmallViews, EmptyStateButtonNeedsBothLabelAndAction) {
  EmptyState noLabel({MaterialIcon::inbox, QStringLiteral("T"), QStringLiteral("M"), std::nullopt, [] {}, false});
  EXPECT_EQ(noLabel.actionButton(), nullptr);
  int runs = 0;
  EmptyState both({MaterialIcon::inbox, QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Add"), [&] { ++runs; }, false});
  ASSERT_TRUE(both.actionButton());
  QTest::mouseClick(both.actionButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
}

TEST(SmallViews, ErrorViewsRetry) {
  int runs = 0;
  AppErrorWidget page(QStringLiteral("Failed"), [&] { ++runs; });
  InlineErrorWidget line(QStringLiteral("Failed"), [&] { ++runs; });
  EXPECT_EQ(page.retryButton()->text(), "Retry");
  EXPECT_EQ(line.retryButton()->text(), "Retry");
  QTest::mouseClick(page.retryButton(), Qt::LeftButton);
  QTest::mouseClick(line.retryButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 2);
}

TEST(SmallViews, LevelChipAtTheFirstLevelShowsNoobAndZeroPercent) {
  Window win;
  auto* chip = win.add(new LevelChip(CategoryLevel::atLevel(), TrackingCategory::study));
  EXPECT_EQ(chip->view().glyph, U'\uE000');
  EXPECT_EQ(chip->view().color.rgba(), 0xFF4CAF50u);
  EXPECT_DOUBLE_EQ(chip->view().progressToNext, 0);
  QTest::mouseClick(chip->child(), Qt::LeftButton);
  ASSERT_TRUE(chip->isOpen());
  EXPECT_EQ(chip->bubble()->findChild<InfoBubbleContent*>()->texts(), (QStringList{"Noob - Level 1", "0%"}));
  const QRect child(chip->child()->mapTo(&win.w, QPoint(0, 0)), chip->child()->size());
  EXPECT_GT(chip->bubble()->geometry().center().y(), child.bottom());  // below the chip
}

TEST(SmallViews, LevelChipViewFollowsTierAndCategory) {
  const LevelChipView master = levelChipView(CategoryLevel::fromXp(8100 + 950), TrackingCategory::sleep);
  EXPECT_EQ(master.level, 10);
  EXPECT_EQ(master.tierIndex, 2);
  EXPECT_EQ(master.tierName, "Master");
  EXPECT_EQ(master.glyph, U'\uE007');
  EXPECT_EQ(levelBubbleTitle(master), "Master - Level 10");
  EXPECT_DOUBLE_EQ(master.progressToNext, 950.0 / 1900.0);
  EXPECT_EQ(levelChipView(CategoryLevel::fromXp(200000), TrackingCategory::screenTime).glyph, U'\uE013');
}

TEST(SmallViews, ColumnTapRunsTheColumnAction) {
  Window win;
  int taps = 0;
  QList<BarColumn> cols(2);
  cols[0].label = QStringLiteral("Mon");
  cols[0].segments = {{"s", 10, QColor(Qt::red), {}, {}, {}}};
  cols[0].onTap = [&] { ++taps; };
  cols[1].label = QStringLiteral("Tue");
  auto* chart = win.add(new BarColumnChart(cols, {120, 20.0, {}, {}}), Qt::Alignment());
  chart->growIn()->complete();
  QTest::mouseClick(chart->cells()[0], Qt::LeftButton, {}, QPoint(5, 115));  // on the caption
  QTest::mouseClick(chart->bars()[0]->child(), Qt::LeftButton);              // on the bar
  EXPECT_EQ(taps, 2);
  EXPECT_FALSE(chart->bars()[0]->isOpen());  // the tap is the column's, not the bubble's
  EXPECT_EQ(chart->bars()[1]->height(), 3);  // an empty column is a stub
  EXPECT_EQ(chart->bars()[0]->height(), 51);  // half of the 102-high bar area (target 20)
}

TEST(SmallViews, SegmentedBarShowsASliverForZeroAndNothingForAllZero) {
  Window win;
  auto* bar = win.add(new SegmentedBar({{"a", 0, QColor(Qt::red), {}, {}, {}}, {"b", 100, QColor(Qt::blue), {}, {}, {}}}, 16),
                      Qt::Alignment());
  bar->growIn()->complete();
  ASSERT_EQ(bar->parts().size(), 2);
  EXPECT_EQ(bar->height(), 16);
  EXPECT_LE(bar->parts()[0]->width(), 2);
  EXPECT_GT(bar->parts()[1]->width(), bar->width() - 6);
  bar->setSegments({{"a", 1, QColor(Qt::red), {}, {}, {}}, {"b", 1, QColor(Qt::blue), {}, {}, {}}});
  ASSERT_EQ(bar->parts().size(), 2);
  EXPECT_TRUE(bar->parts()[1]->isVisible());  // new data shows at once, without growing again
  EXPECT_NEAR(bar->parts()[0]->width(), (bar->width() - 2) / 2.0, 1);
  bar->setSegments({{"a", 0, QColor(Qt::red), {}, {}, {}}});
  EXPECT_TRUE(bar->parts().isEmpty());
  EXPECT_EQ(bar->height(), 0);
}

TEST(ThemeRoutine, BothThemesResolveEveryColourAndBecomeCurrent) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const QString css = AppTheme::of(b).styleSheet();
    EXPECT_FALSE(css.contains(QLatin1Char('@'))) << css.toStdString();
    EXPECT_TRUE(css.contains(QStringLiteral("border-radius: 16px")));
    EXPECT_TRUE(css.contains(AppTheme::of(b).colors().outlineVariant.name()));
    applyTheme(*qApp, b);
    EXPECT_EQ(AppTheme::current().brightness(), b);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::of(b).colors().surface);
    EXPECT_EQ(QApplication::font().family(), "Inter");
  }
  applyTheme(*qApp, Brightness::light);
}
