#include "core/domain/limit_color.h"
#include "features/home/domain/category_parts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pm;

namespace {
TimeWindow w(int start, int end) { return {start, end}; }
}  // namespace

TEST(WindowEdits, PickMovesTheOtherSideOnlyWhenTheWindowWouldBeEmptyOrReversed) {
  struct Row {
    TimeWindow window;
    bool isStart;
    int minute;
    TimeWindow expected;
  };
  const Row rows[] = {
      {w(540, 720), false, 480, w(420, 480)},    // end 08:00 → 07:00-08:00
      {w(540, 720), true, 1410, w(1410, 1440)},  // start 23:30 → 23:30-24:00
      {w(540, 720), false, 0, w(0, 0)},          // end 00:00 → the empty window
      {w(540, 720), true, 600, w(600, 720)},     // inside: kept as chosen
      {w(540, 720), false, 900, w(540, 900)},
      {w(540, 720), true, 720, w(720, 780)},       // start at the end pushes the end
      {w(540, 720), false, 540, w(480, 540)},      // end at the start pulls the start
      {w(540, 720), false, 30, w(0, 30)},          // pulled start stops at 0
      {w(540, 720), true, 2000, w(1440, 1440)},    // outside the day: brought in
      {w(1320, 1500), true, 1380, w(1380, 1440)},  // a stored window past midnight comes back in
      {w(540, 720), false, -5, w(0, 0)},
  };
  for (const Row& r : rows) {
    const TimeWindow got = WindowEdits::pick(r.window, r.isStart, r.minute);
    EXPECT_EQ(got, r.expected) << r.window.start << "-" << r.window.end << (r.isStart ? " start " : " end ")
                               << r.minute;
    EXPECT_GE(got.start, 0);
    EXPECT_LE(got.end, TimeWindow::minutesPerDay);
  }
  // The empty window is dropped once stored and read back.
  const QList<TimeWindow> picked = WindowEdits::pickIn({w(60, 120), w(540, 720)}, 1, false, 0);
  EXPECT_EQ(picked, (QList<TimeWindow>{w(60, 120), w(0, 0)}));  // not sorted by the editor
  EXPECT_EQ(TimeWindow::decodeList(TimeWindow::encodeList(picked)), (QList<TimeWindow>{w(60, 120)}));
}

TEST(WindowEdits, AddRemoveBreaksAndTotals) {
  const QList<TimeWindow> twice = WindowEdits::add(WindowEdits::add({}));
  EXPECT_EQ(twice, (QList<TimeWindow>{w(540, 720), w(540, 720)}));
  EXPECT_EQ(WindowEdits::add({w(1000, 1100)}), (QList<TimeWindow>{w(1000, 1100), w(540, 720)}));
  EXPECT_EQ(WindowEdits::remove({w(0, 60), w(60, 120), w(120, 180)}, 1),
            (QList<TimeWindow>{w(0, 60), w(120, 180)}));
  EXPECT_EQ(WindowEdits::remove({w(0, 60)}, 3), (QList<TimeWindow>{w(0, 60)}));

  const QList<TimeWindow> overlapping{w(540, 720), w(660, 780)};
  EXPECT_LT(WindowEdits::breakAfter(overlapping, 0), 1);   // no break line
  EXPECT_EQ(WindowEdits::totalMinutes(overlapping), 300);  // five hours, each counted
  EXPECT_EQ(WindowEdits::breakAfter({w(540, 720), w(720, 800)}, 0), 0);
  EXPECT_EQ(WindowEdits::breakAfter({w(540, 720), w(780, 800)}, 0), 60);

  EXPECT_EQ(WindowEdits::clockText(0), QStringLiteral("00:00"));
  EXPECT_EQ(WindowEdits::clockText(545), QStringLiteral("09:05"));
  EXPECT_EQ(WindowEdits::clockText(1440), QStringLiteral("24:00"));
}

TEST(CategoryEnableWarning, Matrix) {
  const QString sport = QStringLiteral("Sport data needs to be entered manually on this platform.");
  const QString sleepAlone = QStringLiteral("Sleep data needs to be entered manually on this platform.");
  const QString sleepWithScreen = QStringLiteral(
      "Sleep data is normally entered manually on this platform, but since screen time is active it will be "
      "approximated from your screen usage.");
  struct Row {
    TrackingCategory category;
    bool screenTime;
    std::optional<QString> note;
  };
  const Row rows[] = {
      {TrackingCategory::study, false, std::nullopt},
      {TrackingCategory::study, true, std::nullopt},
      {TrackingCategory::screenTime, false, std::nullopt},
      {TrackingCategory::screenTime, true, std::nullopt},
      {TrackingCategory::sport, false, sport},
      {TrackingCategory::sport, true, sport},
      {TrackingCategory::sleep, false, sleepAlone},
      {TrackingCategory::sleep, true, sleepWithScreen},
  };
  for (const Row& r : rows)
    EXPECT_EQ(categoryEnableWarning(r.category, r.screenTime), r.note)
        << TrackingCategoryX::name(r.category).toStdString() << " " << r.screenTime;
}

TEST(HeaderSelection, TodayByDefaultOrAChosenDay) {
  CategoryProgress sleep = CategoryProgress::untracked(TrackingCategory::sleep);
  sleep.tracked = true;
  sleep.progress = 0.9;
  sleep.label = QStringLiteral("7h 12m");
  sleep.history = {0.5, 0.6, 0.7, 0.8, 1.0, 1.2, 0.85};
  sleep.historyLabels = {QStringLiteral("Mon"), QStringLiteral("Tue")};  // fewer labels than days
  const Argb sleepColor = TrackingCategoryX::color(TrackingCategory::sleep);

  struct Row {
    std::optional<int> selected;
    HeaderSelection expected;
  };
  const Row rows[] = {
      {std::nullopt, {6, 0.9, QStringLiteral("7h 12m"), sleepColor}},  // the progress's own, not history[6]
      {6, {6, 0.9, QStringLiteral("7h 12m"), sleepColor}},
      {0, {0, 0.5, QStringLiteral("Mon"), sleepColor}},
      {4, {4, 1.0, QString(), sleepColor}},                 // no label for that day
      {9, {6, 0.9, QStringLiteral("7h 12m"), sleepColor}},  // outside: today
  };
  for (const Row& r : rows)
    EXPECT_EQ(headerSelection(sleep, r.selected), r.expected) << r.selected.value_or(-1);

  CategoryProgress screen = sleep;
  screen.category = TrackingCategory::screenTime;
  EXPECT_EQ(headerSelection(screen, 0).color, limitColor(0.5));  // a limit: coloured by the value
  EXPECT_EQ(headerSelection(screen, std::nullopt).color, limitColor(0.9));

  CategoryProgress empty = CategoryProgress::untracked(TrackingCategory::sport);
  empty.progress = 0.3;
  empty.label = QStringLiteral("45m");
  EXPECT_EQ(headerSelection(empty, std::nullopt).value, 0.3);
  EXPECT_EQ(headerSelection(empty, std::nullopt).label, QStringLiteral("45m"));
}

TEST(CategorySetup, FinishChangesPerCategory) {
  CategorySettings stored;
  stored.sleepEnabled = false;
  stored.screenTimeCountedKeys = {QStringLiteral("cat:a"), QStringLiteral("cat:b")};
  stored.focusCountedKeys = {QStringLiteral("cat:w")};

  // Sleep: the hours and the minutes between them around the clock.
  struct SleepRow {
    int bed;
    int wake;
    int target;
  };
  for (const SleepRow r :
       {SleepRow{22, 6, 480}, SleepRow{0, 0, 0}, SleepRow{23, 7, 480}, SleepRow{6, 22, 960}}) {
    SetupValues v = SetupValues::from(stored);
    v.bedtimeHour = r.bed;
    v.wakeHour = r.wake;
    CategorySettings s = stored.clone();
    setupChange(TrackingCategory::sleep, v)(s);
    EXPECT_TRUE(s.sleepEnabled);
    EXPECT_EQ(s.sleepBedtimeHour, r.bed);
    EXPECT_EQ(s.sleepWakeHour, r.wake);
    EXPECT_EQ(s.sleepTargetMinutes, r.target) << r.bed << "→" << r.wake;
  }

  // Sport.
  {
    SetupValues v = SetupValues::from(stored);
    v.sportWeeklyMin = 240;
    CategorySettings s = stored.clone();
    setupChange(TrackingCategory::sport, v)(s);
    EXPECT_TRUE(s.sportEnabled);
    EXPECT_EQ(s.sportWeeklyTargetMinutes, 240);
  }

  // Screen time: stored order kept, a key removed and added again goes last.
  {
    SetupValues v = SetupValues::from(stored);
    v.stDailyLimitMin = 90;
    v.stCountedKeys.set(QStringLiteral("cat:a"), false);
    v.stCountedKeys.set(QStringLiteral("cat:c"), true);
    v.stCountedKeys.set(QStringLiteral("cat:a"), true);
    v.stCountedKeys.set(QStringLiteral("cat:b"), true);  // already there: stays in place
    v.focusKeys.set(QStringLiteral("cat:w"), false);
    CategorySettings s = stored.clone();
    setupChange(TrackingCategory::screenTime, v)(s);
    EXPECT_TRUE(s.screenTimeEnabled);
    EXPECT_EQ(s.screenTimeDailyTargetMinutes, 90);
    EXPECT_EQ(s.screenTimeCountedKeys,
              (QStringList{QStringLiteral("cat:b"), QStringLiteral("cat:c"), QStringLiteral("cat:a")}));
    EXPECT_TRUE(s.focusCountedKeys.isEmpty());
  }

  // Screen time with nothing selected still turns on, with empty lists.
  {
    CategorySettings none;
    SetupValues v = SetupValues::from(none);
    CategorySettings s = none.clone();
    setupChange(TrackingCategory::screenTime, v)(s);
    EXPECT_TRUE(s.screenTimeEnabled);
    EXPECT_TRUE(s.screenTimeCountedKeys.isEmpty());
    EXPECT_TRUE(s.focusCountedKeys.isEmpty());
  }

  EXPECT_FALSE(setupChange(TrackingCategory::study, SetupValues::from(stored)));
}
