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
  co_await ModalResult<bool>([gate](ModalResult<bool>::Done done) { gate->open = std::move(done); });
  if (gate->fail) throw std::runtime_error("box closed");
  co_return gate->entries;
}

class TimelineViewsTest : public TimelineScreenTest {
 protected:
  TodayTimeline* showStrip() {
    auto* strip = new TodayTimeline(container.get(), &window);
    window.layout()->addWidget(strip);
    strip->setFixedWidth(400);
    strip->show();
    QApplication::processEvents();
    return strip;
  }
  static InfoOverlay* barOf(const std::vector<InfoOverlay*>& bars, const std::function<bool(const TimelineEntry&)>& is) {
    for (InfoOverlay* b : bars)
      if (is(static_cast<EntryBarContent*>(b->child())->entry())) return b;
    return nullptr;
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
  ASSERT_EQ(strip->bars().size(), 1u);
  InfoOverlay* bar = strip->bars()[0];
  auto* content = static_cast<EntryBarContent*>(bar->child());
  EXPECT_FALSE(content->showsLabel());  // an hour is 38 pixels: too narrow for its label
  strip->zoomAt(200, 2);
  EXPECT_TRUE(content->showsLabel());

  QTest::mouseClick(bar->child(), Qt::LeftButton, {}, QPoint(5, 20));
  EXPECT_TRUE(bar->isOpen());
  EXPECT_FALSE(window.findChild<WeekSheet*>());
  QTest::mouseClick(bar->child(), Qt::LeftButton, {}, QPoint(5, 20));
  EXPECT_FALSE(bar->isOpen());

  QTest::mouseClick(strip->band(), Qt::LeftButton, {}, QPoint(10, 30));
  QTRY_VERIFY(window.findChild<WeekSheet*>());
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
  const auto bars = week->bars();
  InfoOverlay* exam = barOf(bars, [](const TimelineEntry& e) { return e.isExam; });
  InfoOverlay* session = barOf(bars, [&](const TimelineEntry& e) { return e.sessionId == study.id; });
  ASSERT_TRUE(exam && session);
  ASSERT_TRUE(exam->isVisible() && session->isVisible());

  QTest::mousePress(exam->child(), Qt::LeftButton, {}, QPoint(3, 3));
  time.advance(600ms);
  EXPECT_TRUE(exam->isOpen());
  QTest::mouseRelease(exam->child(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(window.findChild<EditSessionSheet*>());

  QTest::mousePress(session->child(), Qt::LeftButton, {}, QPoint(3, 3));
  time.advance(600ms);
  QTest::mouseRelease(session->child(), Qt::LeftButton, {}, QPoint(3, 3));
  EditSessionSheet* editor = window.findChild<EditSessionSheet*>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->start(), at(2026, 6, 3, 9));
  delete window.findChildren<BottomSheet*>().back();

  // A right-click is a long press too.
  QTest::mouseClick(session->child(), Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_TRUE(window.findChild<EditSessionSheet*>());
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

}  // namespace
}  // namespace pm::test
