#include "core/widgets/info_overlay.h"
#include "core/widgets/modal_result.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/presentation/session_editor.h"
#include "features/home/presentation/timeline_entry_bar.h"
#include "features/home/presentation/today_timeline.h"
#include "features/home/presentation/week_timeline.h"
#include "timeline_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

// A today provider that answers when told.
struct Gate {
  std::function<void(std::optional<bool>)> open;
  std::vector<TimelineEntry> entries;
  bool fail = false;
};

Task<std::vector<TimelineEntry>> gated(std::shared_ptr<Gate> gate) {
  const auto opener = [gate](ModalResult<bool>::Done done) { gate->open = std::move(done); };
  co_await ModalResult<bool>(opener);
  if (gate->fail) throw std::runtime_error("box closed");
  co_return gate->entries;
}

class TimelineViewsTest : public TimelineScreenTest {
 protected:
  TodayTimeline* showStrip() {
    auto* strip = new TodayTimeline(container.get(), &window);
    strip->resize(400, strip->sizeHint().height());
    strip->setAutoFillBackground(true);
    strip->show();
    QApplication::processEvents();
    return strip;
  }
  // The whole day of the week of 3 June 2026 from the provider, at 7 o'clock, 448 × 300.
  std::unique_ptr<WeekTimeline> showWeek() {
    const EntryColumns all = runSync(container->future(weekTimelineProvider));
    auto week = std::make_unique<WeekTimeline>(
        WeekTimelineParams{.days = weekTimelineDays(time.clock().now()),
                           .columns = std::make_shared<const EntryColumns>(all),
                           .firstHour = 0,
                           .lastHour = 24,
                           .shiftHour = 0,
                           .dimNonSleep = false,
                           .initialHour = 7,
                           .focusDate = QDate(2026, 6, 4)},
        container.get(), &window);
    week->resize(448, 300);
    week->show();
    QApplication::processEvents();
    return week;
  }
  static int barOf(const std::vector<WeekTimeline::Bar>& bars,
                   const std::function<bool(const TimelineEntry&)>& is) {
    for (int i = 0; i < int(bars.size()); ++i)
      if (is(bars[i].entry)) return i;
    return -1;
  }
  WeekSheet* openSheet(TodayTimeline* strip) {
    BottomSheet* sheet = strip->showWeekSheet();
    sheet->completeAnimation();
    QApplication::processEvents();
    return window.findChild<WeekSheet*>();
  }
};

TEST_F(TimelineViewsTest, StripIsBlankOnFirstLoadAndKeepsItsEntriesOnError) {
  auto gate = std::make_shared<Gate>();
  open(nullptr, {todayTimelineProvider.overrideWith([gate](Ref&) { return gated(gate); })});
  TodayTimeline* strip = showStrip();
  EXPECT_TRUE(strip->entries().empty());
  EXPECT_EQ(strip->emptyText(), QString());  // blank while loading the first time
  png(strip, "strip_loading");

  gate->open(true);
  QTRY_COMPARE(strip->emptyText(), QStringLiteral("No activity yet — tap for week view"));
  EXPECT_TRUE(strip->entries().empty());
  EXPECT_GT(strip->view().pixelsPerHour, 0);

  TimelineEntry e;
  e.start = at(2026, 6, 3, 13);
  e.end = at(2026, 6, 3, 14);
  gate->entries = {e};
  container->invalidate(todayTimelineProvider);
  QApplication::processEvents();
  gate->open(true);
  QTRY_COMPARE(strip->entries().size(), 1u);

  gate->fail = true;
  container->invalidate(todayTimelineProvider);
  QApplication::processEvents();
  gate->open(true);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(strip->entries().size(), 1u);  // the previous entries stay, and no error text shows
  EXPECT_EQ(strip->bars().size(), 1u);
}

TEST_F(TimelineViewsTest, ATapOnABarTogglesItsBubbleAndElsewhereOpensTheWeekSheet) {
  open();
  topic("math", "Mathematics", 0xFF2196F3);
  save(at(2026, 6, 3, 13), at(2026, 6, 3, 14), QStringLiteral("math"));
  TodayTimeline* strip = showStrip();
  // 15:00 with day start 7 on 400 pixels: 06:15 to 16:45 at about 38 pixels per hour.
  EXPECT_NEAR(strip->view().pixelsPerHour, 400 / 10.5, 1e-9);
  // One bar in view: the session's.
  int shown = -1;
  for (int i = 0; i < int(strip->bars().size()); ++i) {
    if (!strip->bars()[i].shown) continue;
    ASSERT_EQ(shown, -1);
    shown = i;
  }
  ASSERT_GE(shown, 0);
  EXPECT_FALSE(strip->bars()[shown].label);  // an hour is 38 pixels: too narrow for its label
  strip->zoomAt(200, 2);
  EXPECT_TRUE(strip->bars()[shown].label);

  // The bars are painted by the band: a press on one is a press there, within its rectangle.
  const QPoint onBar = strip->bars()[shown].rect.topLeft() + QPoint(5, 20);
  QTest::mouseClick(strip->band(), Qt::LeftButton, {}, onBar);
  EXPECT_EQ(strip->openBar(), shown);
  EXPECT_FALSE(window.findChild<WeekSheet*>());
  QTest::mouseClick(strip->band(), Qt::LeftButton, {}, onBar);
  EXPECT_EQ(strip->openBar(), -1);

  QTest::mouseClick(strip->band(), Qt::LeftButton, {}, QPoint(10, 30));
  QTRY_VERIFY(window.findChild<WeekSheet*>());
}

// The strip's bars are painted, not widgets: hover, long presses, right-clicks, the barrier and drags
// must do what each bar's own information overlay did, and a press on a bar is never a tap on the band.
TEST_F(TimelineViewsTest, StripBarsAnswerHoverLongPressesAndDragsAsTheirOverlaysDid) {
  open();
  const Session first = save(at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  const Session second = save(at(2026, 6, 3, 12), at(2026, 6, 3, 13));
  TodayTimeline* strip = showStrip();
  QWidget* band = strip->band();
  const auto barOfSession = [&](const Session& s) {
    for (int i = 0; i < int(strip->bars().size()); ++i)
      if (strip->bars()[i].entry.sessionId == s.id) return i;
    return -1;
  };
  const int a = barOfSession(first), b = barOfSession(second);
  ASSERT_TRUE(a >= 0 && b >= 0 && strip->bars()[a].shown && strip->bars()[b].shown);
  const QPoint onA = strip->bars()[a].rect.center(), onB = strip->bars()[b].rect.center();
  const QPoint empty((strip->bars()[a].rect.right() + strip->bars()[b].rect.left()) / 2, onA.y());
  ASSERT_EQ(strip->barAt(empty), -1);
  const auto hover = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), band->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(band, &move);
  };

  // Hover opens a bar's bubble; moving off the bar, or out of the band, closes it.
  hover(onA);
  EXPECT_EQ(strip->openBar(), a);
  ASSERT_TRUE(strip->bubble() && strip->bubble()->isVisible());
  EXPECT_EQ(band->cursor().shape(), Qt::PointingHandCursor);
  hover(onB);
  EXPECT_EQ(strip->openBar(), b);
  hover(empty);
  EXPECT_EQ(strip->openBar(), -1);
  hover(onA);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(band, &leave);
  EXPECT_EQ(strip->openBar(), -1);

  // A long press on a session's bar only shows its bubble, which a press elsewhere closes; so does a
  // right-click. Neither opens the sheet or the editor.
  QTest::mousePress(band, Qt::LeftButton, {}, onA);
  time.advance(600ms);
  EXPECT_EQ(strip->openBar(), a);
  QTest::mouseRelease(band, Qt::LeftButton, {}, onA);
  EXPECT_EQ(strip->openBar(), a);
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(strip->openBar(), -1);
  QTest::mouseClick(band, Qt::RightButton, {}, onB);
  EXPECT_EQ(strip->openBar(), b);
  EXPECT_FALSE(window.findChild<EditSessionSheet*>());

  // A press on a bar released just beside it, within the slop, is the bar's and no tap on the band.
  QTest::mouseClick(band, Qt::LeftButton, {},
                    empty);  // the barrier closes b's bubble; the tap opens the sheet
  QTRY_VERIFY(window.findChild<WeekSheet*>());
  delete window.findChild<BottomSheet*>();
  QApplication::processEvents();
  const QPoint edge(strip->bars()[a].rect.right() - 2, onA.y()), beside = edge + QPoint(5, 0);
  ASSERT_EQ(strip->barAt(beside), -1);
  QTest::mousePress(band, Qt::LeftButton, {}, edge);
  QTest::mouseRelease(band, Qt::LeftButton, {}, beside);
  QApplication::processEvents();
  EXPECT_FALSE(window.findChild<WeekSheet*>());
  EXPECT_EQ(strip->openBar(), a);  // a tap on the bar

  // A drag that starts on a bar pans the strip and is neither a tap nor a long press: the bar it carried
  // rests under the pointer, which shows its bubble as hover does.
  QTest::mouseClick(band, Qt::LeftButton, {}, onA);  // a's bubble closes
  ASSERT_EQ(strip->openBar(), -1);
  const double offset = strip->view().offset;
  QTest::mousePress(band, Qt::LeftButton, {}, onA);
  QTest::mouseMove(band, onA + QPoint(60, 0));
  time.advance(600ms);
  QTest::mouseRelease(band, Qt::LeftButton, {}, onA + QPoint(60, 0));
  EXPECT_DOUBLE_EQ(strip->view().offset, offset - 60);
  EXPECT_FALSE(window.findChild<WeekSheet*>());
  EXPECT_EQ(strip->openBar(), a);
  QApplication::sendEvent(band, &leave);
  EXPECT_EQ(strip->openBar(), -1);
}

TEST_F(TimelineViewsTest, ALongPressEditsASessionButOnlyShowsTheBubbleOfAnExam) {
  open();
  const Session study = save(at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  save(at(2026, 6, 3, 11), at(2026, 6, 3, 12), std::nullopt, QStringLiteral("exam"));
  TodayTimeline* strip = showStrip();
  WeekSheet* sheet = openSheet(strip);
  ASSERT_TRUE(sheet);
  WeekTimeline* week = sheet->timeline();
  ASSERT_TRUE(week);
  EXPECT_DOUBLE_EQ(week->view().columnWidth, week->view().viewWidth / 7);
  // The bars are painted by the column area: a press on one is a press there, within its rectangle.
  const auto& bars = week->bars();
  const int exam = barOf(bars, [](const TimelineEntry& e) { return e.isExam; });
  const int session = barOf(bars, [&](const TimelineEntry& e) { return e.sessionId == study.id; });
  ASSERT_TRUE(exam >= 0 && session >= 0);
  ASSERT_TRUE(bars[exam].shown && bars[session].shown);
  QWidget* area = week->columnArea();
  const QPoint onExam = bars[exam].rect.topLeft() + QPoint(3, 3);
  const QPoint onSession = bars[session].rect.topLeft() + QPoint(3, 3);

  QTest::mousePress(area, Qt::LeftButton, {}, onExam);
  time.advance(600ms);
  EXPECT_EQ(week->openBar(), exam);
  QTest::mouseRelease(area, Qt::LeftButton, {}, onExam);
  EXPECT_FALSE(window.findChild<EditSessionSheet*>());

  QTest::mousePress(area, Qt::LeftButton, {}, onSession);
  time.advance(600ms);
  QTest::mouseRelease(area, Qt::LeftButton, {}, onSession);
  EditSessionSheet* editor = window.findChild<EditSessionSheet*>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->start(), at(2026, 6, 3, 9));
  delete window.findChildren<BottomSheet*>().back();

  // A right-click is a long press too.
  QTest::mouseClick(area, Qt::RightButton, {}, onSession);
  EXPECT_TRUE(window.findChild<EditSessionSheet*>());
}

// Zoom steps move and resize the week view's bars in place; what a bar paints must fill it each time.
TEST_F(TimelineViewsTest, WeekBarsKeepTheirContentFilledThroughZoomSteps) {
  open();
  for (int d = -3; d <= 0; ++d) {
    const QDate day = QDate(2026, 6, 3).addDays(d);
    save(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 30)));
    save(QDateTime(day, QTime(13, 0)), QDateTime(day, QTime(13, 50)), std::nullopt, "chrono", "sport");
  }
  std::unique_ptr<WeekTimeline> shown = showWeek();
  WeekTimeline& week = *shown;

  // The bars are painted by the column area: each shown bar's paint must cover its rectangle, its
  // middle and both ends differing from the column's background just above it.
  const auto filled = [&] {
    const QImage picture = week.columnArea()->grab().toImage();
    const auto covered = [&](QPoint p) {
      for (const WeekTimeline::Bar& other : week.bars())
        if (other.shown && other.rect.contains(p)) return true;
      return false;
    };
    int shown = 0;
    for (const WeekTimeline::Bar& bar : week.bars()) {
      if (!bar.shown) continue;
      ++shown;
      const QRect r = bar.rect;
      const QPoint above(r.center().x(), r.top() - 3);
      if (r.width() < 8 || r.height() < 4 || !picture.rect().contains(r) ||
          above.y() < timeline::kHeaderHeight + 2 || covered(above))
        continue;
      const QRgb background = picture.pixel(above);
      for (const QPoint p :
           {r.center(), QPoint(r.left() + 2, r.center().y()), QPoint(r.right() - 2, r.center().y())})
        EXPECT_NE(picture.pixel(p), background) << p.x() << "," << p.y();
    }
    return shown;
  };
  EXPECT_GE(filled(), 8);  // the sessions, and the scheduled nights
  const int width = week.bars().front().rect.width();
  for (const auto& [sx, sy] :
       {std::pair{1.5, 1.0}, std::pair{1.0, 2.0}, std::pair{1 / 1.5, 1.0}, std::pair{0.5, 1.0}}) {
    week.zoomAt(QPointF(200, 150), sx, sy);
    filled();
  }
  EXPECT_LT(week.bars().front().rect.width(), width);
}

// The week view's bars are painted, not widgets: hover, taps, the barrier and drags must do what each
// bar's own information overlay did.
TEST_F(TimelineViewsTest, WeekBarsAnswerHoverTapsAndDragsAsTheirOverlaysDid) {
  open();
  const Session first = save(at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  const Session second = save(at(2026, 6, 3, 13), at(2026, 6, 3, 14));
  std::unique_ptr<WeekTimeline> shown = showWeek();
  WeekTimeline& week = *shown;
  QWidget* area = week.columnArea();
  const int a = barOf(week.bars(), [&](const TimelineEntry& e) { return e.sessionId == first.id; });
  const int b = barOf(week.bars(), [&](const TimelineEntry& e) { return e.sessionId == second.id; });
  ASSERT_TRUE(a >= 0 && b >= 0 && week.bars()[a].shown && week.bars()[b].shown);
  const QPoint onA = week.bars()[a].rect.center(), onB = week.bars()[b].rect.center();
  const QPoint empty(onA.x(), (week.bars()[a].rect.bottom() + week.bars()[b].rect.top()) / 2);
  ASSERT_EQ(week.barAt(empty), -1);
  const auto hover = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
  };

  // Hover opens a bar's bubble and moving off the bar, or out of the view, closes it.
  hover(onA);
  EXPECT_EQ(week.openBar(), a);
  ASSERT_TRUE(week.bubble() && week.bubble()->isVisible());
  EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
  hover(onB);
  EXPECT_EQ(week.openBar(), b);
  hover(empty);
  EXPECT_EQ(week.openBar(), -1);
  hover(onA);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(area, &leave);
  EXPECT_EQ(week.openBar(), -1);

  // A tap toggles; a press on another bar or anywhere else in the window closes a tapped bubble.
  QTest::mouseClick(area, Qt::LeftButton, {}, onA);
  EXPECT_EQ(week.openBar(), a);
  QTest::mouseClick(area, Qt::LeftButton, {}, onB);
  EXPECT_EQ(week.openBar(), b);
  QTest::mouseClick(area, Qt::LeftButton, {}, onB);
  EXPECT_EQ(week.openBar(), -1);
  QTest::mouseClick(area, Qt::LeftButton, {}, onA);
  QTest::mouseClick(area, Qt::LeftButton, {}, empty);
  EXPECT_EQ(week.openBar(), -1);

  // A drag that starts on a bar pans the view and is neither a tap nor a long press: the bar it carried
  // rests under the pointer, which shows its bubble as hover does.
  const double offset = week.view().offsetX;
  QTest::mousePress(area, Qt::LeftButton, {}, onA);
  QTest::mouseMove(area, onA + QPoint(60, 0));
  time.advance(600ms);
  QTest::mouseRelease(area, Qt::LeftButton, {}, onA + QPoint(60, 0));
  EXPECT_DOUBLE_EQ(week.view().offsetX, offset - 60);
  EXPECT_FALSE(window.findChild<EditSessionSheet*>());
  EXPECT_EQ(week.openBar(), a);
  hover(empty + QPoint(60, 0));
  EXPECT_EQ(week.openBar(), -1);
}

TEST_F(TimelineViewsTest, ProvisionalWidthsDoNotFixTheFirstView) {
  open();
  TodayTimeline* strip = showStrip();
  strip->resize(30, strip->height());  // a page not laid out yet
  strip->resize(400, strip->height());
  EXPECT_NEAR(strip->view().pixelsPerHour, 400 / 10.5, 1e-9);
  EXPECT_NEAR(strip->view().offset / strip->view().pixelsPerHour, 54.25, 1e-9);
  strip->zoomAt(200, 2);
  const timeline::StripView zoomed = strip->view();
  strip->resize(500, strip->height());
  EXPECT_DOUBLE_EQ(strip->view().pixelsPerHour, zoomed.pixelsPerHour);  // the user's zoom stays
}

TEST_F(TimelineViewsTest, WheelAndDragMoveTheStrip) {
  open();
  TodayTimeline* strip = showStrip();
  QWidget* band = strip->band();
  const double pph = strip->view().pixelsPerHour;
  const double offset = strip->view().offset;
  const double hourAtPointer = (offset + 100) / pph;

  // Ctrl+wheel zooms about the pointer; the plain wheel scrolls.
  QWheelEvent zoom(QPointF(100, 30), band->mapToGlobal(QPointF(100, 30)), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(band, &zoom);
  EXPECT_NEAR(strip->view().pixelsPerHour, pph * 1.2, 1e-9);
  EXPECT_NEAR((strip->view().offset + 100) / strip->view().pixelsPerHour, hourAtPointer, 1e-9);
  const double zoomed = strip->view().offset;
  QWheelEvent scroll(QPointF(100, 30), band->mapToGlobal(QPointF(100, 30)), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(band, &scroll);
  EXPECT_DOUBLE_EQ(strip->view().offset, zoomed + 40);

  // A drag pans without opening the sheet; its release flings on the app clock.
  const double before = strip->view().offset;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 30), band->mapToGlobal(QPointF(300, 30)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  press.setTimestamp(1000);
  QApplication::sendEvent(band, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(200, 30), band->mapToGlobal(QPointF(200, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  move.setTimestamp(1050);
  QApplication::sendEvent(band, &move);
  EXPECT_DOUBLE_EQ(strip->view().offset, before + 100);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 30), band->mapToGlobal(QPointF(200, 30)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  release.setTimestamp(1060);
  QApplication::sendEvent(band, &release);
  const double released = strip->view().offset;
  time.advance(500ms);
  EXPECT_GT(strip->view().offset, released);
  time.advance(5s);
  const double settled = strip->view().offset;
  time.advance(5s);
  EXPECT_DOUBLE_EQ(strip->view().offset, settled);  // it slowed down and stopped
  EXPECT_FALSE(window.findChild<WeekSheet*>());
}

TEST_F(TimelineViewsTest, TheWeekWheelZoomsColumnsOrHeightAndScrolls) {
  open();
  const QDateTime now = time.clock().now();
  WeekTimeline week(WeekTimelineParams{.days = weekTimelineDays(now),
                                       .columns = std::make_shared<const EntryColumns>(EntryColumns(29)),
                                       .firstHour = 0, .lastHour = 24, .shiftHour = 0, .dimNonSleep = false,
                                       .initialHour = 7, .focusDate = now.date().addDays(1)});
  week.resize(WeekTimeline::kAxisWidth + WeekTimeline::kAxisGap + 700, 332);
  week.show();
  QApplication::processEvents();
  QWidget* area = week.columnArea();
  const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(350, 150), area->mapToGlobal(QPointF(350, 150)), {}, angle, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &e);
  };
  const timeline::WeekView start = week.view();
  EXPECT_DOUBLE_EQ(start.columnWidth, 100);
  wheel(QPoint(0, 120), Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(week.view().columnWidth, 120);
  EXPECT_DOUBLE_EQ(week.view().zoom, start.zoom);
  wheel(QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(week.view().zoom, std::min(start.zoom * 1.2, 8.0));
  const double y = week.view().offsetY;
  wheel(QPoint(0, -120), Qt::NoModifier);
  EXPECT_DOUBLE_EQ(week.view().offsetY, y + 40);
}

TEST_F(TimelineViewsTest, ResolvedColumnsAreCachedByTheIdentityOfTheColumns) {
  open();
  auto columns = std::make_shared<const EntryColumns>(EntryColumns(7));
  const QList<QDate> days = weekTimelineDays(at(2026, 6, 3, 12)).mid(8, 7);
  WeekTimeline week(WeekTimelineParams{.days = days, .columns = columns, .firstHour = 16, .lastHour = 36,
                                       .shiftHour = 16, .dimNonSleep = true, .initialHour = std::nullopt,
                                       .focusDate = std::nullopt});
  EXPECT_EQ(week.resolveCount(), 1);
  WeekTimelineParams same = week.params();
  week.setParams(same);
  EXPECT_EQ(week.resolveCount(), 1);
  same.columns = std::make_shared<const EntryColumns>(*columns);  // equal content, another object
  week.setParams(same);
  EXPECT_EQ(week.resolveCount(), 2);
  same.shiftHour = 0;
  week.setParams(same);
  EXPECT_EQ(week.resolveCount(), 3);
}

// A busy week: sessions of every kind, nights, an exam, screen-time windows and blocus blocks.
TEST_F(TimelineViewsTest, Pictures) {
  open();
  topic("math", "Mathematics", 0xFF2196F3);
  topic("bio", "Biology and a very long topic name", 0xFFE91E63);
  runSync(container->read(categorySettingsRepositoryProvider)->update([](CategorySettings& s) {
    s.focusModeName = QStringLiteral("blocus");
    s.workWindows = {QStringLiteral("540-720"), QStringLiteral("840-1080")};
    s.screenTimeWindows = {QStringLiteral("1260-1320")};
  }));
  store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))
      ->put("p1", PlannedHours{"p1", "2026-06-03", "bio", 1});
  store.openedBox<ExamBlock>(QStringLiteral("exam_blocks"))
      ->put("x1", ExamBlock{"x1", "2026-06-04", "math", 540, 660});
  for (int d = -6; d <= 0; ++d) {
    const QDate day = QDate(2026, 6, 3).addDays(d);
    const QString key = day.toString(Qt::ISODate);
    store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))
        ->put(key, SleepRecord{.id = key, .date = key, .bedtime = QDateTime(day.addDays(-1), QTime(23, 10)),
                               .wakeTime = QDateTime(day, QTime(7, 5)),
                               .source = d % 2 ? QStringLiteral("auto:screen") : QStringLiteral("manual"),
                               .syncedToServer = false, .lat = {}, .lon = {}, .locationId = {}});
    save(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 30)), QStringLiteral("math"));
    save(QDateTime(day, QTime(13, 0)), QDateTime(day, QTime(13, 50)), QStringLiteral("bio"));
    if (d % 3 == 0) save(QDateTime(day, QTime(18, 0)), QDateTime(day, QTime(18, 45)), std::nullopt, "chrono", "sport");
  }
  SaveSessionOptions soft;
  soft.completedAt = at(2026, 6, 3, 11, 40);
  soft.source = QStringLiteral("soft");
  runSync(sessions->saveSession(true, 40 * 60, soft));
  save(at(2026, 6, 2, 14, 30), at(2026, 6, 2, 16), QStringLiteral("math"), "exam");

  for (const auto& [theme, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                    std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, theme);
    window.setPalette(QApplication::palette());
    TodayTimeline* strip = showStrip();
    png(strip, "strip_busy_" + name);
    strip->zoomAt(200, 3);
    png(strip, "strip_zoomed_" + name);
    const TodayTimeline::Bar* bar = &strip->bars().front();
    for (const TodayTimeline::Bar& b : strip->bars())
      if (b.shown) bar = &b;
    auto* bubble = new InfoBubble(TimelineEntryBubble(bar->entry, QColor::fromRgba(bar->entry.color())));
    bubble->adjustSize();
    png(bubble, "bubble_" + name);
    delete bubble;
    delete strip;

    WeekSheet sheet(container.get());
    sheet.resize(480, 420);
    sheet.setPalette(QApplication::palette());
    sheet.setAutoFillBackground(true);
    sheet.show();
    QApplication::processEvents();
    png(&sheet, "sheet_" + name);

    const EntryColumns all = runSync(container->future(weekTimelineProvider));
    WeekTimeline nights(WeekTimelineParams{.days = weekTimelineDays(time.clock().now()).mid(8, 7),
                                           .columns = std::make_shared<const EntryColumns>(all.begin() + 8, all.begin() + 15),
                                           .firstHour = 16, .lastHour = 36, .shiftHour = 16, .dimNonSleep = true,
                                           .initialHour = std::nullopt, .focusDate = std::nullopt},
                        container.get());
    nights.resize(400, 260);
    nights.setPalette(QApplication::palette());
    nights.setAutoFillBackground(true);
    nights.show();
    QApplication::processEvents();
    png(&nights, "sleep_frame_" + name);
  }
}

TEST_F(TimelineViewsTest, EmptyStripPicture) {
  open();
  runSync(container->read(categorySettingsRepositoryProvider)->update([](CategorySettings& s) { s.sleepEnabled = false; }));
  for (const auto& [theme, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                    std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, theme);
    window.setPalette(QApplication::palette());
    TodayTimeline* strip = showStrip();
    png(strip, "strip_empty_" + name);
    delete strip;
  }
}

}  // namespace
}  // namespace pm::test
