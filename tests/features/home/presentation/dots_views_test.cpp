// The dots row against its progress providers and the router, and pictures of dots and day cells in both
// themes (<build>/gallery/dots_*.png).
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/utils/error.h"
#include "features/home/presentation/day_repartition_cell.h"
#include "features/home/presentation/little_dots_row.h"
#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace pm::test {
namespace {

CategoryProgress progressOf(TrackingCategory category, double fraction, int streak = 0, int xp = 0) {
  CategoryProgress p = CategoryProgress::untracked(category);
  p.tracked = true;
  p.progress = fraction;
  p.streak = streak;
  p.label = QStringLiteral("1h 20m");
  p.level = CategoryLevel::fromXp(xp);
  return p;
}

class DotsViewsTest : public ::testing::Test {
 protected:
  DotsViewsTest() {
    applyTheme(*qApp, Brightness::light);
    AppRouter::Config config;
    RouteDef home = RouteDef::page(QStringLiteral("/home"), QStringLiteral("HomeScreen"));
    for (const char* path : {"study", "screen-time", "sleep", "sport"})
      home.routes.push_back(RouteDef::page(QString::fromLatin1(path), QString::fromLatin1(path),
                                           {RouteDef::page(QStringLiteral("more"), QStringLiteral("more"))}));
    config.routes = {home};
    config.initialLocation = QStringLiteral("/home");
    router = std::make_unique<AppRouter>(config);
    router->go(QStringLiteral("/home"));
  }

  // Study and sport at once, sleep after a second, screen time failing.
  std::unique_ptr<ProviderContainer> makeContainer() {
    return std::make_unique<ProviderContainer>(std::vector<Override>{
        studyProgressProvider.overrideWithValue(progressOf(TrackingCategory::study, 0.6, 2, 700)),
        screenTimeProgressProvider.overrideWith([](Ref&) -> Task<CategoryProgress> {
          throw Error(QStringLiteral("no usage"));
          co_return CategoryProgress{};
        }),
        sleepProgressProvider.overrideWith([](Ref&) -> Task<CategoryProgress> {
          co_await appClock().delay(Millis(1000));
          co_return progressOf(TrackingCategory::sleep, 1.1, 7, 13000);
        }),
        sportProgressProvider.overrideWithValue(CategoryProgress::untracked(TrackingCategory::sport)),
    });
  }

  void png(QWidget* w, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(w->grab().save(out + QStringLiteral("/dots_") + name + QStringLiteral(".png")));
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  VirtualTime time;
  std::unique_ptr<AppRouter> router;
};

TEST_F(DotsViewsTest, LoadingDotWhileLoadingOrFailed) {
  auto container = makeContainer();
  QWidget window;
  auto* row = new LittleDotsRow(*router, 30, Qt::Vertical, new QLabel(QStringLiteral("H")), true, &window,
                                container.get());
  window.show();
  settle();
  EXPECT_TRUE(row->categoryDot(TrackingCategory::study));
  EXPECT_FALSE(row->loadingDot(TrackingCategory::study));
  EXPECT_TRUE(row->loadingDot(TrackingCategory::screenTime));  // failed
  EXPECT_FALSE(row->categoryDot(TrackingCategory::screenTime));
  EXPECT_TRUE(row->loadingDot(TrackingCategory::sleep));  // still loading
  ASSERT_TRUE(row->categoryDot(TrackingCategory::sport));
  EXPECT_FALSE(row->categoryDot(TrackingCategory::sport)->dot()->options().tracked);

  time.advance(Millis(1000));
  settle();
  ASSERT_TRUE(row->categoryDot(TrackingCategory::sleep));
  EXPECT_FALSE(row->loadingDot(TrackingCategory::sleep));
  EXPECT_DOUBLE_EQ(row->categoryDot(TrackingCategory::sleep)->dot()->options().progress, 1.1);
  EXPECT_TRUE(row->loadingDot(TrackingCategory::screenTime));

  // A reload keeps the dot it had.
  container->invalidate(sleepProgressProvider);
  settle();
  EXPECT_TRUE(row->categoryDot(TrackingCategory::sleep));
  EXPECT_EQ(row->findChildren<QLabel*>(QStringLiteral("dotLabel")).size(), 4);
}

TEST_F(DotsViewsTest, SelectionFollowsThePathAndATapPushesTheRoute) {
  auto container = makeContainer();
  QWidget window;
  auto* row = new LittleDotsRow(*router, 30, Qt::Horizontal, nullptr, false, &window, container.get());
  window.resize(320, 64);
  window.show();
  time.advance(Millis(1000));
  settle();
  CategoryDot* study = row->categoryDot(TrackingCategory::study);
  CategoryDot* sleep = row->categoryDot(TrackingCategory::sleep);
  CategoryDot* sport = row->categoryDot(TrackingCategory::sport);
  ASSERT_TRUE(study && sleep && sport);
  EXPECT_FALSE(study->isSelected());

  router->push(QStringLiteral("/home/sleep/more"));
  EXPECT_TRUE(sleep->isSelected());  // the path starts with the category's route
  EXPECT_FALSE(study->isSelected());
  sleep->finishAnimation();
  EXPECT_DOUBLE_EQ(sleep->dot()->paintScale(), CategoryDot::kSelectedScale);

  QTest::mouseClick(study, Qt::LeftButton, {}, study->rect().center());
  EXPECT_EQ(router->state().path, QStringLiteral("/home/study"));
  EXPECT_TRUE(study->isSelected());
  EXPECT_FALSE(sleep->isSelected());

  // A hold on a dot with a bubble opens the bubble and is not a tap; an untracked dot still taps.
  QTest::mousePress(sleep, Qt::LeftButton, {}, sleep->rect().center());
  time.advance(Millis(600));
  QTest::mouseRelease(sleep, Qt::LeftButton, {}, sleep->rect().center());
  EXPECT_EQ(router->state().path, QStringLiteral("/home/study"));
  QTest::mouseClick(sport, Qt::LeftButton, {}, sport->rect().center());
  EXPECT_EQ(router->state().path, QStringLiteral("/home/sport"));
  // A right-click stands for the hold.
  QTest::mouseClick(sleep, Qt::RightButton, {}, sleep->rect().center());
  EXPECT_EQ(router->state().path, QStringLiteral("/home/sport"));
}

TEST_F(DotsViewsTest, BubbleOnlyWhileTracked) {
  QWidget window;
  window.resize(300, 200);
  auto* tracked = new CategoryDot(progressOf(TrackingCategory::study, 1.5, 3, 13000), {}, false, &window);
  auto* off = new CategoryDot(CategoryProgress::untracked(TrackingCategory::sleep), {}, false, &window);
  off->move(100, 0);
  window.show();
  settle();
  ASSERT_TRUE(tracked->dot()->overlay() && off->dot()->overlay());
  EXPECT_TRUE(tracked->dot()->overlay()->options().enabled);
  EXPECT_FALSE(off->dot()->overlay()->options().enabled);
  tracked->dot()->overlay()->showBubble();
  ASSERT_TRUE(tracked->dot()->overlay()->isOpen());
  const auto* content = tracked->dot()->overlay()->bubble()->findChild<InfoBubbleContent*>();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->texts(),
            (QStringList{QStringLiteral("Study"), QStringLiteral("1h 20m\nMaster - Level 12"),
                         QStringLiteral("150%")}));
  off->dot()->overlay()->showBubble();
  EXPECT_FALSE(off->dot()->overlay()->isOpen());
}

// ---- pictures ----

QWidget* caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(10);
  l->setFont(f);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QWidget* dotsSheet(const std::vector<std::pair<QString, DotInputs>>& dots, int columns) {
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  page->setPalette(QApplication::palette());
  auto* grid = new QGridLayout(page);
  grid->setSpacing(10);
  for (std::size_t i = 0; i < dots.size(); ++i) {
    auto* cell = new QWidget(page);
    auto* col = new QVBoxLayout(cell);
    col->setContentsMargins(0, 0, 0, 0);
    auto* d = new ProgressDot(dots[i].second, cell);
    d->finishAnimation();
    col->addWidget(d, 0, Qt::AlignCenter);
    col->addWidget(caption(dots[i].first, cell));
    grid->addWidget(cell, int(i) / columns, int(i) % columns);
  }
  return page;
}

DotInputs inputs(TrackingCategory c, double progress, int streak = 0, std::optional<LevelTier> tier = {},
                 bool tracked = true) {
  CategoryProgress p = CategoryProgress::untracked(c);
  p.tracked = tracked;
  p.progress = progress;
  p.streak = streak;
  if (tier) p.level = CategoryLevel{10, 0, *tier, 0, 100};
  return CategoryDot::inputsFor(p);
}

TEST_F(DotsViewsTest, Pictures) {
  const double inf = std::numeric_limits<double>::infinity();
  using S = TrackingCategory;
  const std::vector<std::pair<QString, DotInputs>> values = {
      {"0", inputs(S::study, 0)},
      {"0 off", inputs(S::study, 0, 0, LevelTier::diamond, false)},
      {"0.25", inputs(S::study, 0.25)},
      {"1.0", inputs(S::study, 1.0)},
      {"1.5", inputs(S::study, 1.5)},
      {"2.0", inputs(S::study, 2.0)},
      {"7.25", inputs(S::study, 7.25)},
      {"-0.25", inputs(S::study, -0.25)},
      {"inf", inputs(S::study, inf)},
      {"st 0.5", inputs(S::screenTime, 0.5)},
      {"st 0.9", inputs(S::screenTime, 0.9)},
      {"st 1.0", inputs(S::screenTime, 1.0)},
      {"st 2.3", inputs(S::screenTime, 2.3)},
      {"streak 1", inputs(S::sleep, 0.4, 1)},
      {"streak 7", inputs(S::sleep, 0.4, 7)},
      {"streak 7 1.3", inputs(S::sport, 1.3, 7)},
  };
  std::vector<std::pair<QString, DotInputs>> levels;
  for (S c : allTrackingCategories)
    for (int t = 0; t < 5; ++t)
      levels.push_back({TrackingCategoryX::label(c).left(5) + QString::number(t),
                        inputs(c, t == 4 ? 1.4 : 0.3 + 0.15 * t, t == 2 ? 3 : 0, LevelTierX::fromIndex(t))});

  const QHash<QString, Topic> topics{
      {QStringLiteral("m"), Topic{QStringLiteral("m"), QStringLiteral("Maths"), 0xFF4CAF50, true}},
      {QStringLiteral("p"), Topic{QStringLiteral("p"), QStringLiteral("Physics"), 0xFF2196F3, true}},
      {QStringLiteral("h"), Topic{QStringLiteral("h"), QStringLiteral("History of art"), 0xFFFF9800, true}}};
  const QString free;
  struct Cell {
    int day;
    QList<RepartitionSlice> slices;
    bool today;
    bool past;
  };
  const std::vector<Cell> cells = {
      {1, {}, false, true},                                                         // past, nothing: dimmed
      {2, {{"m", 240, false}, {free, 60, false}, {"p", 300, false}}, false, true},  // past with a plan
      {3, {{"p", 120, false}, {"p", 120, true}, {free, 300, false}}, true, false},  // today, an exam
      {4, {{free, 540, false}}, false, false},
      {5, {{"h", 540, false}}, false, false},
      {6, {{"gone", 240, false}, {"m", 300, false}}, false, false},  // an unknown topic has no fill
      {7, {{"m", 60, true}, {"m", 60, true}, {"m", 420, false}}, false, false},
      {8, {{"m", 0.01, false}, {"p", 540, false}}, false, false},  // a sliver keeps 1 share
  };

  for (const auto& [theme, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                    std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, theme);
    std::unique_ptr<QWidget> sheet(dotsSheet(values, 8));
    sheet->show();
    settle();
    png(sheet.get(), "values_" + name);
    std::unique_ptr<QWidget> levelSheet(dotsSheet(levels, 5));
    levelSheet->show();
    settle();
    png(levelSheet.get(), "levels_" + name);

    const ThemeColors& c = themeColors();
    QWidget page;
    page.setAutoFillBackground(true);
    page.setPalette(QApplication::palette());
    auto* grid = new QGridLayout(&page);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      DayRepartitionCell::Options o;
      o.day = QDate(2026, 3, cells[i].day);
      o.slices = cells[i].slices;
      o.topicsById = topics;
      o.highlighted = cells[i].today;
      o.beforeToday = cells[i].past;
      o.examColor = c.error;
      o.borderColor = c.primary;
      auto* small = new DayRepartitionCell(o, &page);
      small->setFixedSize(44, 44);
      grid->addWidget(small, 0, int(i));
      auto* big = new DayRepartitionCell(o, &page);
      big->setFixedSize(88, 88);
      grid->addWidget(big, 1, int(i));
    }
    page.show();
    settle();
    png(&page, "cells_" + name);

    auto container = makeContainer();
    QWidget bars;
    bars.setAutoFillBackground(true);
    bars.setPalette(QApplication::palette());
    auto* barLayout = new QHBoxLayout(&bars);
    auto* side = new LittleDotsRow(*router, 30, Qt::Vertical, new QLabel(QStringLiteral("Home")), true, &bars,
                                   container.get());
    barLayout->addWidget(side, 0, Qt::AlignTop);
    auto* bottom = new LittleDotsRow(*router, 30, Qt::Horizontal, new QLabel(QStringLiteral("Home")), false,
                                     &bars, container.get());
    bottom->setFixedSize(360, 64);
    barLayout->addWidget(bottom, 0, Qt::AlignBottom);
    router->go(QStringLiteral("/home/sleep"));
    bars.show();
    settle();
    time.advance(Millis(1000));
    settle();
    for (CategoryDot* d : bars.findChildren<CategoryDot*>()) d->finishAnimation();
    png(&bars, "row_" + name);
  }
  applyTheme(*qApp, Brightness::light);
}

}  // namespace
}  // namespace pm::test
