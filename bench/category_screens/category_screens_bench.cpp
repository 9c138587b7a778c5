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
#include "../support/year_of_sessions.h"
#include "core/async/task.h"
#include "core/services/backend_writes.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/application/usage_breakdown_providers.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/timer/application/timer_notifier.h"
#include "platform/method_channel.h"
#include "platform/usage_tracker_channel.h"
#include "usage_tracker_handler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "core/theme/app_theme.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/screen_time/presentation/screen_time_category_detail.h"
#include "features/screen_time/presentation/sleep_category_detail.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/presentation/sport_category_detail.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

using pm::LarchwellDateUtils;

constexpr int kKeys = 150;
constexpr int kSegmentsPerDay = 1500;
constexpr int kCutoff = 3;
constexpr int kYearDays = 365;

// Window classes, and the last twenty as browser keys with a web host.
QString keyName(int i) {
  if (i < 130) return QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0'));
  return QStringLiteral("firefox#site%1.example").arg(i - 130, 2, 10, QLatin1Char('0'));
}

double epochSecs(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }

void writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    qFatal("cannot write %s", qPrintable(path));
}

QByteArray number(double v) { return QByteArray::number(v, 'f', 3); }

struct Segment {
  int key;
  double start;
  double end;
};

// A day of use as the tracker records it: from about 07:00 (01:00 on every fourth day, so the cut-off
// matters) segments of 5 to 45 s, back to back with now and then a pause; the keys are skewed, as a
// few applications take most of the time. Nothing after `until`.
std::vector<Segment> dayOfSegments(const QDate& day, double until, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double dayStart = epochSecs(LarchwellDateUtils::atHour(day, 0));
  const double dayEnd = epochSecs(LarchwellDateUtils::atHour(day.addDays(1), 0));
  double t = dayStart + (day.dayOfYear() % 4 == 0 ? 3600 : 7 * 3600) + rng() % 1800;
  std::vector<Segment> out;
  out.reserve(kSegmentsPerDay);
  for (int i = 0; i < kSegmentsPerDay; ++i) {
    const int key = std::min(kKeys - 1, int(kKeys * std::pow(unit(rng), 2.5)));
    const double length = 5 + rng() % 40 + unit(rng);
    if (t + length > std::min(until, dayEnd - 1)) break;
    out.push_back(Segment{key, t, t + length});
    t += length + (rng() % 25 == 0 ? 60 + rng() % 600 : 0);
  }
  return out;
}

// The three daily files of one day, compact as the tracker writes them.
void writeDay(const QString& dir, const QString& dayKey, const std::vector<Segment>& segments) {
  std::map<QString, double> usage;
  QByteArray rows = "[";
  QByteArray activity = "[";
  double spanStart = -1, spanEnd = -1;
  const auto closeSpan = [&] {
    if (spanStart < 0) return;
    if (activity.size() > 1) activity += ',';
    activity += '[' + number(spanStart) + ',' + number(spanEnd) + ']';
  };
  for (const Segment& s : segments) {
    const QString key = keyName(s.key);
    usage[key] += s.end - s.start;
    if (rows.size() > 1) rows += ',';
    rows += "[\"" + key.toUtf8() + "\"," + number(s.start) + ',' + number(s.end) + ']';
    if (spanStart >= 0 && s.start - spanEnd <= 600) {
      spanEnd = s.end;
    } else {
      closeSpan();
      spanStart = s.start;
      spanEnd = s.end;
    }
  }
  closeSpan();
  rows += ']';
  activity += ']';
  QByteArray object = "{";
  for (const auto& [key, seconds] : usage) {
    if (object.size() > 1) object += ',';
    object += '"' + key.toUtf8() + "\":" + number(seconds);
  }
  object += '}';
  writeFile(dir + QStringLiteral("/usage_") + dayKey + QStringLiteral(".json"), object);
  writeFile(dir + QStringLiteral("/activity_") + dayKey + QStringLiteral(".json"), activity);
  writeFile(dir + QStringLiteral("/segments_") + dayKey + QStringLiteral(".json"), rows);
}

// The timer at rest.
class IdleTimer : public pm::TimerNotifier {
 public:
  pm::TimerState build(pm::Ref&) override { return pm::TimerState::idle(); }
};

// One device's screen-time boxes and repositories on a store.
struct UsageDevice {
  UsageDevice(pm::store::BoxStore& s, std::shared_ptr<pm::PocketBase> pb) : store(s) {
    store.registerAdapter<pm::AppUsageRecord>();
    store.registerAdapter<pm::CategorySettings>();
    pm::runSync(pm::CategorySettingsRepository::init(store));
    pm::runSync(pm::UsageRepository::init(store));
    settings = std::make_shared<pm::CategorySettingsRepository>(nullptr, store);
    pm::runSync(settings->update([](pm::CategorySettings& c) {
      c.dayCutoffHour = kCutoff;
      c.screenTimeEnabled = true;
      c.screenTimeCountedKeys = {QStringLiteral("cat:cat01"), QStringLiteral("cat:cat02"),
                                 QStringLiteral("cat:__uncat__")};
      c.focusCountedKeys = {QStringLiteral("cat:cat00"), QStringLiteral("cat:cat03"),
                            QStringLiteral("sub:sub05")};
    }));
    usage = std::make_shared<pm::UsageRepository>(std::move(pb), settings, nullptr, store);
  }
  pm::store::BoxStore& store;
  std::shared_ptr<pm::CategorySettingsRepository> settings;
  std::shared_ptr<pm::UsageRepository> usage;
};

// Twelve categories (the first six with a subcategory) and 100 rules in this order: 60 exact (50 of them
// lists of two keys, 10 of names never seen), 15 prefix, 15 contains (few match) and 10 regular
// expressions. Keys that no earlier rule takes go through most of the list.
void addRules(pm::AppCategoryRepository& repository) {
  const auto cat = [](int i) { return QStringLiteral("cat%1").arg(i, 2, 10, QLatin1Char('0')); };
  for (int i = 0; i < 12; ++i) {
    pm::runSync(repository.saveCategory(
        {cat(i), QStringLiteral("Category %1").arg(i), 0xFF000000 + i * 0x101010, i}));
    if (i < 6)
      pm::runSync(repository.saveSubcategory({QStringLiteral("sub%1").arg(i, 2, 10, QLatin1Char('0')), cat(i),
                                              QStringLiteral("Sub %1").arg(i), 0xFF800000 + i}));
  }
  for (int i = 0; i < 100; ++i) {
    pm::AppCategoryRule r;
    r.id = QStringLiteral("rule%1").arg(i, 3, 10, QLatin1Char('0'));
    r.categoryId = cat(i % 12);
    r.sortOrder = i;
    if (i % 12 < 6 && i % 2 == 0)
      r.subcategory = QStringLiteral("sub%1").arg(i % 12, 2, 10, QLatin1Char('0'));
    if (i < 50) {
      r.storedMatchType = pm::RuleMatchType::exact;
      r.pattern = keyName(2 * i) + QLatin1Char(',') + keyName(2 * i + 1);
    } else if (i < 60) {
      r.storedMatchType = pm::RuleMatchType::exact;
      r.pattern = QStringLiteral("Code%1,VSCodium%1,Sublime_text%1").arg(i);
    } else if (i < 75) {
      r.storedMatchType = pm::RuleMatchType::prefix;
      r.pattern =
          i < 62 ? QStringLiteral("firefox#site%1").arg(i - 60) : QStringLiteral("org.gnome.tool%1").arg(i);
    } else if (i < 90) {
      r.storedMatchType = pm::RuleMatchType::contains;
      r.pattern = i < 77 ? QStringLiteral("site1%1").arg(i - 75) : QStringLiteral("office%1").arg(i);
    } else {
      r.storedMatchType = pm::RuleMatchType::regex;
      r.pattern = QStringLiteral("^app1[0-2]%1$").arg(i - 90);
    }
    pm::runSync(repository.saveRule(r));
  }
}

struct UsageYear {
  UsageYear() {
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString dir = pm::host::UsageTrackerHandler::dataDir();
    QDir().mkpath(dir);
    std::mt19937 rng(19);
    const QDateTime now = year.clock.now();
    const QDate today = now.date();
    for (int i = kYearDays; i >= 0; --i) {
      const QDate day = today.addDays(-i);
      writeDay(dir, LarchwellDateUtils::dateKey(day), dayOfSegments(day, epochSecs(now), rng));
    }
    // Desktop entries name the first forty keys; the others have none, as most window classes here.
    const QString apps = home.path() + QStringLiteral("/apps/applications");
    QDir().mkpath(apps);
    for (int i = 0; i < 40; ++i)
      writeFile(apps + QLatin1Char('/') + keyName(i) + QStringLiteral(".desktop"),
                "[Desktop Entry]\nType=Application\nName=Application " + QByteArray::number(i) +
                    "\nStartupWMClass=" + keyName(i).toUtf8() + "\n");
    handler = std::make_unique<pm::host::UsageTrackerHandler>(year.clock);
    handler->setApplicationDataDirs({home.path() + QStringLiteral("/apps")});
    pm::MethodChannel::setHandler(pm::kUsageTrackerChannel,
                                  [h = handler.get()](const QString& method, const QVariant& arguments) {
                                    return h->handle(method, arguments);
                                  });

    pb = std::make_shared<pm::PocketBase>(QStringLiteral("http://127.0.0.1:9"));
    pb->authStore().save(QStringLiteral("bench-token"), pm::Json{{"id", "benchuser000001"}});
    for (int i = 0; i < pm::pbSyncGate().maximum(); ++i) pm::runSync(pm::pbSyncGate().acquire());

    // The device with a year of records, every past day final.
    pm::store::BoxStore& store = year.store;
    store.registerAdapter<pm::AppCategory>();
    store.registerAdapter<pm::AppSubcategory>();
    store.registerAdapter<pm::RuleMatchType>();
    store.registerAdapter<pm::AppCategoryRule>();
    store.registerAdapter<pm::DetectedApp>();
    device = std::make_unique<UsageDevice>(store, pb);
    store.openBox<pm::AppCategory>("app_categories");
    store.openBox<pm::AppCategoryRule>("app_category_rules");
    store.openBox<pm::DetectedApp>("detected_apps");
    store.openBox<pm::AppSubcategory>("app_subcategories");
    categories = std::make_shared<pm::AppCategoryRepository>(nullptr, store);
    addRules(*categories);
    pm::runSync(device->usage->backfillHistory(kYearDays + 1));

    // A device that has not backfilled yet, and one holding only the seven days the merge reads.
    fresh.init(freshDir.path());
    freshDevice = std::make_unique<UsageDevice>(fresh, pb);
    alone.init(aloneDir.path());
    aloneDevice = std::make_unique<UsageDevice>(alone, nullptr);
    for (int i = 7; i >= 1; --i)
      sevenDays.append(
          LarchwellDateUtils::dateKey(LarchwellDateUtils::logicalDay(now, kCutoff).date().addDays(-i)));
    std::vector<std::pair<pm::store::BoxKey, pm::AppUsageRecord>> kept;
    store.openedBox<pm::AppUsageRecord>(QStringLiteral("app_usage"))
        ->forEach([&](const pm::store::BoxKey& key, const pm::AppUsageRecord& r) {
          if (!sevenDays.contains(r.date)) return;
          kept.emplace_back(key, r);
          if (std::none_of(oneRecordADay.begin(), oneRecordADay.end(),
                           [&r](const auto& e) { return e.second.date == r.date; }))
            oneRecordADay.emplace_back(key, r);
        });
    alone.openedBox<pm::AppUsageRecord>(QStringLiteral("app_usage"))->putAll(kept);

    // A year of nights, and the boxes the week timeline reads.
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
    container = std::make_unique<pm::ProviderContainer>(std::vector<pm::Override>{
        pm::sleepHistoryRepositoryProvider.overrideWithValue(
            std::make_shared<pm::SleepHistoryRepository>(store)),
        pm::topicRepositoryProvider.overrideWithValue(std::make_shared<pm::TopicRepository>(nullptr, store)),
        pm::planningRepositoryProvider.overrideWithValue(
            std::make_shared<pm::PlanningRepository>(nullptr, store)),
        pm::examRepositoryProvider.overrideWithValue(std::make_shared<pm::ExamRepository>(nullptr, store)),
        pm::authStateProvider.overrideWithValue(std::optional<pm::AppUser>()),
        pm::appCategoryRepositoryProvider.overrideWithValue(categories),
        pm::categorySettingsRepositoryProvider.overrideWithValue(device->settings),
        pm::usageRepositoryProvider.overrideWithValue(device->usage),
        pm::sessionRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<pm::SessionRepository>(year.repo)),
        pm::macUsageTodayProvider.overrideWithValue({}),
        pm::timerProvider.overrideWith([] { return std::make_shared<IdleTimer>(); }),
    });
  }

  QTemporaryDir home;
  pm::bench::YearOfSessions year;
  std::unique_ptr<pm::host::UsageTrackerHandler> handler;
  std::shared_ptr<pm::PocketBase> pb;
  std::unique_ptr<UsageDevice> device;
  std::shared_ptr<pm::AppCategoryRepository> categories;
  QTemporaryDir freshDir;
  pm::store::BoxStore fresh;
  std::unique_ptr<UsageDevice> freshDevice;
  QTemporaryDir aloneDir;
  pm::store::BoxStore alone;
  std::unique_ptr<UsageDevice> aloneDevice;
  QStringList sevenDays;
  // A record of each of those days, written again to make its day changed since the last merge.
  std::vector<std::pair<pm::store::BoxKey, pm::AppUsageRecord>> oneRecordADay;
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
