// The rules list's model as the list rebuilds it: the rules and detected applications read from the store,
// each rule's matches and what earlier enabled rules claimed, for 100 rules (10 regular expressions) over
// 3,000 detected applications. "frame_share" is one rebuild's time as a share of a 16.7 ms frame.
//
// Figures: a rebuild after toggling one rule (goal: under 0.5; a rule whose pattern is unchanged is not
// matched again), and the same rebuild matching every rule afresh, as without the cache.
#include "core/async/task.h"
#include "core/store/box_store.h"
#include "features/screen_time/application/app_rules_logic.h"
#include "features/screen_time/data/app_category_repository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrameSeconds = 0.0167;
constexpr int kApps = 3000;
constexpr int kRules = 100;

struct RulesStore {
  RulesStore() {
    store.init(dir.path());
    store.registerAdapter<pm::AppCategory>();
    store.registerAdapter<pm::AppSubcategory>();
    store.registerAdapter<pm::RuleMatchType>();
    store.registerAdapter<pm::AppCategoryRule>();
    store.registerAdapter<pm::DetectedApp>();
    store.openBox<pm::AppCategory>("app_categories");
    store.openBox<pm::AppCategoryRule>("app_category_rules");
    store.openBox<pm::DetectedApp>("detected_apps");
    store.openBox<pm::AppSubcategory>("app_subcategories");
    repo = std::make_shared<pm::AppCategoryRepository>(nullptr, store);
    const auto cat = [](int i) { return QStringLiteral("cat%1").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < 12; ++i) {
      pm::runSync(
          repo->saveCategory({cat(i), QStringLiteral("Category %1").arg(i), 0xFF000000 + i * 0x101010, i}));
      if (i < 6)
        pm::runSync(repo->saveSubcategory(
            {QStringLiteral("sub%1").arg(i), cat(i), QStringLiteral("Sub %1").arg(i), 0xFF800000 + i}));
    }
    // Applications from a few makers, with names that the contains rules meet now and then.
    QList<std::pair<QString, QString>> apps;
    for (int i = 0; i < kApps; ++i)
      apps.append({QStringLiteral("Application %1 %2").arg(i).arg(i % 7 == 0 ? "Office" : "Tool"),
                   QStringLiteral("com.maker%1.app%2").arg(i % 40).arg(i)});
    pm::runSync(repo->recordApps(apps));
    // 60 exact (two ids each), 30 contains and 10 regular expressions.
    for (int i = 0; i < kRules; ++i) {
      pm::AppCategoryRule r;
      r.id = QStringLiteral("rule%1").arg(i, 3, 10, QLatin1Char('0'));
      r.categoryId = cat(i % 12);
      r.sortOrder = i;
      if (i % 12 < 6 && i % 2 == 0) r.subcategory = QStringLiteral("sub%1").arg(i % 12);
      if (i < 60) {
        r.storedMatchType = pm::RuleMatchType::exact;
        r.pattern = QStringLiteral("com.maker%1.app%2,com.maker%3.app%4")
                        .arg((3 * i) % 40)
                        .arg(3 * i)
                        .arg((3 * i + 1) % 40)
                        .arg(3 * i + 1);
      } else if (i < 90) {
        r.storedMatchType = pm::RuleMatchType::contains;
        r.pattern = i % 3 == 0 ? QStringLiteral("office") : QStringLiteral("maker%1.").arg(i - 60);
      } else {
        r.storedMatchType = pm::RuleMatchType::regex;
        r.pattern = QStringLiteral("^com\\.maker%1\\.app\\d*5$").arg(i - 90);
      }
      pm::runSync(repo->saveRule(r));
    }
  }

  QList<pm::RuleRowModel> rebuild(pm::RuleMatchCache& cache) const {
    const pm::RuleListLookups lookups{[this](const QString& id) { return repo->getCategoryById(id); },
                                      [this](const QString& id) { return repo->getSubcategoryById(id); }};
    return pm::buildRuleRows(repo->_sortedRules(), repo->getAllDetectedApps(), lookups, cache);
  }

  void toggle(int index) {
    pm::AppCategoryRule r = repo->_sortedRules()[index];
    r.enabled = !r.enabled;
    pm::runSync(repo->saveRule(r));
  }

  QTemporaryDir dir;
  pm::store::BoxStore store;
  std::shared_ptr<pm::AppCategoryRepository> repo;
};

RulesStore& rulesStore() {
  static RulesStore s;
  return s;
}

void BM_RebuildAfterToggle(benchmark::State& state) {
  RulesStore& s = rulesStore();
  pm::RuleMatchCache cache;
  s.rebuild(cache);
  const int before = cache.computed();
  qsizetype rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.toggle(65);
    state.ResumeTiming();
    rows += s.rebuild(cache).size();
  }
  if (cache.computed() != before) state.SkipWithError("a toggle matched rules again");
  benchmark::DoNotOptimize(rows);
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RebuildAfterToggle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildMatchingEveryRule(benchmark::State& state) {
  RulesStore& s = rulesStore();
  qsizetype rows = 0;
  for (auto _ : state) {
    pm::RuleMatchCache cache;
    rows += s.rebuild(cache).size();
  }
  benchmark::DoNotOptimize(rows);
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RebuildMatchingEveryRule)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
