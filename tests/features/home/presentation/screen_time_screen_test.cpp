// The screen-time screen and its selection sheet, driven with QTest over a week of the tracker's segments,
// and pictures of them in both themes (<build>/gallery/timeline_screen_*.png).
#include "core/utils/error.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/grow_in.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/screen_time/presentation/screen_time_category_detail.h"
#include "features/screen_time/presentation/screen_time_selection_sheet.h"
#include "features/screen_time/presentation/usage_charts.h"
#include "features/timer/application/timer_notifier.h"
#include "platform/method_channel.h"
#include "platform/usage_tracker_channel.h"
#include "timeline_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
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

QStringList texts(QWidget& root) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) out << l->text();
  return out;
}

// A click on a widget that must be there.
#define CLICK(w)                                 \
  do {                                           \
    QWidget* target__ = (w);                     \
    ASSERT_TRUE(target__) << #w;                 \
    QTest::mouseClick(target__, Qt::LeftButton); \
  } while (0)

class IdleTimer : public TimerNotifier {
 public:
  TimerState build(Ref&) override { return TimerState::idle(); }
};

// Work (with the subcategory Docs) and Fun, and a week of use: editor and docs for Work, a game for Fun,
// and an application no rule knows.
class ScreenTimeScreenTest : public TimelineScreenTest {
 protected:
  void SetUp() override {
    store.registerAdapter<AppCategory>();
    store.registerAdapter<AppSubcategory>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store.registerAdapter<DetectedApp>();
    store.registerAdapter<AppUsageRecord>();
    time.clock().setNow(at(2026, 6, 3, 15));
    const QDate today(2026, 6, 3);
    for (int back = 0; back < (withUsage ? 7 : 0); ++back) {
      const QDate day = today.addDays(-back);
      const double base = double(QDateTime(day, QTime(9, 0)).toSecsSinceEpoch());
      QList<UsageSegment>& list = segments[LarchwellDateUtils::dateKey(day)];
      list.append(UsageSegment{"org.editor", base, base + 3600 + back * 300});
      list.append(UsageSegment{"org.docs", base + 4000, base + 4000 + 1800});
      list.append(UsageSegment{"com.game", base + 3 * 3600, base + 3 * 3600 + 900 * (1 + back % 3)});
      list.append(UsageSegment{"very.long.window.class.of.an.application.nobody.knows", base + 6 * 3600,
                               base + 6 * 3600 + 600});
    }
    for (const UsageSegment& s : segments.value(LarchwellDateUtils::dateKey(today)))
      this->today.append(AppUsageEntry{s.bundleId, appName(s.bundleId), s.end - s.start});
    MethodChannel::setHandler(kUsageTrackerChannel,
                              [this](const QString& method, const QVariant& args) -> Task<QVariant> {
                                if (method == QStringLiteral("isRunning")) co_return QVariant(trackerRunning);
                                if (method == QStringLiteral("getSegments")) {
                                  if (unreadableFiles)
                                    throw Error(QStringLiteral("segments file cannot be parsed"));
                                  QVariantList rows;
                                  for (const UsageSegment& s :
                                       segments.value(args.toMap().value(QStringLiteral("date")).toString()))
                                    rows << QVariant(QVariantList{s.bundleId, s.start, s.end});
                                  co_return rows;
                                }
                                co_return QVariant();
                              });
    TimelineScreenTestOpen();
  }
  void TimelineScreenTestOpen() {
    // The base boxes first (open() initialises the store), then the screen-time ones.
    std::vector<Override> extra;
    extra.push_back(appCategoryRepositoryProvider.overrideWith([this](Ref&) { return categories; }));
    extra.push_back(usageRepositoryProvider.overrideWith([this](Ref&) { return usage; }));
    extra.push_back(macUsageTodayProvider.overrideWithValue(today));
    extra.push_back(timerProvider.overrideWith([] { return std::make_shared<IdleTimer>(); }));
    open(nullptr, std::move(extra));
    runSync(UsageRepository::init(store));
    store.openBox<AppCategory>("app_categories");
    store.openBox<AppCategoryRule>("app_category_rules");
    store.openBox<DetectedApp>("detected_apps");
    store.openBox<AppSubcategory>("app_subcategories");
    categories = std::make_shared<AppCategoryRepository>(nullptr, store);
    settingsRepo = std::make_shared<CategorySettingsRepository>(nullptr, store);
    usage = std::make_shared<UsageRepository>(nullptr, settingsRepo, nullptr, store);
    runSync(categories->saveCategory({"work", "Work", 0xFF2196F3, 0}));
    runSync(categories->saveCategory({"fun", "Fun", 0xFFE91E63, 1}));
    runSync(categories->saveSubcategory({"docs", "work", "Docs", 0xFF00BCD4}));
    AppCategoryRule r;
    r.storedMatchType = RuleMatchType::exact;
    const auto rule = [&](const char* id, const char* pattern, const char* cat, const char* sub) {
      r.id = id;
      r.pattern = pattern;
      r.categoryId = cat;
      r.subcategory = sub;
      runSync(categories->saveRule(r));
    };
    rule("r1", "org.editor", "work", "");
    rule("r2", "org.docs", "work", "docs");
    rule("r3", "com.game", "fun", "");
    // Every day as stored usage (what the tracker's files became).
    for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
      QMap<QString, double> perKey;
      for (const UsageSegment& s : it.value()) perKey[s.bundleId] += s.end - s.start;
      for (auto k = perKey.cbegin(); k != perKey.cend(); ++k)
        store.openedBox<AppUsageRecord>("app_usage")
            ->put(it.key() + "/" + k.key(),
                  AppUsageRecord{it.key(), k.key(), appName(k.key()), k.value(), "mac"});
    }
    runSync(container->read(categorySettingsRepositoryProvider)->update([](CategorySettings& s) {
      s.screenTimeEnabled = true;
      s.screenTimeCountedKeys = {QStringLiteral("cat:fun")};
    }));
    container->invalidate(homeProvider);
  }
  void TearDown() override {
    TimelineScreenTest::TearDown();
    MethodChannel::setHandler(kUsageTrackerChannel, {});
  }
  ScreenTimeCategoryDetail* showScreen() {
    auto* screen = new ScreenTimeCategoryDetail([this] { ++categoriesOpened; }, container.get());
    window.resize(560, 1700);
    window.layout()->addWidget(screen);
    screen->show();
    settle();
    EXPECT_TRUE(loaded(screen));
    return screen;
  }
  bool loaded(QWidget* screen) {
    return waitUntil([&] {
      settle();
      return shown(*screen, QStringLiteral("loading")) == nullptr;
    });
  }
  QString overTimeTitle(QWidget& s) { return shown<QLabel>(s, QStringLiteral("overTimeTitle"))->text(); }
  void tapBar(ScreenTimeCategoryDetail* screen, int index) {
    // The columns are painted by the chart: a click at the middle of the column, as on its cell before.
    auto* chart = shown<UsageColumnChart>(*screen, QStringLiteral("usageChart"));
    ASSERT_TRUE(chart);
    ASSERT_LT(index, chart->layout().size());
    ASSERT_TRUE(chart->columns()[index].onTap) << "bar " << index << " cannot be tapped";
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->layout()[index].cell.center());
    settle();
    ASSERT_TRUE(loaded(screen));
  }
  void pngs(QWidget* w, const QString& name) {
    for (const auto& [theme, suffix] :
         {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
      applyTheme(*qApp, theme);
      if (auto* c = dynamic_cast<ConsumerWidget*>(w)) c->rebuildNow();
      for (UsageSection* s : w->findChildren<UsageSection*>()) s->rebuildNow();
      settle();
      loaded(w);
      for (GrowIn* g : window.findChildren<GrowIn*>()) g->complete();  // the charts drawn whole
      settle();
      png(w, QStringLiteral("screen_") + name + QStringLiteral("_") + suffix);
    }
    applyTheme(*qApp, Brightness::light);
  }

  static QString appName(const QString& key) {
    if (key == QLatin1String("org.editor")) return QStringLiteral("Editor");
    if (key == QLatin1String("org.docs")) return QStringLiteral("Docs");
    if (key == QLatin1String("com.game")) return QStringLiteral("Game");
    return key;  // a window class no one names, shown cut
  }
  QMap<QString, QList<UsageSegment>> segments;
  QList<AppUsageEntry> today;
  bool trackerRunning = true;
  bool withUsage = true;
  bool unreadableFiles = false;
  std::shared_ptr<AppCategoryRepository> categories;
  std::shared_ptr<CategorySettingsRepository> settingsRepo;
  std::shared_ptr<UsageRepository> usage;
  int categoriesOpened = 0;
};

TEST_F(ScreenTimeScreenTest, DrillsFromWeeksToDaysToHoursAndBack) {
  ScreenTimeCategoryDetail* screen = showScreen();
  ASSERT_TRUE(shown(*screen, QStringLiteral("usageDonut"))) << texts(*screen).join(" | ").toStdString();
  // Two categories unfolded for the picture, the uncategorised one with its long window class.
  screen->unfolded() << QStringLiteral("cat:work") << QStringLiteral("cat:__uncat__");
  pngs(screen, QStringLiteral("screen_time_days"));
  screen->unfolded().clear();
  ASSERT_TRUE(shown<QPushButton>(*screen, QStringLiteral("periodWeek")))
      << texts(*screen).join(" | ").toStdString();
  CLICK(shown<QPushButton>(*screen, QStringLiteral("periodWeek")));
  ASSERT_TRUE(loaded(screen));
  EXPECT_FALSE(shown(*screen, QStringLiteral("usageBack")));
  const QString weeks = overTimeTitle(*screen);
  tapBar(screen, 11);  // this week
  EXPECT_EQ(screen->views().current().granularity, UsageGranularity::day);
  EXPECT_TRUE(shown(*screen, QStringLiteral("usageBack")));
  EXPECT_TRUE(shown<QPushButton>(*screen, QStringLiteral("periodWeek"))->isChecked());  // the base
  tapBar(screen, 1);                                                                    // Tuesday 2 June
  EXPECT_EQ(screen->views().current(), (UsageView{UsageGranularity::hour, QDate(2026, 6, 2)}));
  EXPECT_TRUE(shown<QLabel>(*screen, QStringLiteral("usageCaption"))->text() ==
              QStringLiteral("dashed line = average"));
  pngs(screen, QStringLiteral("screen_time_hours"));
  CLICK(shown<QToolButton>(*screen, QStringLiteral("usageBack")));
  ASSERT_TRUE(loaded(screen));
  EXPECT_EQ(screen->views().current().granularity, UsageGranularity::day);
  CLICK(shown<QToolButton>(*screen, QStringLiteral("usageBack")));
  ASSERT_TRUE(loaded(screen));
  EXPECT_EQ(overTimeTitle(*screen), weeks);
  EXPECT_FALSE(shown(*screen, QStringLiteral("usageBack")));

  // A history day, tapped twice: its hours each time, whatever the period chosen since.
  screen->pickDay(3);
  ASSERT_TRUE(loaded(screen));
  EXPECT_EQ(screen->views().current(), (UsageView{UsageGranularity::hour, QDate(2026, 5, 31)}));
  CLICK(shown<QPushButton>(*screen, QStringLiteral("periodDay")));
  screen->pickDay(3);
  EXPECT_EQ(screen->views().depth(), 1);
  EXPECT_EQ(screen->views().current(), (UsageView{UsageGranularity::hour, QDate(2026, 5, 31)}));
  screen->pickDay(6);
  ASSERT_TRUE(loaded(screen));
  EXPECT_EQ(screen->selectedDay(), std::nullopt);
  EXPECT_EQ(screen->views().current(), (UsageView{UsageGranularity::hour, QDate(2026, 6, 3)}));

  CLICK(shown<QPushButton>(*screen, QStringLiteral("manageCategoriesButton")));
  EXPECT_EQ(categoriesOpened, 1);
}

TEST_F(ScreenTimeScreenTest, TheSelectionSheetTogglesAndCounts) {
  ScreenTimeCategoryDetail* screen = showScreen();
  CLICK(shown<QPushButton>(*screen, QStringLiteral("countsScreenTime")));
  settle();
  auto* sheet = window.findChild<ScreenTimeSelectionSheet*>();
  ASSERT_TRUE(sheet);
  for (BottomSheet* b : window.findChildren<BottomSheet*>()) b->completeAnimation();
  settle();
  const auto check = [&](const QString& name, const QString& key) -> QCheckBox* {
    for (QCheckBox* c : sheet->findChildren<QCheckBox*>(name))
      if (c->isVisible() && c->accessibleName() == key) return c;
    return nullptr;
  };
  ASSERT_TRUE(check("categoryCheck", "cat:fun"));
  EXPECT_TRUE(check("categoryCheck", "cat:fun")->isChecked());
  const QString funOnly = sheet->countedTotalText();
  // Work has a subcategory row; Fun has none (its duration instead of an expand button).
  ASSERT_EQ(sheet->findChildren<QToolButton*>(QStringLiteral("expandSubcategories")).size(), 1);
  CLICK(shown<QToolButton>(*sheet, QStringLiteral("expandSubcategories")));
  settle();
  QCheckBox* docs = check("subcategoryCheck", "sub:docs");
  ASSERT_TRUE(docs);
  EXPECT_TRUE(docs->isEnabled());
  CLICK(docs);
  settle();
  ASSERT_TRUE(
      waitUntil([&] { return container->read(homeProvider).screenTimeCountedKeys.contains("sub:docs"); }));
  EXPECT_NE(sheet->countedTotalText(), funOnly);
  // Ticking Work: Docs shows ticked and cannot be changed; unticking shows its own state again.
  CLICK(check("categoryCheck", "cat:work"));
  settle();
  docs = check("subcategoryCheck", "sub:docs");
  EXPECT_TRUE(docs->isChecked());
  EXPECT_FALSE(docs->isEnabled());
  pngs(sheet->window() == &window ? static_cast<QWidget*>(&window) : sheet,
       QStringLiteral("selection_sheet"));
  CLICK(check("categoryCheck", "cat:work"));
  settle();
  docs = check("subcategoryCheck", "sub:docs");
  EXPECT_TRUE(docs->isChecked());
  EXPECT_TRUE(docs->isEnabled());
  const QSet<QString> keys = container->read(screenTimeSelectionProvider);
  EXPECT_EQ(keys, (QSet<QString>{"cat:fun", "sub:docs"}));
}

// No usage at all, and a tracker that says it is not running.
class QuietScreenTimeTest : public ScreenTimeScreenTest {
 protected:
  void SetUp() override {
    withUsage = false;
    trackerRunning = false;
    unreadableFiles = true;  // the tracker's day files cannot be read
    ScreenTimeScreenTest::SetUp();
  }
};

TEST_F(QuietScreenTimeTest, TrackerWarningEmptyPeriodAndOff) {
  ScreenTimeCategoryDetail* screen = showScreen();
  EXPECT_TRUE(shown(*screen, QStringLiteral("trackerWarning")));
  EXPECT_FALSE(shown(*screen, QStringLiteral("usageDonut")));
  EXPECT_FALSE(shown(*screen, QStringLiteral("countsScreenTime")));  // no usage: no buttons
  // Today's hours read the unreadable file: the empty state, not an error.
  screen->pickDay(6);
  ASSERT_TRUE(loaded(screen));
  EXPECT_TRUE(texts(*screen).contains(QStringLiteral("No usage data for this period yet.")));
  EXPECT_TRUE(screen->findChildren<InlineErrorWidget*>().isEmpty() ||
              !screen->findChildren<InlineErrorWidget*>().first()->isVisible());
  pngs(screen, QStringLiteral("screen_time_empty"));
  runSync(container->notifier(homeProvider).setScreenTimeEnabled());
  settle();
  EXPECT_TRUE(shown(*screen, QStringLiteral("enableCard")));
  EXPECT_TRUE(shown(*screen, QStringLiteral("enableAction")));
  pngs(screen, QStringLiteral("screen_time_off"));
}

}  // namespace
}  // namespace pm::test
