// The timelines over a year of data: 20,000 sessions of every kind (soft ones as the usage feed writes
// them), 365 nights, two plans a day, 200 exams, blocus with work windows. "frame_share" is one run's
// time as a share of a 16.7 ms frame. Goals: the two providers together under 0.5 (they run on the event
// loop after every saved session), one zoom step of the week view (update and repaint) under 0.25.
// Beside them, in the same run: the providers against a raw pass over the same sessions (their spans
// read as the study figures read them; goal at most 3), a zoom step against a repaint of the same view
// with no bars, and the time of the fixed reference workload.
#include "../support/reference_workload.h"
#include "../support/year_of_sessions.h"
#include "core/theme/app_theme.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/week_timeline.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/stats/domain/study_figures.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;

void reportShare(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Once per run: the benchmark functions are called several times while their iterations are sized.
double referenceMs() {
  static const double ms = bench::referenceWorkloadMs();
  return ms;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The fastest of `runs` calls in this thread's processor time, in milliseconds: on a busy machine the
// wall clock mostly measures the other processes.
template <typename F>
double fastestMs(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = threadCpuMs();
    f();
    best = std::min(best, threadCpuMs() - start);
  }
  return best;
}

struct YearOfTimeline {
  YearOfTimeline() {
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

    // Exam sessions among the others; the soft ones stay as the usage feed writes them.
    auto sessions = store.openedBox<Session>(QStringLiteral("sessions"));
    std::vector<std::pair<store::BoxKey, Session>> exams;
    int n = 0;
    sessions->forEach([&](const store::BoxKey& key, const Session& s) {
      if (++n % 97 == 0 && s.category == QLatin1String("study") && s.source == QLatin1String("hard")) {
        Session e = s;
        e.mode = QStringLiteral("exam");
        exams.emplace_back(key, e);
      }
    });
    sessions->putAll(exams);

    const QString topics[] = {QStringLiteral("topic00000000a1"), QStringLiteral("topic00000000b2"),
                              QStringLiteral("topic00000000c3")};
    auto topicBox = store.openedBox<Topic>(QStringLiteral("topics"));
    for (int i = 0; i < 3; ++i) topicBox->put(topics[i], Topic{topics[i], QStringLiteral("Topic %1").arg(i), 0xFF2196F3, i != 2});

    const QDate today = year.clock.now().date();
    std::vector<std::pair<store::BoxKey, SleepRecord>> nights;
    std::vector<std::pair<store::BoxKey, PlannedHours>> plans;
    std::vector<std::pair<store::BoxKey, ExamBlock>> planned;
    for (int d = -365; d <= 30; ++d) {
      const QDate day = today.addDays(d);
      const QString key = day.toString(Qt::ISODate);
      if (d <= 0 && d > -365)
        nights.emplace_back(key, SleepRecord{.id = key, .date = key, .bedtime = QDateTime(day.addDays(-1), QTime(23, 0)),
                                             .wakeTime = QDateTime(day, QTime(7, 0)),
                                             .source = d % 3 ? QStringLiteral("manual") : QStringLiteral("auto:screen"),
                                             .syncedToServer = true, .lat = {}, .lon = {}, .locationId = {}});
      for (int period = 0; period < 2; ++period) {
        const QString id = key + QString::number(period);
        plans.emplace_back(id, PlannedHours{id, key, topics[(d + period + 400) % 3], period});
      }
      if ((d + 400) % 2 == 0 && planned.size() < 200)
        planned.emplace_back(key, ExamBlock{key, key, topics[(d + 400) % 3], 14 * 60, 16 * 60});
    }
    store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->putAll(nights);
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))->putAll(plans);
    store.openedBox<ExamBlock>(QStringLiteral("exam_blocks"))->putAll(planned);

    auto settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    runSync(settings->update([](CategorySettings& s) {
      s.focusModeName = QStringLiteral("blocus");
      s.workWindows = {QStringLiteral("480-720"), QStringLiteral("810-1080"), QStringLiteral("1140-1260")};
      s.screenTimeWindows = {QStringLiteral("1260-1320")};
    }));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(year.repo)),
        sleepHistoryRepositoryProvider.overrideWithValue(std::make_shared<SleepHistoryRepository>(store)),
        topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store)),
        planningRepositoryProvider.overrideWithValue(std::make_shared<PlanningRepository>(nullptr, store)),
        examRepositoryProvider.overrideWithValue(std::make_shared<ExamRepository>(nullptr, store)),
        categorySettingsRepositoryProvider.overrideWithValue(settings)});
  }
  ~YearOfTimeline() { container.reset(); }

  bench::YearOfSessions year;
  std::unique_ptr<ProviderContainer> container;
};

YearOfTimeline& data() {
  static YearOfTimeline d;
  return d;
}

template <typename P>
void recompute(ProviderContainer& c, const P& provider) {
  c.invalidate(provider);
  benchmark::DoNotOptimize(runSync(c.future(provider)));
}

void BM_StripEntries(benchmark::State& state) {
  auto& c = *data().container;
  auto keep = c.listen(todayTimelineProvider, [](const auto&) {});
  for (auto _ : state) recompute(c, todayTimelineProvider);
  reportShare(state);
}
BENCHMARK(BM_StripEntries)->Unit(benchmark::kMillisecond);

void BM_WeekColumns(benchmark::State& state) {
  auto& c = *data().container;
  auto keep = c.listen(weekTimelineProvider, [](const auto&) {});
  for (auto _ : state) recompute(c, weekTimelineProvider);
  reportShare(state);
}
BENCHMARK(BM_WeekColumns)->Unit(benchmark::kMillisecond);

// The yardstick of the providers: every session of the year read from the box and turned into spans,
// as the study figures do (BM_ReadStudySpans).
void rawPass(const YearOfTimeline& d) { benchmark::DoNotOptimize(StudySpans(d.year.repo->getAll())); }

void BM_RawPass(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) rawPass(d);
}
BENCHMARK(BM_RawPass)->Unit(benchmark::kMillisecond);

// The same two computations handed every session of the year, as the providers read them before they
// asked the repository for the days they show: what that filter saves.
void BM_BothFromEverySession(benchmark::State& state) {
  auto& d = data();
  auto& c = *d.container;
  const QDateTime now = d.year.clock.now();
  const CategorySettings settings = c.read(homeProvider);
  auto plans = c.read(planningRepositoryProvider);
  auto exams = c.read(examRepositoryProvider);
  const auto records = [&] {
    TimelineRecords r;
    r.sessions = d.year.repo->getAll();
    r.nights = c.read(sleepHistoryRepositoryProvider)->getAllInStoreOrder();
    r.topics = topicsById(c.read(topicRepositoryProvider)->getAll());
    r.settings = settings;
    r.dayPlan = [plans, exams](const QString& key) {
      return DayPlan{exams->getForDate(key), plans->getForDate(key)};
    };
    return r;
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(todayTimelineEntries(now, records()));
    benchmark::DoNotOptimize(weekTimelineColumns(now, records()));
  }
  reportShare(state);
}
BENCHMARK(BM_BothFromEverySession)->Unit(benchmark::kMillisecond);

// What a saved session costs: both timeline providers recomputed.
void BM_BothProviders(benchmark::State& state) {
  auto& d = data();
  auto& c = *d.container;
  auto keepToday = c.listen(todayTimelineProvider, [](const auto&) {});
  auto keepWeek = c.listen(weekTimelineProvider, [](const auto&) {});
  const auto both = [&] {
    recompute(c, todayTimelineProvider);
    recompute(c, weekTimelineProvider);
  };
  for (auto _ : state) both();
  reportShare(state);
  const double providers = fastestMs(20, both);
  const double raw = fastestMs(20, [&] { rawPass(d); });
  state.counters["fastest_ms"] = providers;
  state.counters["raw_pass_ms"] = raw;
  state.counters["to_raw_pass"] = providers / raw;  // goal: at most 3
  state.counters["reference_ms"] = referenceMs();
}
BENCHMARK(BM_BothProviders)->Unit(benchmark::kMillisecond);

// One Ctrl+wheel step of the sheet's week view, in and out in turn: the numbers, the bars' places and a
// repaint of the whole view.
std::unique_ptr<WeekTimeline> weekView(YearOfTimeline& d, const EntryColumns& columns) {
  const QDateTime now = d.year.clock.now();
  auto view = std::make_unique<WeekTimeline>(
      WeekTimelineParams{.days = weekTimelineDays(now),
                         .columns = std::make_shared<const EntryColumns>(columns),
                         .firstHour = 0,
                         .lastHour = 24,
                         .shiftHour = 0,
                         .dimNonSleep = false,
                         .initialHour = 7,
                         .focusDate = now.date().addDays(1)},
      d.container.get());
  view->resize(448, 300);
  view->show();
  QApplication::processEvents();
  return view;
}

void paintInto(QWidget& view, QImage& image) {
  image.fill(Qt::transparent);
  view.render(&image);
  benchmark::DoNotOptimize(image.bits());
}

void BM_WeekZoomStep(benchmark::State& state) {
  auto& d = data();
  const EntryColumns columns = runSync(d.container->future(weekTimelineProvider));
  auto view = weekView(d, columns);
  QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
  bool in = true;
  const auto step = [&] {
    view->zoomAt(QPointF(200, 150), in ? 1.2 : 1 / 1.2, 1);
    in = !in;
    paintInto(*view, image);
  };
  for (auto _ : state) step();
  reportShare(state);
  // The same widget with no bars, repainted whole: what any step costs at the least.
  auto empty = weekView(d, EntryColumns(columns.size()));
  const double stepMs = fastestMs(20, step);
  const double emptyMs = fastestMs(20, [&] { paintInto(*empty, image); });
  state.counters["fastest_ms"] = stepMs;
  state.counters["empty_repaint_ms"] = emptyMs;
  state.counters["to_empty_repaint"] = stepMs / emptyMs;
  state.counters["reference_ms"] = referenceMs();
}
BENCHMARK(BM_WeekZoomStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Brussels");
  QApplication app(argc, argv);
  applyTheme(app, Brightness::light);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
