// The study screens walked through the assembled app: the study plan opened from the week preview on
// the home page (a topic created, a week painted, an exam added, the preview following), and the study
// screen opened from its dot.
#include "acceptance_fixture.h"

#include "core/widgets/bar_column_chart.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/scroll_time_picker.h"
#include "features/home/presentation/progress_dot.h"
#include "features/planning/presentation/planning_week_preview.h"
#include "features/planning/presentation/study_plan_screen.h"
#include "features/stats/presentation/study_category_detail.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

namespace pm::test {
namespace {

class StudyJourneys : public Journey {
 protected:
  template <typename T>
  T* shown(const QString& name) const {
    return qobject_cast<T*>(visible(name));
  }
  CalendarDayCell* dayCell(const QDate& day) const {
    for (QWidget* w : visibleAll(QStringLiteral("calendarDay")))
      if (auto* c = qobject_cast<CalendarDayCell*>(w); c && c->day() == day) return c;
    return nullptr;
  }
};

TEST_F(StudyJourneys, ThePlanFromThePreviewATopicAWeekAndAnExam) {
  startApp();
  signInAsNewUser();
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("PlanningWeekPreview")); }))
      << "no week preview at home";
  click(visible(QStringLiteral("planningTitle")));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("StudyPlanScreen")); })) << "the plan did not open";

  // A topic from the "Add" pill: it is chosen at once.
  clickOn(QStringLiteral("pill_add"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("newTopicName")); }));
  type(QStringLiteral("newTopicName"), QStringLiteral("Maths"));
  clickOn(QStringLiteral("addTopicConfirm"));
  ASSERT_TRUE(until([&] {
    for (QWidget* w : visibleAll(QStringLiteral("pill_topic")))
      if (auto* p = qobject_cast<TopicPill*>(w);
          p && p->text() == QLatin1String("Maths") && p->isSelectedPill())
        return true;
    return false;
  })) << "the new topic is not chosen";

  // A week painted from today: each tap on an empty day gives it both halves.
  const QDate today = time.clock().now().date();
  const QString userId = userIdOf(QStringLiteral("ann@example.com"));
  int painted = 0;
  for (int d = 0; d < 7; ++d) {
    const QDate day = today.addDays(d);
    if (day.month() != today.month()) break;  // the calendar shows this month
    CalendarDayCell* cell = dayCell(day);
    ASSERT_TRUE(cell);
    click(cell, QPoint(cell->width() / 2, cell->height() / 4));
    ++painted;
    settle();
  }
  ASSERT_TRUE(until([&] { return int(recordsOf("planned_hours", userId).size()) == 2 * painted; }))
      << "the plans did not reach the server";
  ASSERT_TRUE(until([&] { return recordsOf("topics", userId).size() == 1; }));

  // An exam tomorrow (or today at the month's end), from the day sheet opened by a right-click.
  const QDate examDay = dayCell(today.addDays(1)) ? today.addDays(1) : today;
  CalendarDayCell* cell = dayCell(examDay);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell, Qt::RightButton, {}, QPoint(5, 5));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("addExam")); })) << "the day sheet did not open";
  settle();
  clickOn(QStringLiteral("addExam"));
  ASSERT_TRUE(until([&] { return recordsOf("exam_blocks", userId).size() == 1; }))
      << "the exam did not reach the server";
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("examRow")); }));
  settle();
  screenshot();

  // Back home: the preview shows the planned days and the exam's mark.
  if (auto* sheet = window().findChild<BottomSheet*>()) sheet->finish();
  settle();
  clickOn(QStringLiteral("back"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("PlanningWeekPreview")); }));
  auto* preview = shown<PlanningWeekPreview>(QStringLiteral("PlanningWeekPreview"));
  ASSERT_TRUE(preview);
  ASSERT_TRUE(until([&] { return preview->days().size() == 7 && preview->days()[0].morning.has_value(); }));
  EXPECT_EQ(preview->days()[0].morning->name, QStringLiteral("Maths"));
  EXPECT_FALSE(visibleAll(QStringLiteral("examMark")).isEmpty());
}

TEST_F(StudyJourneys, StudyFromItsDotTheTargetAWorkWindowAndABar) {
  startApp();
  signInAsNewUser();
  const QString userId = userIdOf(QStringLiteral("ann@example.com"));
  // Three minutes of study first, so that today has a bar.
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Start"); }));
  click(studyAction());
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Stop"); }));
  pass(Millis(3 * 60 * 1000));
  click(studyAction());
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Start"); }));
  settle();
  // The study dot, once its progress has loaded.
  const auto studyDot = [&]() -> QWidget* {
    for (QWidget* w : visibleAll(QStringLiteral("CategoryDot")))
      if (auto* dot = qobject_cast<CategoryDot*>(w);
          dot && dot->dot()->options().category == TrackingCategory::study)
        return w;
    return nullptr;
  };
  ASSERT_TRUE(until([&] { return studyDot() != nullptr; })) << "no study dot";
  click(studyDot());
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("StudyCategoryDetail")); }))
      << "the study screen did not open";
  ASSERT_TRUE(until(
      [&] { return shows(QStringLiteral("dailySection")) && shows(QStringLiteral("accumulatedChart")); }));

  // The target: 4 hours from the app bar's picker.
  clickOn(QStringLiteral("studyTarget"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("pmScrollTimePicker")); }));
  auto* picker = qobject_cast<ScrollTimePicker*>(visible(QStringLiteral("pmScrollTimePicker")));
  ASSERT_TRUE(picker);
  picker->hourWheel()->setCurrentRow(4);
  picker->minuteWheel()->setCurrentRow(0);
  settle();
  clickOn(QStringLiteral("pmPickerConfirm"));
  ASSERT_TRUE(until([&] {
    auto* target = qobject_cast<QAbstractButton*>(visible(QStringLiteral("studyTarget")));
    return target && target->text() == QLatin1String("4h");
  })) << "the target did not change";

  // A work window from the editor's "Add"; the settings record on the server follows.
  clickOn(QStringLiteral("windowAdd"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("windowRow0")); })) << "no work window";
  ASSERT_TRUE(until([&] {
    for (const auto& r : recordsOf("user_settings", userId))
      if (r.dump().find("540-720") != std::string::npos) return true;
    return false;
  })) << "the work window did not reach the server";

  // Today's bar drills to its hours; a segment then replaces the stack.
  auto* screen = qobject_cast<StudyCategoryDetail*>(visible(QStringLiteral("StudyCategoryDetail")));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(until([&] { return screen->dailyChart() && !screen->dailyChart()->cells().isEmpty(); }))
      << "no bars for today's study";
  settle();
  click(screen->dailyChart()->cells().back());
  ASSERT_TRUE(until([&] {
    return screen->viewStack().size() == 2 &&
           screen->viewStack().back().granularity == StudyGranularity::hour;
  })) << "the bar did not drill";
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("dailyBack")); }));
  settle();
  screenshot();
  clickOn(QStringLiteral("segment_Week"));
  ASSERT_TRUE(until([&] {
    return screen->viewStack().size() == 1 &&
           screen->viewStack().front().granularity == StudyGranularity::week;
  }));
}

}  // namespace
}  // namespace pm::test
