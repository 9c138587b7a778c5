// Building the sleep, sport and screen-time screens over a year of data: the usage benchmark's year of
// tracker files and usage records (150 keys, 1,500 segments a day, 100 rules), a year of nights and
// 20,000 sessions (every eleventh sport). The providers are computed once first, so each figure is the
// screen's own build: goal under a quarter of a 16.7 ms frame for each screen and for one drill step of
// the usage chart (week to day, day to hour).
//
// goal_ratio is each figure (this thread's processor time) over the 4.2 ms goal; the reference
// workload's time is printed after the figures.
//
// Met (Release, 8 cores under a load of 4 to 15, reference workload 64-70 ms): sleep 2.0-2.9 ms, sport
// 1.7-2.3 ms, screen time 3.9-4.2 ms; a drill step with the view's values held 0.8-0.9 ms. Most of what
// is left is polishing new widgets under the application style sheet and the first size hints of the
// remaining labels: the week timeline, the usage chart, its statistics and share bar, the sport rows and
// colour chips and the progress header already paint their parts in one widget each.
#include "../support/reference_workload.h"
#include "../support/year_of_usage.h"
#include "core/theme/app_theme.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/application/usage_breakdown_providers.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/screen_time/presentation/screen_time_category_detail.h"
#include "features/screen_time/presentation/sleep_category_detail.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/presentation/sport_category_detail.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

using namespace pm::bench;
using pm::LarchwellDateUtils;

// The usage year, with a year of nights and the boxes the week timeline reads.
struct UsageYear : YearOfUsage {
  UsageYear() {
    pm::store::BoxStore& store = year.store;
    const QDateTime now = year.clock.now();
    store.registerAdapter<pm::SleepRecord>();
    store.registerAdapter<pm::Topic>();
    store.registerAdapter<pm::PlannedHours>();
    store.registerAdapter<pm::ExamBlock>();
    pm::runSync(pm::SleepHistoryRepository::init(store));
    pm::runSync(pm::TopicRepository::init(store));
    pm::runSync(pm::PlanningRepository::init(store));
    pm::runSync(pm::ExamRepository::init(store));
    {
      std::vector<std::pair<pm::store::BoxKey, pm::SleepRecord>> nights;
      for (int i = 0; i < kYearDays; ++i) {
        const QDate wake = now.date().addDays(-i);
        pm::SleepRecord r;
        r.id = QStringLiteral("night%1").arg(i, 4, 10, QLatin1Char('0'));
        r.date = LarchwellDateUtils::dateKey(wake);
        r.bedtime = QDateTime(wake.addDays(-1), QTime(22 + i % 2, (i * 7) % 60));
        r.wakeTime = QDateTime(wake, QTime(6 + i % 2, (i * 11) % 60));
        r.source = i % 3 == 0 ? QStringLiteral("auto:screen") : QStringLiteral("manual");
        r.syncedToServer = true;
        nights.emplace_back(r.id, r);
      }
      store.openedBox<pm::SleepRecord>(QStringLiteral("sleep_records"))->putAll(nights);
    }
    pm::runSync(device->settings->update([](pm::CategorySettings& c) {
      c.sleepEnabled = true;
      c.sportEnabled = true;
    }));
    std::vector<pm::Override> overrides = usageOverrides();
    const std::vector<pm::Override> screens{
        pm::sleepHistoryRepositoryProvider.overrideWithValue(
            std::make_shared<pm::SleepHistoryRepository>(store)),
        pm::topicRepositoryProvider.overrideWithValue(std::make_shared<pm::TopicRepository>(nullptr, store)),
        pm::planningRepositoryProvider.overrideWithValue(
            std::make_shared<pm::PlanningRepository>(nullptr, store)),
        pm::examRepositoryProvider.overrideWithValue(std::make_shared<pm::ExamRepository>(nullptr, store)),
        pm::authStateProvider.overrideWithValue(std::optional<pm::AppUser>()),
    };
    overrides.insert(overrides.end(), screens.begin(), screens.end());
    container = std::make_unique<pm::ProviderContainer>(std::move(overrides));
  }
  std::unique_ptr<pm::ProviderContainer> container;
};

UsageYear& data() {
  static UsageYear d;
  return d;
}

// Each figure against the goal: a quarter of a 16.7 ms frame.
constexpr double kGoalSeconds = 0.0042;

void reportGoal(benchmark::State& state) {
  state.counters["goal_ratio"] = benchmark::Counter(
      double(state.iterations()) * kGoalSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Listeners that keep values alive, as the home page's dots keep the progress values in the app.
std::vector<pm::Subscription>& held() {
  static std::vector<pm::Subscription> subscriptions;
  return subscriptions;
}

template <typename P>
void hold(const P& provider) {
  held().push_back(data().container->listen(provider, [](const auto&) {}));
}

// Every value the screens show, computed once and held.
void warm() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& c = *data().container;
  hold(pm::homeProvider);
  hold(pm::sleepProgressProvider);
  hold(pm::lastNightSleepSourceProvider);
  hold(pm::weekTimelineProvider);
  hold(pm::sportProvider);
  hold(pm::sportProgressProvider);
  hold(pm::screenTimeProgressProvider);
  hold(pm::macTrackerRunningProvider);
  pm::runSync(c.future(pm::sleepProgressProvider));
  pm::runSync(c.future(pm::lastNightSleepSourceProvider));
  pm::runSync(c.future(pm::weekTimelineProvider));
  pm::runSync(c.future(pm::sportProgressProvider));
  pm::runSync(c.future(pm::screenTimeProgressProvider));
  for (const pm::UsageView& v : {pm::UsageView{pm::UsageGranularity::day, std::nullopt},
                                 pm::UsageView{pm::UsageGranularity::week, std::nullopt}}) {
    hold(pm::categorizedUsageForViewProvider(v));
    hold(pm::usageBreakdownProvider(v));
    pm::runSync(c.future(pm::categorizedUsageForViewProvider(v)));
    pm::runSync(c.future(pm::usageBreakdownProvider(v)));
  }
  benchmark::DoNotOptimize(c.read(pm::sportProvider));
}

// A screen made, laid out at a desktop size and built once with every value there.
template <typename Screen, typename Make>
void buildScreen(benchmark::State& state, Make make) {
  warm();
  for (auto _ : state) {
    Screen* screen = make();
    screen->resize(720, 1400);
    screen->rebuildNow();
    // The screen-time screen's usage section builds itself when shown; here it is built with the rest.
    if constexpr (std::is_same_v<Screen, pm::ScreenTimeCategoryDetail>) screen->usageSection()->rebuildNow();
    benchmark::DoNotOptimize(screen->body()->sizeHint());
    state.PauseTiming();
    delete screen;
    settle();
    state.ResumeTiming();
  }
  reportGoal(state);
}

void BM_BuildSleepScreen(benchmark::State& state) {
  buildScreen<pm::SleepCategoryDetail>(state,
                                       [] { return new pm::SleepCategoryDetail(data().container.get()); });
}
BENCHMARK(BM_BuildSleepScreen)->Unit(benchmark::kMicrosecond);

void BM_BuildSportScreen(benchmark::State& state) {
  buildScreen<pm::SportCategoryDetail>(state,
                                       [] { return new pm::SportCategoryDetail(data().container.get()); });
}
BENCHMARK(BM_BuildSportScreen)->Unit(benchmark::kMicrosecond);

void BM_BuildScreenTimeScreen(benchmark::State& state) {
  buildScreen<pm::ScreenTimeCategoryDetail>(
      state, [] { return new pm::ScreenTimeCategoryDetail({}, data().container.get()); });
}
BENCHMARK(BM_BuildScreenTimeScreen)->Unit(benchmark::kMicrosecond);

// One drill step of the usage chart: first argument 0 week to day, 1 day to hour. With the second
// argument 1 the new view's values are held (the section's rebuild alone); with 0 they are computed
// again on the way, as on a first visit of that view.
void BM_UsageDrillStep(benchmark::State& state) {
  warm();
  auto& c = *data().container;
  auto* screen = new pm::ScreenTimeCategoryDetail({}, &c);
  screen->resize(720, 1400);
  screen->rebuildNow();
  const QDate today = pm::appClock().now().date();
  const pm::UsageView base = state.range(0) == 0 ? pm::UsageView{pm::UsageGranularity::week, std::nullopt}
                                                 : pm::UsageView{pm::UsageGranularity::day, std::nullopt};
  const pm::UsageView next =
      state.range(0) == 0 ? pm::UsageView{pm::UsageGranularity::day,
                                          pm::LarchwellDateUtils::startOfWeek(pm::appClock().now()).date()}
                          : pm::UsageView{pm::UsageGranularity::hour, today};
  const bool heldValues = state.range(1) == 1;
  std::vector<pm::Subscription> keep;
  if (heldValues) {
    keep.push_back(c.listen(pm::categorizedUsageForViewProvider(next), [](const auto&) {}));
    keep.push_back(c.listen(pm::usageBreakdownProvider(next), [](const auto&) {}));
  }
  pm::runSync(c.future(pm::categorizedUsageForViewProvider(next)));
  pm::runSync(c.future(pm::usageBreakdownProvider(next)));
  pm::UsageSection* section = screen->usageSection();
  section->selectBase(base);
  for (auto _ : state) {
    if (!heldValues) {
      state.PauseTiming();
      c.invalidate(pm::categorizedUsageForViewProvider(next));
      c.invalidate(pm::usageBreakdownProvider(next));
      state.ResumeTiming();
    }
    section->drillInto(next);
    if (!heldValues) {
      // Until the view's values are there and the section has shown them.
      pm::runSync(c.future(pm::categorizedUsageForViewProvider(next)));
      pm::runSync(c.future(pm::usageBreakdownProvider(next)));
      QApplication::processEvents();
    }
    state.PauseTiming();
    section->back();
    settle();
    state.ResumeTiming();
  }
  reportGoal(state);
  delete screen;
  settle();
}
BENCHMARK(BM_UsageDrillStep)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  pm::applyTheme(app, pm::Brightness::light);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // goal_ratio is each figure (processor time) over the 4.2 ms goal; this machine's speed beside it.
  std::printf("goal 4.2 ms per figure (goal_ratio at most 1); reference workload %.1f ms\n",
              pm::bench::referenceWorkloadMs());
  return 0;
}
