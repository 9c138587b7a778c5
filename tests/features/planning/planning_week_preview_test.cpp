// What the week planning card shows for each of its seven days, how it follows the planning revision and
// the focus mode, and how it looks in both themes (<build>/gallery).
#include "core/widgets/info_overlay.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/presentation/planning_week_preview.h"
#include "planning_screen_fixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace pm::test {
namespace {

constexpr quint32 kGreen = 0xFF4CAF50, kBlue = 0xFF2196F3, kRed = 0xFFF44336;

class WeekPreviewTest : public PlanningScreenTest {
 protected:
  WeekPreviewTest() {
    // 01:00 on Thursday 26 March 2026: the week runs over the clock change of Sunday 29 March.
    time.clock().setNow(QDateTime(QDate(2026, 3, 26), QTime(1, 0)));
    topic(QStringLiteral("t1"), QStringLiteral("Maths"), kGreen);
    topic(QStringLiteral("t2"), QStringLiteral("Physics"), kBlue);
    topic(QStringLiteral("t3"), QStringLiteral("Latin"), kRed, false);  // archived
  }
  // The week with a plan on nearly every day, one case per day.
  void fillWeek() {
    plan(QStringLiteral("a0"), QStringLiteral("2026-03-25"), QStringLiteral("t1"), 0);  // yesterday
    plan(QStringLiteral("b1"), QStringLiteral("2026-03-26"), QStringLiteral("t1"), 0);
    plan(QStringLiteral("b2"), QStringLiteral("2026-03-26"), QStringLiteral("t2"), 1);
    plan(QStringLiteral("c1"), QStringLiteral("2026-03-27"), QStringLiteral("t3"), 1);
    plan(QStringLiteral("d1"), QStringLiteral("2026-03-28"), QStringLiteral("gone"), 0);
    exam(QStringLiteral("e1"), QStringLiteral("2026-03-29"), QStringLiteral("t1"), 600, 720);
    exam(QStringLiteral("f1"), QStringLiteral("2026-03-30"), QStringLiteral("t2"), 600, 600);
    plan(QStringLiteral("f2"), QStringLiteral("2026-03-30"), QStringLiteral("t2"), 0);
    plan(QStringLiteral("g1"), QStringLiteral("2026-03-31"), QStringLiteral("t2"), 0);
    plan(QStringLiteral("g2"), QStringLiteral("2026-03-31"), QStringLiteral("t1"), 0);
    plan(QStringLiteral("i1"), QStringLiteral("2026-04-02"), QStringLiteral("t1"), 0);  // the eighth day
  }
  static QString slicesText(const QList<RepartitionSlice>& slices) {
    QStringList out;
    for (const RepartitionSlice& s : slices)
      out << (s.isExam ? QStringLiteral("exam:") : QString()) +
                 (s.topicId.isEmpty() ? QStringLiteral("free") : s.topicId) + QLatin1Char(' ') +
                 QString::number(s.minutes);
    return out.join(QStringLiteral(", "));
  }
};

TEST_F(WeekPreviewTest, EachDayShowsItsTopicsExamsAndBubble) {
  fillWeek();
  const QColor muted(0x77, 0x77, 0x77);
  struct Row {
    const char* date;
    int exams;
    const char* slices;
    const char* detail;
    QColor color;
  };
  const Row rows[] = {
      {"2026-03-26", 0, "t1 300, t2 540", "Morning: Maths\nAfternoon: Physics", QColor::fromRgba(kGreen)},
      // Archived topics still name their days.
      {"2026-03-27", 0, "t3 540", "Morning: —\nAfternoon: Latin", QColor::fromRgba(kRed)},
      {"2026-03-28", 0, "gone 300", "Nothing planned", muted},  // its topic is not stored: placed, uncoloured
      {"2026-03-29", 1, "exam:t1 120", "Nothing planned", muted},
      // An empty exam marks the day but neither takes time nor moves the split.
      {"2026-03-30", 1, "t2 300", "Morning: Physics\nAfternoon: —", QColor::fromRgba(kBlue)},
      {"2026-03-31", 0, "t2 300", "Morning: Physics\nAfternoon: —",
       QColor::fromRgba(kBlue)},  // first in key order
      {"2026-04-01", 0, "", "Nothing planned", muted},
  };
  const auto days =
      planningWeekDays(appClock().now(), topicsById(*topics), *plans, *exams, CategorySettings{});
  ASSERT_EQ(days.size(), std::size(rows));
  for (size_t i = 0; i < days.size(); ++i) {
    SCOPED_TRACE(rows[i].date);
    EXPECT_EQ(days[i].date.toString(Qt::ISODate), QLatin1String(rows[i].date));
    EXPECT_EQ(days[i].isToday, i == 0);
    EXPECT_EQ(days[i].exams.size(), rows[i].exams);
    EXPECT_EQ(slicesText(days[i].slices), QLatin1String(rows[i].slices));
    const WeekPreviewBubble bubble = planningDayBubble(days[i], muted);
    EXPECT_EQ(bubble.detail, QString::fromUtf8(rows[i].detail));
    EXPECT_EQ(bubble.color, rows[i].color);
  }
  EXPECT_EQ(planningDayBubble(days[3], muted).title, QStringLiteral("Sun 29 Mar"));
}

TEST_F(WeekPreviewTest, WorkWindowsShowFreeTimeAroundTheBlocks) {
  plan(QStringLiteral("b1"), QStringLiteral("2026-03-26"), QStringLiteral("t1"), 0);
  exam(QStringLiteral("e1"), QStringLiteral("2026-03-26"), QStringLiteral("t2"), 840, 900);
  plan(QStringLiteral("c1"), QStringLiteral("2026-03-27"), QStringLiteral("t2"), 1);
  CategorySettings s;
  s.workWindows = QStringList{QStringLiteral("540-720"), QStringLiteral("780-960")};
  s.planMiddayHour = 12;
  const auto days = planningWeekDays(appClock().now(), topicsById(*topics), *plans, *exams, s);
  // The exam moves the split to 14:00, so the morning topic also takes the second window up to it.
  EXPECT_EQ(slicesText(days[0].slices), QStringLiteral("t1 240, exam:t2 60, free 60"));
  // Time between the windows is not shown; the morning's windows stay free.
  EXPECT_EQ(slicesText(days[1].slices), QStringLiteral("free 180, t2 180"));
}

TEST_F(WeekPreviewTest, FollowsThePlanningRevisionAndTheFocusMode) {
  PlanningWeekPreview preview(nullptr, container.get(), &window);
  preview.resize(440, 160);
  preview.show();
  QApplication::processEvents();
  ASSERT_TRUE(preview.isVisible());
  ASSERT_EQ(preview.days().size(), 7u);
  EXPECT_FALSE(preview.days()[2].morning);

  plan(QStringLiteral("x1"), QStringLiteral("2026-03-28"), QStringLiteral("t2"), 0);
  bumpPlanningRevision(*container);
  QApplication::processEvents();
  ASSERT_TRUE(preview.days()[2].morning);
  EXPECT_EQ(preview.days()[2].morning->name, QStringLiteral("Physics"));

  runSync(container->notifier(homeProvider).setFocusMode(FocusMode::holidays));
  QApplication::processEvents();
  EXPECT_FALSE(preview.isVisible());
  runSync(container->notifier(homeProvider).setFocusMode(FocusMode::blocus));
  QApplication::processEvents();
  EXPECT_TRUE(preview.isVisible());
  EXPECT_EQ(preview.findChildren<InfoOverlay*>(QStringLiteral("planningDay")).size(), 7);
}

TEST_F(WeekPreviewTest, ATapOpensThePlanAndADaysBubbleShowsItsTopics) {
  fillWeek();
  PlanningWeekPreview preview(nullptr, container.get(), &window);
  preview.resize(440, 160);
  preview.show();
  QApplication::processEvents();
  QSignalSpy opened(&preview, &PlanningWeekPreview::openPlanRequested);
  const auto days = preview.findChildren<InfoOverlay*>(QStringLiteral("planningDay"));
  ASSERT_EQ(days.size(), 7);
  // On a day square as well as on the title: the tap belongs to the card.
  QTest::mouseClick(days[1], Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(preview.findChild<QLabel*>(QStringLiteral("planningTitle")), Qt::LeftButton);
  EXPECT_EQ(opened.count(), 2);
  // A long press opens the day's bubble and is no tap.
  QWidget* square = days[2]->child();
  QTest::mousePress(square, Qt::LeftButton, {}, QPoint(10, 10));
  time.advance(Millis(InfoOverlay::kLongPressMs + 50));
  EXPECT_TRUE(days[2]->isOpen());
  QTest::mouseRelease(square, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(opened.count(), 2);
  days[2]->removeBubble();
  QTest::mouseClick(square, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(opened.count(), 3);

  days[4]->showBubble();
  ASSERT_TRUE(days[4]->isOpen());
  auto* content = qobject_cast<InfoBubbleContent*>(days[4]->bubble()->content());
  ASSERT_TRUE(content);
  EXPECT_EQ(content->texts(),
            (QStringList{QStringLiteral("Mon 30 Mar"), QStringLiteral("Morning: Physics\nAfternoon: —")}));
  EXPECT_EQ(preview.findChildren<QLabel*>(QStringLiteral("examMark")).size(), 2);
  days[4]->removeBubble();
}

TEST_F(WeekPreviewTest, RendersInBothThemes) {
  fillWeek();
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    QWidget page(&window);
    page.setAutoFillBackground(true);
    page.setGeometry(0, 0, 480, 640);
    auto* preview = new PlanningWeekPreview(nullptr, container.get(), &page);
    preview->setGeometry(16, 120, 448, 150);
    page.show();
    QApplication::processEvents();
    auto days = preview->findChildren<InfoOverlay*>(QStringLiteral("planningDay"));
    ASSERT_EQ(days.size(), 7);
    days[4]->showBubble();
    QApplication::processEvents();
    save(&window, QStringLiteral("planning-week-") + theme);
    days[4]->removeBubble();
  }
}

}  // namespace
}  // namespace pm::test
