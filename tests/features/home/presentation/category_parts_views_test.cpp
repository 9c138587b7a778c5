// The category detail parts, the time-window editor and the category set-up, driven with QTest, and
// pictures of them in both themes (<build>/gallery/category_*.png).
#include "core/store/box.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/scroll_time_picker.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/category_setup_screen.h"
#include "features/home/presentation/progress_dot.h"
#include "features/home/presentation/time_window_list_editor.h"
#include "features/onboarding/presentation/onboarding_steps.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

QString gallery(const QString& name) {
  const QString out = QStringLiteral(PM_GALLERY_OUT);
  QDir().mkpath(out);
  return out + QStringLiteral("/category_") + name + QStringLiteral(".png");
}

QString themeName() {
  return AppTheme::current().brightness() == Brightness::light ? QStringLiteral("light")
                                                               : QStringLiteral("dark");
}

template <typename T = QPushButton>
T* visibleNamed(QWidget& root, const QString& name) {
  for (T* w : root.findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

QDialog* openDialog(QWidget& root) {
  for (QDialog* d : root.findChildren<QDialog*>())
    if (d->isVisible()) return d;
  return nullptr;
}

// The editor with a caller that keeps the list, as the screens do.
struct EditorHarness {
  QWidget window;
  QList<TimeWindow> stored;
  int changes = 0;
  TimeWindowListEditor* editor = nullptr;

  explicit EditorHarness(QList<TimeWindow> windows, std::optional<QColor> accent = QColor(0xFF4CAF50)) {
    stored = windows;
    window.setAutoFillBackground(true);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(24, 24, 24, 24);
    editor = new TimeWindowListEditor(
        {QStringLiteral("Work sessions"), windows,
         [this](const QList<TimeWindow>& next) {
           ++changes;
           stored = next;
           editor->setWindows(next);
         },
         QStringLiteral(
             "No work sessions yet. Add the hours you usually study and planned sessions will fill "
             "them; otherwise they stack from 08:00."),
         accent, IconRef::material(MaterialIcon::timer)},
        &window);
    col->addWidget(editor);
    col->addStretch(1);
    window.resize(420, 460);
    window.show();
    settle();
  }
  QStringList texts(const QString& name) {
    QStringList out;
    for (QLabel* l : editor->findChildren<QLabel*>(name))
      if (l->isVisible()) out << l->text();
    return out;
  }
};

TEST(TimeWindowListEditorView, AddTwiceRemoveAndTheLinesBetweenRows) {
  EditorHarness h({});
  QPushButton* add = visibleNamed(*h.editor, QStringLiteral("windowAdd"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->text(), QStringLiteral("Add"));
  QTest::mouseClick(add, Qt::LeftButton);
  settle();
  QTest::mouseClick(visibleNamed(*h.editor, QStringLiteral("windowAdd")), Qt::LeftButton);
  settle();
  EXPECT_EQ(h.stored, (QList<TimeWindow>{{540, 720}, {540, 720}}));
  EXPECT_EQ(h.texts(QStringLiteral("windowsTotal")), QStringList{QStringLiteral("6h / day")});

  // Overlapping windows: no break line, each counted in the total.
  h.editor->setWindows({{540, 720}, {660, 780}, {840, 900}});
  settle();
  EXPECT_EQ(h.texts(QStringLiteral("windowBreakText")), QStringList{QStringLiteral("1h break")});
  EXPECT_EQ(h.texts(QStringLiteral("windowsTotal")), QStringList{QStringLiteral("6h / day")});
  QStringList chips;
  for (QPushButton* b : h.editor->findChildren<QPushButton*>())
    if (b->isVisible() &&
        (b->objectName() == QStringLiteral("windowStart") || b->objectName() == QStringLiteral("windowEnd")))
      chips << b->text();
  EXPECT_EQ(chips, (QStringList{"09:00", "12:00", "11:00", "13:00", "14:00", "15:00"}));

  // Remove the middle window.
  QWidget* row1 = visibleNamed<QWidget>(*h.editor, QStringLiteral("windowRow1"));
  ASSERT_TRUE(row1);
  auto* remove = row1->findChild<QToolButton*>(QStringLiteral("windowRemove"));
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove"));
  QTest::mouseClick(remove, Qt::LeftButton);
  settle();
  EXPECT_EQ(h.stored, (QList<TimeWindow>{{540, 720}, {840, 900}}));
  EXPECT_EQ(h.texts(QStringLiteral("windowBreakText")), QStringList{QStringLiteral("2h break")});
}

TEST(TimeWindowListEditorView, APickedTimeGoesThroughThePickerAndADismissedOneChangesNothing) {
  EditorHarness h({{540, 720}});
  QWidget* row = visibleNamed<QWidget>(*h.editor, QStringLiteral("windowRow0"));
  ASSERT_TRUE(row);
  QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("windowEnd")), Qt::LeftButton);
  settle();
  auto* picker = h.window.findChild<ScrollTimePicker*>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->valueMinutes(), 720);
  picker->hourWheel()->setCurrentRow(8);
  picker->minuteWheel()->setCurrentRow(0);
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(h.stored, (QList<TimeWindow>{{420, 480}}));  // end 08:00 pulls the start to 07:00
  EXPECT_EQ(h.changes, 1);

  row = visibleNamed<QWidget>(*h.editor, QStringLiteral("windowRow0"));
  QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("windowStart")), Qt::LeftButton);
  settle();
  auto* sheet = h.window.findChild<BottomSheet*>();
  ASSERT_TRUE(sheet);
  QTest::keyClick(sheet, Qt::Key_Escape);
  settle();
  EXPECT_EQ(h.changes, 1);
}

TEST(TimeWindowListEditorView, RendersInBothThemes) {
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    EditorHarness filled({{540, 720}, {660, 780}, {840, 1020}, {1080, 1440}});
    EXPECT_TRUE(filled.window.grab().save(gallery(QStringLiteral("editor_") + themeName())));
    EditorHarness empty({}, std::nullopt);
    empty.window.resize(420, 180);
    settle();
    EXPECT_TRUE(empty.window.grab().save(gallery(QStringLiteral("editor_empty_") + themeName())));
  }
  applyTheme(*qApp, Brightness::light);
}

CategoryProgress weekOf(TrackingCategory category) {
  CategoryProgress p = CategoryProgress::untracked(category);
  p.tracked = true;
  p.progress = 0.82;
  p.label = QStringLiteral("6h 34m");
  p.history = {0.4, 0.95, 1.3, 0.7, 0.0, 1.05, 0.82};
  p.historyLabels = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Today"};
  return p;
}

TEST(CategoryProgressHeaderView, ShowsTodayUntilADotIsTapped) {
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  std::vector<int> taps;
  CategoryProgressHeader* header = nullptr;
  header = new CategoryProgressHeader(weekOf(TrackingCategory::sleep), std::nullopt, [&](int i) {
    taps.push_back(i);
    header->setSelected(i);  // the caller keeps the selection
  });
  col->addWidget(header);
  window.resize(420, 160);
  window.show();
  settle();
  EXPECT_EQ(header->dotCount(), 7);
  EXPECT_EQ(header->selectedIndex(), 6);
  EXPECT_EQ(header->labelText(), QStringLiteral("6h 34m"));
  EXPECT_EQ(header->percentText(), QStringLiteral("82%"));

  const QRect first = header->dots()[0].cell;
  // The whole padded area answers, not only the dot.
  QTest::mouseClick(header->dotsRow(), Qt::LeftButton, {}, first.topLeft() + QPoint(2, 2));
  settle();
  EXPECT_EQ(taps, std::vector<int>{0});
  EXPECT_EQ(header->selectedIndex(), 0);
  EXPECT_EQ(header->labelText(), QStringLiteral("Thu"));
  EXPECT_EQ(header->percentText(), QStringLiteral("40%"));
  EXPECT_DOUBLE_EQ(header->bar()->value(), 0.4);
  EXPECT_EQ(header->dots()[0].inputs.size, 25);
  EXPECT_EQ(header->dots()[2].inputs.title, std::optional<QString>(QStringLiteral("Sat")));

  // A right-click on a dot stands for the hold: that day's bubble, the selection unchanged.
  QTest::mouseClick(header->dotsRow(), Qt::RightButton, {}, header->dots()[2].box.center());
  settle();
  auto* bubble = window.findChild<InfoBubble*>();
  ASSERT_TRUE(bubble);
  EXPECT_TRUE(bubble->findChild<InfoBubbleContent*>()->texts().contains(QStringLiteral("Sat")));
  EXPECT_EQ(header->selectedIndex(), 0);
}

TEST(CategoryPartsView, RendersHeaderAndEnableCardInBothThemes) {
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* col = new QVBoxLayout(&page);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(20);
    auto* screen = new CategoryProgressHeader(weekOf(TrackingCategory::screenTime), 2, nullptr);
    col->addWidget(screen);
    col->addWidget(new CategoryProgressHeader(weekOf(TrackingCategory::sleep), std::nullopt, nullptr));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new AppBarTargetPicker(150, nullptr, 23));
    bar->addStretch(1);
    col->addLayout(bar);
    col->addWidget(
        new EnableCard(TrackingCategory::sleep, enableCardDescription(TrackingCategory::sleep), nullptr));
    col->addWidget(new StopTrackingButton(TrackingCategory::screenTime, nullptr));
    page.resize(460, 760);
    page.show();
    settle();
    for (auto* bar : page.findChildren<OverflowProgressBar*>()) bar->completeEntry();
    settle();
    EXPECT_TRUE(page.grab().save(gallery(QStringLiteral("parts_") + themeName())));
  }
  applyTheme(*qApp, Brightness::light);
}

// The confirmations answer yes only from their affirmative button.
TEST(CategoryPartsView, OnlyTheAffirmativeButtonsAct) {
  QWidget window;
  window.resize(600, 500);
  window.show();
  settle();
  int enabled = 0;
  std::function<Task<>()> enable = [&]() -> Task<> {
    ++enabled;
    co_return;
  };

  // No note: at once, no dialog.
  for (TrackingCategory c : {TrackingCategory::study, TrackingCategory::screenTime}) {
    startDetached(confirmEnableCategory(&window, c, enable, false));
    settle();
    EXPECT_FALSE(openDialog(window));
  }
  EXPECT_EQ(enabled, 2);

  // Sport always asks; Cancel, Escape and closing do nothing.
  enum class Answer { cancel, escape, close, yes };
  for (Answer answer : {Answer::cancel, Answer::escape, Answer::close, Answer::yes}) {
    startDetached(confirmEnableCategory(&window, TrackingCategory::sport, enable, true));
    settle();
    QDialog* dialog = openDialog(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Track Sport?"));
    switch (answer) {
      case Answer::cancel:
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("enableCancel")), Qt::LeftButton);
        break;
      case Answer::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
      case Answer::close: dialog->close(); break;
      case Answer::yes:
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("enableAnyway")), Qt::LeftButton);
        break;
    }
    settle();
    EXPECT_EQ(enabled, answer == Answer::yes ? 3 : 2);
  }

  // Return on the open dialog does not answer yes either.
  startDetached(confirmEnableCategory(&window, TrackingCategory::sleep, enable, false));
  settle();
  QDialog* dialog = openDialog(window);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
            QStringLiteral("Sleep data needs to be entered manually on this platform."));
  QTest::keyClick(dialog, Qt::Key_Return);
  settle();
  if (QDialog* still = openDialog(window)) QTest::keyClick(still, Qt::Key_Escape);
  settle();
  EXPECT_EQ(enabled, 3);

  // The stop button.
  int stopped = 0;
  auto* stop = new StopTrackingButton(
      TrackingCategory::sleep, [&] { ++stopped; }, &window);
  stop->show();
  EXPECT_EQ(stop->text(), QStringLiteral("Stop tracking sleep"));
  for (const char* button : {"stopTrackingCancel", "stopTrackingConfirm"}) {
    QTest::mouseClick(stop, Qt::LeftButton);
    settle();
    QDialog* ask = openDialog(window);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Stop tracking Sleep?"));
    EXPECT_EQ(ask->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral("Your history is kept. You can re-enable sleep tracking at any time."));
    QTest::mouseClick(ask->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    settle();
  }
  EXPECT_EQ(stopped, 1);
}

TEST(CategoryPartsView, TargetPickerHandsOnAChosenValueOnly) {
  QWidget window;
  window.resize(480, 600);
  std::vector<int> chosen;
  auto* picker = new AppBarTargetPicker(
      90, [&](int m) { chosen.push_back(m); }, 12, &window);
  window.show();
  settle();
  EXPECT_EQ(picker->text(), QStringLiteral("1h 30m"));
  QTest::mouseClick(picker, Qt::LeftButton);
  settle();
  auto* sheet = window.findChild<ScrollTimePicker*>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->hourWheel()->rowCount(), 13);  // 0..12 on the sleep screen
  sheet->hourWheel()->setCurrentRow(2);
  sheet->minuteWheel()->setCurrentRow(3);
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(chosen, std::vector<int>{135});
  QTest::mouseClick(picker, Qt::LeftButton);
  settle();
  QTest::keyClick(window.findChild<BottomSheet*>(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(chosen, std::vector<int>{135});
}

TEST(CategoryPartsView, RendersTheDialogsInBothThemes) {
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    QWidget window;
    window.resize(520, 420);
    window.show();
    settle();
    startDetached([](QWidget* w) -> Task<> {
      co_await askEnableCategory(w, TrackingCategory::sleep,
                                 *categoryEnableWarning(TrackingCategory::sleep, true));
    }(&window));
    settle();
    QDialog* ask = openDialog(window);
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->grab().save(gallery(QStringLiteral("dialog_enable_") + themeName())));
    ask->reject();
    settle();
    startDetached(
        [](QWidget* w) -> Task<> { co_await askStopTracking(w, TrackingCategory::sport); }(&window));
    settle();
    ask = openDialog(window);
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->grab().save(gallery(QStringLiteral("dialog_stop_") + themeName())));
    ask->reject();
    settle();
  }
  applyTheme(*qApp, Brightness::light);
}

// ---------------------------------------------------------------------------------------------------

AppCategory appCategory(const char* id, const char* name, quint32 color) {
  AppCategory c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.colorValue = color;
  return c;
}

// A fixed list of app categories.
class FixedCategories : public AppCategoryNotifier {
 public:
  QList<AppCategory> build(Ref&) override {
    return {appCategory("work", "Work", 0xFF2196F3), appCategory("social", "Social", 0xFFE91E63),
            appCategory("games", "Games", 0xFFFF9800)};
  }
};

// Counts how often the settings are read again (an invalidation builds the holder anew).
class CountingHome : public HomeNotifier {
 public:
  explicit CountingHome(int* builds) : _builds(builds) {}
  CategorySettings build(Ref& ref) override {
    ++*_builds;
    return HomeNotifier::build(ref);
  }

 private:
  int* _builds;
};

class CategorySetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.init(dir.path());
    store.registerAdapter<CategorySettings>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store::setAppStore(&store);
    runSync(CategorySettingsRepository::init(store));
    auto rules = store.openBox<AppCategoryRule>(QStringLiteral("app_category_rules"));
    AppCategoryRule r;
    r.id = QStringLiteral("r1");
    r.categoryId = QStringLiteral("work");
    r.pattern = QStringLiteral("code");
    rules->put(r.id, r);
    repository = std::make_shared<CategorySettingsRepository>(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        categorySettingsRepositoryProvider.overrideWithValue(repository),
        appCategoryProvider.overrideWith([] { return std::make_shared<FixedCategories>(); }),
        homeProvider.overrideWith([this] { return std::make_shared<CountingHome>(&homeBuilds); }),
    });
    window.resize(520, 760);
    window.setAutoFillBackground(true);
    window.show();
    settle();
  }
  void TearDown() override {
    qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    container.reset();
    drainBackgroundWrites();
    store::setAppStore(nullptr);
    store.closeAll();
  }

  void storeSettings(const std::function<void(CategorySettings&)>& change) {
    runSync(repository->update(change));
    container->invalidate(homeProvider);
    container->read(homeProvider);
  }

  // Opens the set-up and returns its screen; the result lands in `result`.
  CategorySetupScreen* open(TrackingCategory category) {
    done = false;
    result.reset();
    startDetached([](CategorySetupTest* t, QWidget* w, TrackingCategory c, ProviderContainer* pc) -> Task<> {
      t->result = co_await showCategorySetup(w, c, pc);
      t->done = true;
    }(this, &window, category, container.get()));
    settle();
    return visibleNamed<CategorySetupScreen>(window, QStringLiteral("CategorySetupScreen"));
  }

  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<CategorySettingsRepository> repository;
  std::unique_ptr<ProviderContainer> container;
  int homeBuilds = 0;
  QWidget window;
  bool done = false;
  std::optional<bool> result;
};

TEST_F(CategorySetupTest, SleepFinishStoresTheHoursAndTheirTargetAndTurnsSleepOn) {
  storeSettings([](CategorySettings& s) { s.sleepEnabled = false; });
  CategorySetupScreen* screen = open(TrackingCategory::sleep);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("setupTitle"))->text(), QStringLiteral("Set up Sleep"));
  auto* step = screen->sleepStep();
  ASSERT_TRUE(step);
  QTest::mouseClick(step->bedtimeTile()->minusButton(), Qt::LeftButton);
  settle();
  QTest::mouseClick(step->wakeTile()->minusButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(step->bedtimeTile()->valueText(), QStringLiteral("22:00"));  // redrawn at once
  EXPECT_EQ(step->wakeTile()->valueText(), QStringLiteral("06:00"));
  EXPECT_FALSE(repository->get().sleepEnabled);  // nothing stored before "Finish"

  const int buildsBefore = homeBuilds;
  QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(result, std::optional<bool>(true));
  const CategorySettings saved = repository->get();
  EXPECT_TRUE(saved.sleepEnabled);
  EXPECT_EQ(saved.sleepBedtimeHour, 22);
  EXPECT_EQ(saved.sleepWakeHour, 6);
  EXPECT_EQ(saved.sleepTargetMinutes, 480);
  EXPECT_TRUE(container->read(homeProvider).sleepEnabled);
  EXPECT_GT(homeBuilds, buildsBefore);
  settle();
  EXPECT_FALSE(window.findChild<CategorySetupScreen*>());
}

TEST_F(CategorySetupTest, ScreenTimeKeepsTheStoredOrderAndPutsAReAddedKeyLast) {
  storeSettings([](CategorySettings& s) {
    s.screenTimeCountedKeys = {QStringLiteral("cat:work"), QStringLiteral("cat:games")};
  });
  CategorySetupScreen* screen = open(TrackingCategory::screenTime);
  ASSERT_TRUE(screen);
  auto* counts = screen->countsStep();
  ASSERT_TRUE(counts);
  EXPECT_TRUE(screen->rulesStep());
  EXPECT_TRUE(screen->focusStep());
  const auto tick = [&](QWidget* card, const char* key) {
    QCheckBox* box = visibleNamed<QCheckBox>(*card, QString::fromLatin1(key));
    ASSERT_TRUE(box) << key;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    settle();
  };
  tick(counts->card(), "cat:work");  // off
  tick(counts->card(), "cat:work");  // on again: last
  tick(counts->card(), "cat:social");
  tick(screen->focusStep()->card(), "cat:games");
  QTest::mouseClick(counts->tile()->minusButton(), Qt::LeftButton);
  settle();
  QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const CategorySettings saved = repository->get();
  EXPECT_TRUE(saved.screenTimeEnabled);
  EXPECT_EQ(saved.screenTimeDailyTargetMinutes, 90);
  EXPECT_EQ(saved.screenTimeCountedKeys, (QStringList{QStringLiteral("cat:games"), QStringLiteral("cat:work"),
                                                      QStringLiteral("cat:social")}));
  EXPECT_EQ(saved.focusCountedKeys, QStringList{QStringLiteral("cat:games")});
}

TEST_F(CategorySetupTest, ScreenTimeWithNothingSelectedStillTurnsOn) {
  CategorySetupScreen* screen = open(TrackingCategory::screenTime);
  ASSERT_TRUE(screen);
  QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const CategorySettings saved = repository->get();
  EXPECT_TRUE(saved.screenTimeEnabled);
  EXPECT_TRUE(saved.screenTimeCountedKeys.isEmpty());
  EXPECT_TRUE(saved.focusCountedKeys.isEmpty());
}

TEST_F(CategorySetupTest, SportFinishAndLeavingWithoutFinish) {
  CategorySetupScreen* screen = open(TrackingCategory::sport);
  ASSERT_TRUE(screen);
  QTest::mouseClick(screen->sportStep()->tile()->plusButton(), Qt::LeftButton);
  settle();
  QTest::mouseClick(screen->backButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(result, std::nullopt);
  EXPECT_FALSE(repository->get().sportEnabled);
  EXPECT_EQ(repository->get().sportWeeklyTargetMinutes, 150);

  screen = open(TrackingCategory::sport);
  QTest::mouseClick(screen->sportStep()->tile()->plusButton(), Qt::LeftButton);
  settle();
  QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(result, std::optional<bool>(true));
  EXPECT_TRUE(repository->get().sportEnabled);
  EXPECT_EQ(repository->get().sportWeeklyTargetMinutes, 180);
}

TEST_F(CategorySetupTest, AFailingUpdateKeepsTheScreenAndInvalidatesNothing) {
  CategorySetupScreen* screen = open(TrackingCategory::sleep);
  ASSERT_TRUE(screen);
  const int buildsBefore = homeBuilds;
  store.closeBox(QString::fromLatin1(CategorySettingsRepository::boxName));
  LogCapture log;
  QTest::mouseClick(screen->finishButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(log.contains(QStringLiteral("[crash]")));
  EXPECT_FALSE(done);
  EXPECT_EQ(window.findChild<CategorySetupScreen*>(), screen);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_TRUE(screen->finishButton()->isEnabled());  // the user may try again
  EXPECT_EQ(homeBuilds, buildsBefore);
  QTest::mouseClick(screen->backButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(CategorySetupTest, RendersTheThreeSetUpsInBothThemes) {
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    for (TrackingCategory c :
         {TrackingCategory::sleep, TrackingCategory::sport, TrackingCategory::screenTime}) {
      CategorySetupScreen* screen = open(c);
      ASSERT_TRUE(screen);
      if (c == TrackingCategory::screenTime) {
        window.resize(760, 1500);
        settle();
      }
      EXPECT_TRUE(window.grab().save(gallery(QStringLiteral("setup_") + TrackingCategoryX::name(c) +
                                             QStringLiteral("_") + themeName())));
      QTest::mouseClick(screen->backButton(), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return done; }));
      settle();
      window.resize(520, 760);
    }
  }
  applyTheme(*qApp, Brightness::light);
}

}  // namespace
}  // namespace pm::test
