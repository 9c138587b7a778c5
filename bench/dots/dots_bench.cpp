// One step of the dots row's progress animation: every dot moves to the next animation frame and repaints
// (what a frame of the row redraws: the dots, not the labels) into an image of the row. "frame_share" is one step's time as a share of a 16.7 ms frame (goal: under 0.05).
#include "core/di/di.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "features/home/presentation/little_dots_row.h"
#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;

CategoryProgress progress(TrackingCategory category, double fraction, int streak, int xp) {
  CategoryProgress p = CategoryProgress::untracked(category);
  p.tracked = true;
  p.progress = fraction;
  p.streak = streak;
  p.label = QStringLiteral("2h 10m");
  p.level = CategoryLevel::fromXp(xp);
  return p;
}

// Every dot with a level (ornaments), a streak (flame) and a different tier.
void BM_DotsRowAnimationStep(benchmark::State& state) {
  ProviderContainer container({
      studyProgressProvider.overrideWithValue(progress(TrackingCategory::study, 0.7, 3, 2500)),
      screenTimeProgressProvider.overrideWithValue(progress(TrackingCategory::screenTime, 1.4, 1, 13000)),
      sleepProgressProvider.overrideWithValue(progress(TrackingCategory::sleep, 2.3, 7, 60000)),
      sportProgressProvider.overrideWithValue(progress(TrackingCategory::sport, 7.25, 12, 170000)),
  });
  AppRouter::Config config;
  config.routes = {RouteDef::page(QStringLiteral("/home"), QStringLiteral("HomeScreen"))};
  config.initialLocation = QStringLiteral("/home");
  AppRouter router(config);
  router.go(QStringLiteral("/home"));
  LittleDotsRow row(router, 30, Qt::Vertical, new QLabel(QStringLiteral("Home")), true, nullptr, &container);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  row.adjustSize();
  const QList<ProgressDot*> dots = row.findChildren<ProgressDot*>();
  if (dots.size() != 4) state.SkipWithError("expected four dots");
  for (ProgressDot* d : dots) d->animation()->pause();
  QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
  int ms = 0;
  for (auto _ : state) {
    ms = (ms + 16) % kDotAnimationMs;
    for (ProgressDot* d : dots) d->animation()->setCurrentTime(ms);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (ProgressDot* d : dots) d->render(&painter, d->mapTo(&row, QPoint(0, 0)));
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DotsRowAnimationStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app, Brightness::light);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
