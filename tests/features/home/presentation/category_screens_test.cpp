// The sleep, sport and screen-time screens driven with QTest over a store whose writes reach the
// development server, and pictures of them in both themes (<build>/gallery/timeline_screen_*.png).
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/scroll_time_picker.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/presentation/sleep_category_detail.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/domain/sport_weeks.h"
#include "features/sport/presentation/sport_category_detail.h"
#include "features/sport/presentation/sport_color_chips.h"
#include "features/sport/presentation/sport_session_list.h"
#include "support/backend_test.h"
#include "timeline_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace pm::test {
namespace {

void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

template <typename T = QWidget>
T* shown(QWidget& root, const QString& name) {
  for (T* w : root.findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// The minutes of the listed sessions, as the painted list shows them.
QStringList sessionMinutes(QWidget& root) {
  QStringList out;
  if (auto* list = shown<SportSessionList>(root, QStringLiteral("sessionList")))
    for (const SportSessionList::Row& r : list->rows()) out << r.minutes;
  return out;
}

QStringList shownTexts(QWidget& root, const QString& name = QString()) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>(name))
    if (l->isVisible() && !l->text().isEmpty()) out << l->text();
  return out;
}

class CategoryScreensTest : public TimelineScreenTest, public TestBackend {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startServer());
    addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
    // Nights go to the server; the sleep source answers no screen activity.
    std::vector<Override> extra;
    extra.push_back(sleepHistoryRepositoryProvider.overrideWith([this](Ref&) {
      return std::make_shared<SleepHistoryRepository>(
          pb, store.openedBox<SleepRecord>(QStringLiteral("sleep_records")),
          std::function<std::shared_ptr<LocationService>()>(),
          [](QString) -> Task<QList<BusySpan>> { co_return QList<BusySpan>{}; });
    }));
    open(pb, std::move(extra));
  }
  void TearDown() override {
    TimelineScreenTest::TearDown();
    endBackend();
  }
  template <typename Screen>
  Screen* showScreen() {
    auto* screen = new Screen(container.get());
    window.layout()->addWidget(screen);
    screen->show();
    settle();
    return screen;
  }
  void night(const QDateTime& bed, const QDateTime& wake) {
    runSync(container->read(sleepHistoryRepositoryProvider)->saveRecord(bed, wake));
  }
  bool loaded(QWidget* screen) {
    return waitUntil([&] {
      settle();
      return shown(*screen, QStringLiteral("loading")) == nullptr;
    });
  }
  BottomSheet* openSheet() {
    for (BottomSheet* s : window.findChildren<BottomSheet*>())
      if (s->isVisible()) return s;
    return nullptr;
  }
  void pngs(QWidget* w, const QString& name) {
    // A screen is pictured whole: the window grows to its column's height for the picture.
    const QSize before = window.size();
    if (dynamic_cast<CategoryScreenFrame*>(w)) window.resize(480, 1500);
    for (const auto& [theme, suffix] :
         {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
      applyTheme(*qApp, theme);
      if (auto* c = dynamic_cast<ConsumerWidget*>(w)) c->rebuildNow();
      settle();
      for (GrowIn* g : window.findChildren<GrowIn*>()) g->complete();  // the charts drawn whole
      settle();
      png(w, QStringLiteral("screen_") + name + QStringLiteral("_") + suffix);
    }
    applyTheme(*qApp, Brightness::light);
    window.resize(before);
    settle();
  }
  // A week of nights, 23:00 to 07:00 give or take.
  void weekOfNights() {
    for (int back = 6; back >= 0; --back) {
      const QDate wake = QDate(2026, 6, 3).addDays(-back);
      night(QDateTime(wake.addDays(-1), QTime(22 + back % 2, 30 * (back % 3 == 0))),
            QDateTime(wake, QTime(6 + back % 3, 15 * (back % 4))));
    }
  }
};

TEST_F(CategoryScreensTest, SleepLogsOneNightOnADoubleClickAndItReachesTheServer) {
  // Today's night from a source this app does not name: no "Last night" line.
  SaveSleepOptions imported;
  imported.source = QStringLiteral("imported");
  runSync(container->read(sleepHistoryRepositoryProvider)
              ->saveRecord(at(2026, 6, 3, 0), at(2026, 6, 3, 6), imported));
  auto* screen = showScreen<SleepCategoryDetail>();
  ASSERT_TRUE(loaded(screen));
  EXPECT_EQ(shown(*screen, QStringLiteral("lastNight")), nullptr)
      << shown<QLabel>(*screen, "lastNightText")->text().toStdString();
  QTest::mouseClick(shown<QPushButton>(*screen, QStringLiteral("logSleep")), Qt::LeftButton);
  settle();
  BottomSheet* sheet = openSheet();
  ASSERT_TRUE(sheet);
  sheet->completeAnimation();
  auto* log = sheet->findChild<LogSleepSheet*>();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->bedField()->text(), QStringLiteral("23:00"));
  EXPECT_EQ(log->wakeField()->text(), QStringLiteral("07:00"));
  EXPECT_EQ(log->lengthLabel()->text(), QStringLiteral("8h of sleep"));
  log->setBedMinutes(22 * 60 + 30);
  EXPECT_EQ(log->lengthLabel()->text(), QStringLiteral("8h 30m of sleep"));
  pngs(sheet, QStringLiteral("log_sleep"));

  QPointer<BottomSheet> guard = sheet;
  QTest::mouseClick(log->saveButton(), Qt::LeftButton);
  QTest::mouseClick(log->saveButton(), Qt::LeftButton);  // while the first save runs
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& r : server.records("sleep_records"))
      if (r["source"] == "manual") return !guard;
    return false;
  }));
  drainBackgroundWrites();
  // The manual night replaced the imported one: one record for the date.
  const auto records = server.records("sleep_records");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["source"], "manual");
  EXPECT_EQ(records[0]["date"], "2026-06-03");
  const auto local = container->read(sleepHistoryRepositoryProvider)->getAll();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].bedtime, at(2026, 6, 2, 22, 30));
  EXPECT_EQ(local[0].wakeTime, at(2026, 6, 3, 7));
  // The screen shows the new night and where it came from.
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return shown(*screen, QStringLiteral("lastNightText")) != nullptr;
  }));
  EXPECT_EQ(shown<QLabel>(*screen, QStringLiteral("lastNightText"))->text(),
            QStringLiteral("Last night: Logged manually"));
}

TEST_F(CategoryScreensTest, SleepScheduleHeaderSelectionAndThePictures) {
  weekOfNights();
  auto* screen = showScreen<SleepCategoryDetail>();
  ASSERT_TRUE(loaded(screen));
  EXPECT_TRUE(shown(*screen, QStringLiteral("sleepTimeline")));
  EXPECT_FALSE(shown<QAbstractButton>(*screen, QStringLiteral("healthSleepSwitch"))->isEnabled());
  pngs(screen, QStringLiteral("sleep_week"));

  // Picking 06:45 as the wake time stores hour 6.
  screen->pickScheduleHour(false, 6 * 60 + 45);
  ASSERT_TRUE(waitUntil([&] { return container->read(homeProvider).sleepWakeHour == 6; }));
  settle();
  EXPECT_EQ(shown<QPushButton>(*screen, QStringLiteral("wakeHour"))->text(), QStringLiteral("06:00"));

  // An older night, then today again.
  auto* header = shown<CategoryProgressHeader>(*screen, QStringLiteral("progressHeader"));
  ASSERT_TRUE(header);
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, header->dots()[2].cell.center());
  EXPECT_EQ(screen->selected(), 2);
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, header->dots().back().cell.center());
  EXPECT_EQ(screen->selected(), std::nullopt);

  // Off: the bar has "Enable" and the body only the enable card.
  runSync(container->notifier(homeProvider).setSleepEnabled(false));
  settle();
  EXPECT_TRUE(shown(*screen, QStringLiteral("enableAction")));
  EXPECT_TRUE(shown(*screen, QStringLiteral("enableCard")));
  EXPECT_FALSE(shown(*screen, QStringLiteral("logSleep")));
  pngs(screen, QStringLiteral("sleep_off"));
}

TEST_F(CategoryScreensTest, SportLogsAnActivityThatReachesTheServerAndDeletesIt) {
  runSync(container->notifier(homeProvider).setSportEnabled(true));
  auto* screen = showScreen<SportCategoryDetail>();
  ASSERT_TRUE(loaded(screen));
  // No session: no chart, the empty message.
  EXPECT_FALSE(shown(*screen, QStringLiteral("sportWeekChart")));
  EXPECT_EQ(shown<QLabel>(*screen, QStringLiteral("weekHeading"))->text(), QStringLiteral("This week"));

  QTest::mouseClick(shown<QToolButton>(*screen, QStringLiteral("logActivity")), Qt::LeftButton);
  settle();
  BottomSheet* sheet = openSheet();
  ASSERT_TRUE(sheet);
  sheet->completeAnimation();
  auto* log = sheet->findChild<LogSportSheet*>();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->type(), QStringLiteral("Running"));
  EXPECT_EQ(log->durationButton()->text(), QStringLiteral("30m"));
  pngs(sheet, QStringLiteral("log_sport"));
  for (QPushButton* chip : log->chips())
    if (chip->text() == QLatin1String("Cycling")) QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(log->type(), QStringLiteral("Cycling"));
  log->pickMinutes(0);  // ignored
  EXPECT_EQ(log->minutes(), 30);
  log->pickMinutes(45);
  QPointer<BottomSheet> guard = sheet;
  QTest::mouseClick(log->saveButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(guard);  // closed at once
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& r : server.records("sessions"))
      if (r.value("sport_type", "") == "Cycling" && r.value("duration", 0) == 45 * 60) return true;
    return false;
  }));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sessionMinutes(*screen).isEmpty();
  }));
  EXPECT_TRUE(sessionMinutes(*screen).contains(QStringLiteral("45min")));
  EXPECT_TRUE(shown(*screen, QStringLiteral("sportWeekChart")));

  // Delete: Cancel keeps it, Delete removes it.
  auto* list = shown<SportSessionList>(*screen, QStringLiteral("sessionList"));
  QTest::mouseClick(list, Qt::LeftButton, {}, list->rows().front().deleteRect.center());
  settle();
  auto* dialog = shown<QDialog>(window, QStringLiteral("deleteSessionDialog"));
  if (!dialog)
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->objectName() == QLatin1String("deleteSessionDialog"))
        dialog = qobject_cast<QDialog*>(top);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
            QStringLiteral("Cycling, 45min"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogDelete")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return sessionMinutes(*screen).isEmpty();
  }));
}

TEST_F(CategoryScreensTest, SportWeeksFollowTheHeaderAndThePictures) {
  runSync(container->notifier(homeProvider).setSportEnabled(true));
  // Sessions this week (two types) and three weeks ago; the clock says Wednesday 3 June 2026.
  save(at(2026, 6, 1, 8), at(2026, 6, 1, 8, 40), std::nullopt, QStringLiteral("chrono"),
       QStringLiteral("sport"));
  save(at(2026, 5, 12, 18), at(2026, 5, 12, 19), std::nullopt, QStringLiteral("chrono"),
       QStringLiteral("sport"));
  runSync(container->notifier(sportProvider).logSession(25 * 60, QStringLiteral("Yoga")));
  runSync(container->notifier(homeProvider).setSportColor(QStringLiteral("Yoga"), 0xFF9C27B0));
  auto* screen = showScreen<SportCategoryDetail>();
  ASSERT_TRUE(loaded(screen));
  EXPECT_TRUE(shown(*screen, QStringLiteral("sportDonut")));
  pngs(screen, QStringLiteral("sport_weeks"));

  // A type's chip opens the picker on its colour; the picked colour is stored for that type.
  auto* chips = shown<SportColorChips>(*screen, QStringLiteral("sportColors"));
  ASSERT_TRUE(chips);
  ASSERT_EQ(chips->chips().size(), std::size_t(sportTypes().size()));
  const SportColorChips::Chip yoga =
      chips->chips()[std::size_t(sportTypes().indexOf(QStringLiteral("Yoga")))];
  EXPECT_EQ(yoga.color, QColor::fromRgba(0xFF9C27B0));
  EXPECT_EQ(chips->chipAt(yoga.rect.center()), sportTypes().indexOf(QStringLiteral("Yoga")));
  EXPECT_EQ(chips->chipAt(QPoint(chips->width() - 1, chips->height() - 1)), -1);  // right of the last row
  ColorPickerDialog* picker = nullptr;
  const auto pickerOpens = [&] {
    picker = nullptr;
    return waitUntil([&] {
      settle();
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ColorPickerDialog*>(top); d && d->isVisible()) picker = d;
      return picker != nullptr;
    });
  };
  QTest::mouseClick(chips, Qt::LeftButton, {}, yoga.rect.center());
  ASSERT_TRUE(pickerOpens());
  EXPECT_EQ(picker->color(), QColor::fromRgba(0xFF9C27B0));
  picker->setColor(QColor::fromRgba(0xFF2196F3));
  picker->accept();
  ASSERT_TRUE(waitUntil(
      [&] { return container->read(homeProvider).sportColors.value(QStringLiteral("Yoga")) == 0xFF2196F3; }));
  settle();
  // From the keyboard: Tab steps from chip to chip (Yoga is the fifth), Space opens that chip's picker.
  chips = shown<SportColorChips>(*screen, QStringLiteral("sportColors"));
  QApplication::setActiveWindow(&window);
  chips->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 4; ++i) QTest::keyClick(chips, Qt::Key_Tab);
  EXPECT_TRUE(chips->hasFocus());
  QTest::keyClick(chips, Qt::Key_Space);
  ASSERT_TRUE(pickerOpens());
  EXPECT_EQ(picker->color(), QColor::fromRgba(0xFF2196F3));
  picker->reject();
  settle();

  auto* header = shown<CategoryProgressHeader>(*screen, QStringLiteral("progressHeader"));
  ASSERT_TRUE(header);
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, header->dots()[0].cell.center());
  settle();
  EXPECT_EQ(screen->selectedWeek(), 0);
  EXPECT_EQ(shown<QLabel>(*screen, QStringLiteral("weekHeading"))->text(), QStringLiteral("Week of May 11"));
  EXPECT_EQ(sessionMinutes(*screen), QStringList{QStringLiteral("60min")});
  header = shown<CategoryProgressHeader>(*screen, QStringLiteral("progressHeader"));
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, header->dots().back().cell.center());
  settle();
  EXPECT_EQ(shown<QLabel>(*screen, QStringLiteral("weekHeading"))->text(), QStringLiteral("This week"));

  // The import finds nothing on this desktop.
  runSync(screen->syncFromHealth());
  EXPECT_TRUE(shownTexts(window).contains(QStringLiteral("No new workouts found")));

  runSync(container->notifier(homeProvider).setSportEnabled(false));
  settle();
  EXPECT_TRUE(shown(*screen, QStringLiteral("enableCard")));
  pngs(screen, QStringLiteral("sport_off"));
}

}  // namespace
}  // namespace pm::test
