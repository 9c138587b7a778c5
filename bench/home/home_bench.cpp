// The home screen in its two columns at 1280 × 800: a year of sessions on today's strip, the week's
// plan, five groups with four glimpse dots each (from provider overrides) and the study panel.
// "frame_share" is one run's wall time as a share of a 16.7 ms frame. Goals: building the screen and
// laying it out under one frame, painting it whole under half a frame. On a busy machine the wall clock
// mostly measures the other processes, so each figure is also the fastest run in this thread's processor
// time ("fastest_ms"), its ratio to its goal ("to_goal", met at 1 or less) and the time of the fixed
// reference workload ("reference_ms"). With HOME_BENCH_PICTURES set to a folder, the screen is also
// saved there wide and narrow in both themes, to compare what a change does to it.
#include "../support/reference_workload.h"
#include "../support/year_of_sessions.h"
#include "core/services/location_service.h"
#include "core/services/notification_service.h"
#include "core/services/pb_client.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/update_check.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "core/widgets/overflow_progress_bar.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/progress_dot.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"

#include <QApplication>
#include <QImage>

#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;
constexpr double kBuildGoalMs = 16.7;
constexpr double kPaintGoalMs = 16.7 / 2;

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Once per run: the benchmark functions are called several times while their iterations are sized.
double referenceMs() {
  static const double ms = bench::referenceWorkloadMs();
  return ms;
}

void report(benchmark::State& state, double fastestMs, double goalMs) {
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["fastest_ms"] = fastestMs;
  state.counters["to_goal"] = fastestMs / goalMs;
  state.counters["reference_ms"] = referenceMs();
}

GroupGlimpse glimpseOf(const QString& id) {
  GroupGlimpse g;
  g.memberCount = 3 + int(qHash(id) % 20);
  double f = 0.2;
  for (GroupRuleKind kind : allGroupRuleKinds) {
    g.fractions[kind] = f;
    g.levels[kind] = CategoryLevel::fromXp(int(f * 4000));
    f += 0.35;
  }
  return g;
}

struct HomeData {
  HomeData() {
    store::BoxStore& store = year.store;
    store.registerAdapter<SleepRecord>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<CategorySettings>();
    runSync(SleepHistoryRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    store.openUntypedBox(QString::fromLatin1(settings_keys::boxName));
    store::setAppStore(&store);

    const QString topics[] = {QStringLiteral("topic00000000a1"), QStringLiteral("topic00000000b2"),
                              QStringLiteral("topic00000000c3")};
    auto topicBox = store.openedBox<Topic>(QStringLiteral("topics"));
    topicBox->put(topics[0], Topic{topics[0], QStringLiteral("Chemistry"), 0xFF42A5F5, true});
    topicBox->put(topics[1], Topic{topics[1], QStringLiteral("History"), 0xFFEF5350, true});
    topicBox->put(topics[2], Topic{topics[2], QStringLiteral("Maths"), 0xFF66BB6A, true});
    // The coming week planned, morning and afternoon.
    std::vector<std::pair<store::BoxKey, PlannedHours>> plans;
    for (int d = 0; d < 7; ++d) {
      const QString key = year.clock.now().date().addDays(d).toString(Qt::ISODate);
      for (int period = 0; period < 2; ++period) {
        const QString id = QStringLiteral("plan%1%2").arg(d).arg(period);
        plans.emplace_back(id, PlannedHours{id, key, topics[(d + period) % 3], period});
      }
    }
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))->putAll(plans);

    std::vector<Group> groups;
    for (int i = 0; i < 5; ++i) {
      groups.push_back(Group{QStringLiteral("grp00000000000%1").arg(i),
                             QStringLiteral("Study group %1").arg(i + 1), QString(),
                             QStringLiteral("ABC23%1").arg(i)});
    }
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(year.repo)),
        sleepHistoryRepositoryProvider.overrideWithValue(std::make_shared<SleepHistoryRepository>(store)),
        topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store)),
        planningRepositoryProvider.overrideWithValue(std::make_shared<PlanningRepository>(nullptr, store)),
        examRepositoryProvider.overrideWithValue(std::make_shared<ExamRepository>(nullptr, store)),
        categorySettingsRepositoryProvider.overrideWithValue(
            std::make_shared<CategorySettingsRepository>(nullptr, store)),
        // Signed out on a backend that is not there: nothing leaves the process.
        pbClientProvider.overrideWithValue(
            std::make_shared<PocketBase>(QStringLiteral("http://127.0.0.1:9"))),
        authStateProvider.overrideWithValue(std::optional<AppUser>(
            AppUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), QStringLiteral("Ann"), {}})),
        updateCheckProvider.overrideWithValue(std::nullopt),
        myGroupsProvider.overrideWithValue(groups),
        groupGlimpseProvider.overrideWith(
            [](Ref&, const QString& id) -> Task<GroupGlimpse> { co_return glimpseOf(id); }),
    });
    setRootContainer(container.get());
    // The figures the screen shows are computed once, as they are when the screen opens.
    keep.push_back(container->listen(todayTimelineProvider, [](const auto&) {}));
    keep.push_back(container->listen(weekTimelineProvider, [](const auto&) {}));
    runSync(container->future(todayTimelineProvider));
    window.resize(1280, 800);
    window.show();
  }
  ~HomeData() {
    keep.clear();
    setRootContainer(nullptr);
    container.reset();
    store::setAppStore(nullptr);
  }

  bench::YearOfSessions year;
  std::unique_ptr<ProviderContainer> container;
  std::vector<Subscription> keep;
  QWidget window;
};

// Made on first use, gone before the application object.
HomeData* shared = nullptr;
HomeData& data() {
  if (!shared) shared = new HomeData;
  return *shared;
}

// A new screen in the window up to its first frame: built, its providers read, laid out at 1280 × 800
// and the calls it queued run. Out of line, so that a profiler can be told to count this alone.
[[gnu::noinline]] HomeScreen* buildScreen(HomeData& d) {
  auto* screen = new HomeScreen(nullptr, d.container.get(), &d.window);
  screen->resize(1280, 800);
  screen->show();
  QApplication::processEvents();
  return screen;
}

[[gnu::noinline]] void paintScreen(HomeScreen* screen, QImage& image) {
  image.fill(Qt::transparent);
  screen->render(&image);
}

void BM_BuildTwoColumns(benchmark::State& state) {
  auto& d = data();
  double fastest = 1e9;
  for (auto _ : state) {
    const double start = threadCpuMs();
    auto* screen = buildScreen(d);
    benchmark::DoNotOptimize(screen->currentLayout());
    fastest = std::min(fastest, threadCpuMs() - start);
    state.PauseTiming();
    delete screen;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    state.ResumeTiming();
  }
  report(state, fastest, kBuildGoalMs);
}
BENCHMARK(BM_BuildTwoColumns)->Unit(benchmark::kMillisecond);

// The whole screen painted offscreen, groups and dots included.
void BM_PaintWhole(benchmark::State& state) {
  auto& d = data();
  auto* screen = new HomeScreen(nullptr, d.container.get(), &d.window);
  screen->resize(1280, 800);
  screen->show();
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    d.year.clock.advance(Millis(700));  // the dots' growth ends
  }
  if (screen->currentLayout() != HomeScreen::Layout::twoColumns) state.SkipWithError("not two columns");
  QImage image(screen->size(), QImage::Format_ARGB32_Premultiplied);
  double fastest = 1e9;
  for (auto _ : state) {
    const double start = threadCpuMs();
    paintScreen(screen, image);
    benchmark::DoNotOptimize(image.bits());
    fastest = std::min(fastest, threadCpuMs() - start);
  }
  report(state, fastest, kPaintGoalMs);
  delete screen;
}
BENCHMARK(BM_PaintWhole)->Unit(benchmark::kMillisecond);

// The screen as the benchmarks show it, wide and narrow in both themes.
void savePictures(const QString& folder) {
  auto& d = data();
  QDir().mkpath(folder);
  for (const auto& [theme, name] :
       {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    applyTheme(*qApp, theme);
    for (const int width : {1280, 720}) {
      d.window.resize(width, 800);
      auto* screen = new HomeScreen(nullptr, d.container.get(), &d.window);
      screen->resize(width, 800);
      screen->show();
      for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        d.year.clock.advance(Millis(700));
      }
      // The dots' growth and the bar's glow run on the wall clock: stopped at a fixed point.
      for (ProgressDot* dot : screen->findChildren<ProgressDot*>()) dot->finishAnimation();
      for (OverflowProgressBar* bar : screen->findChildren<OverflowProgressBar*>()) {
        bar->completeEntry();
        bar->setPhase(0);
      }
      QApplication::processEvents();
      screen->grab().save(
          QStringLiteral("%1/home_%2_%3.png").arg(folder).arg(width).arg(QLatin1String(name)));
      delete screen;
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  applyTheme(*qApp, Brightness::light);
  d.window.resize(1280, 800);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Brussels");
  QApplication app(argc, argv);
  applyTheme(app, Brightness::light);
  if (const QString folder = qEnvironmentVariable("HOME_BENCH_PICTURES"); !folder.isEmpty()) {
    savePictures(folder);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete shared;
  return 0;
}
