// App categories, rules, the matcher and resolver, and the span arithmetic; backend writes against
// the development server.
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/store/box_store.h"
#include "core/utils/log.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/domain/focus_interval.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pm::test {
namespace {

AppCategoryRule ruleOf(const QString& id, RuleMatchType type, const QString& pattern,
                       const QString& category = "c", qint64 order = 0) {
  AppCategoryRule r;
  r.id = id;
  r.categoryId = category;
  r.pattern = pattern;
  r.storedMatchType = type;
  r.sortOrder = order;
  return r;
}

TEST(RuleMatcherTest, Table) {
  using M = RuleMatchType;
  struct Case {
    M type;
    QString pattern;
    QString key;
    QString name;
    bool matches;
  };
  const QString longPattern = QString(257, QLatin1Char('a'));
  const std::vector<Case> cases{
      // Exact pieces are trimmed, empty ones dropped, and compared case-sensitively with the key only.
      {M::exact, " com.a.One , ,com.b.Two,", "com.a.One", "", true},
      {M::exact, " com.a.One , ,com.b.Two,", "com.b.Two", "", true},
      {M::exact, " com.a.One , ,com.b.Two,", "com.a.one", "", false},
      {M::exact, " com.a.One , ,com.b.Two,", "", "", false},
      {M::exact, "com.a.One", "x", "com.a.One", false},
      {M::exact, "com.google.Chrome", "com.google.Chrome#github.com", "", false},
      // Prefix and contains: anywhere in the key, then the name, any case; empty matches everything.
      {M::prefix, "BRAINS", "com.jetbrains.pycharm", "", true},
      {M::contains, "", "anything", "", true},
      {M::contains, "word", "com.x", "Microsoft Word", true},
      {M::contains, "github", "com.google.Chrome#github.com", "", true},
      {M::contains, "zzz", "com.x", "Name", false},
      // Regex: unanchored, case-insensitive, key then name.
      {M::regex, "^com\\.apple", "COM.APPLE.SAFARI", "", true},
      {M::regex, "git(hub|lab)", "com.google.Chrome#gitlab.com", "", true},
      {M::regex, "music", "com.x", "Apple Music", true},
      {M::regex, "^music", "com.x", "Music", true},
      {M::regex, "^x$", "com.x", "Music", false},
      // Invalid, over-long and catastrophic expressions never match.
      {M::regex, "(unclosed", "(unclosed", "", false},
      {M::regex, longPattern, longPattern, "", false},
      {M::regex, "(a+)+$", QString(4000, QLatin1Char('a')) + QLatin1Char('!'), "", false},
  };
  for (const Case& c : cases) {
    const AppMatcher m = buildRuleMatcher(ruleOf("r1", c.type, c.pattern));
    EXPECT_EQ(m(c.key, c.name), c.matches)
        << int(c.type) << " " << c.pattern.left(40).toStdString() << " on " << c.key.left(40).toStdString();
  }
}

TEST(RuleMatcherTest, InvalidRegexIsLoggedWithTheRule) {
  LogCapture logs;
  buildRuleMatcher(ruleOf("rule7", RuleMatchType::regex, "(unclosed"));
  EXPECT_TRUE(logs.contains(QStringLiteral("[appcat] invalid regex in rule \"rule7\" ((unclosed): ")));
}

TEST(RuleMatcherTest, CatastrophicRegexEndsQuickly) {
  const AppMatcher m = buildRuleMatcher(ruleOf("r", RuleMatchType::regex, "(a+)+$"));
  const QString key = QString(30, QLatin1Char('a')) + QLatin1Char('!');
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(m(key, key));
  // Not a speed goal: without a match limit this takes minutes.
  EXPECT_LT(timer.elapsed(), 20'000);
}

TEST(FocusIntervalTest, Arithmetic) {
  using L = QList<FocusInterval>;
  EXPECT_EQ(mergeIntervals({{10, 20}, {20, 30}, {5, 5}, {40, 39}}), (L{{10, 30}}));
  // Focus 09:00-10:00 and 09:30-11:00, study 09:45-10:15: 09:00-09:45 and 10:15-11:00, 5,400 s.
  const double h = 3600;
  const L soft = subtractIntervals({{9 * h, 10 * h}, {9.5 * h, 11 * h}}, {{9.75 * h, 10.25 * h}});
  EXPECT_EQ(soft, (L{{9 * h, 9.75 * h}, {10.25 * h, 11 * h}}));
  EXPECT_EQ(totalSeconds(soft), 5400);
  EXPECT_EQ(subtractIntervals({{0, 10}}, {{0, 10}}), L{});
  EXPECT_EQ(subtractIntervals({{0, 10}, {20, 30}}, {{5, 25}}), (L{{0, 5}, {25, 30}}));
  EXPECT_EQ(subtractIntervals({{0, 10}}, {{2, 3}, {4, 5}, {12, 13}}), (L{{0, 2}, {3, 4}, {5, 10}}));
  EXPECT_EQ(intersectIntervals({{0, 10}, {20, 30}}, {{5, 25}}), (L{{5, 10}, {20, 25}}));
  EXPECT_EQ(intersectIntervals({{0, 10}}, {{10, 20}}), L{});
}

class AppCategoryRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.init(dir.path());
    store.registerAdapter<AppCategory>();
    store.registerAdapter<AppSubcategory>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store.registerAdapter<DetectedApp>();
  }
  void TearDown() override {
    container.reset();
    drainBackgroundWrites();
    store.closeAll();
  }
  void init() { runSync(AppCategoryRepository::init(store)); }
  std::shared_ptr<AppCategoryRepository> repo() {
    return std::make_shared<AppCategoryRepository>(nullptr, store);
  }
  ProviderContainer& c() {
    if (!container)
      container = std::make_unique<ProviderContainer>(
          std::vector<Override>{appCategoryRepositoryProvider.overrideWithValue(repo())});
    return *container;
  }
  QStringList ruleIds() {
    QStringList ids;
    for (const AppCategoryRule& r : repo()->_sortedRules()) ids << r.id;
    return ids;
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(AppCategoryRepositoryTest, FirstStartSeedsDefaultsKeepsLeftoverRulesAndResolvesLinuxKeys) {
  // Rules left from before (one a legacy prefix rule) and no category.
  AppCategoryRule legacy = ruleOf("oldprefix", RuleMatchType::exact, "term", "gone", 3);
  legacy.storedMatchType.reset();
  legacy.isPrefix = true;
  store.openBox<AppCategoryRule>("app_category_rules")->put(legacy.id, legacy);
  init();

  const QList<AppCategory> categories = repo()->getCategories();
  QStringList names;
  for (const AppCategory& c : categories) names << c.name;
  EXPECT_EQ(names,
            (QStringList{"Coding", "Browsing", "Communication", "Entertainment", "Productivity", "System"}));
  EXPECT_EQ(categories[0].colorValue, 0xFF2196F3);
  const QList<AppCategoryRule> rules = repo()->_sortedRules();
  ASSERT_EQ(rules.size(), 13);  // twelve defaults and the leftover
  QList<qint64> orders;
  for (const AppCategoryRule& r : rules) orders << r.sortOrder;
  EXPECT_EQ(orders, (QList<qint64>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // The leftover ties with default rule 3 and its category is not stored: after it.
  EXPECT_EQ(rules[4].id, QStringLiteral("oldprefix"));
  EXPECT_EQ(rules[4].matchType(), RuleMatchType::contains);
  EXPECT_TRUE(rules[4].isPrefix);
  EXPECT_EQ(rules[0].pattern,
            QStringLiteral("com.microsoft.VSCode,com.apple.dt.Xcode,Code,VSCodium,Sublime_text,Cursor"));

  const AppResolver resolve = repo()->buildResolver();
  const auto categoryOf = [&](const QString& key) -> QString {
    const auto hit = resolve(key, key);
    if (!hit) return QStringLiteral("-");
    return repo()->getCategoryById(hit->categoryId)->name;
  };
  const std::vector<std::pair<QString, QString>> keys{
      {"Code", "Coding"},
      {"jetbrains-idea", "Coding"},
      {"firefox-esr", "Browsing"},
      {"Brave-browser", "Browsing"},
      {"TelegramDesktop", "Communication"},
      {"Signal", "Communication"},
      {"vlc", "Entertainment"},
      {"libreoffice-calc", "Productivity"},
      {"org.gnome.Nautilus", "System"},
      {"systemsettings", "System"},
      {"com.apple.Safari", "Browsing"},
      {"firefox#github.com", "-"},
      {"code", "-"},
  };
  for (const auto& [key, expected] : keys) EXPECT_EQ(categoryOf(key), expected) << key.toStdString();

  // A second start changes nothing.
  init();
  EXPECT_EQ(repo()->getCategories().size(), 6);
  EXPECT_EQ(repo()->_sortedRules().size(), 13);
}

TEST_F(AppCategoryRepositoryTest, RuleOrderAndResolverSkipDisabledRules) {
  auto r = repo();
  runSync(r->saveCategory({"low", "Low", 1, 0}));
  runSync(r->saveCategory({"high", "High", 2, 5}));
  runSync(r->saveRule(ruleOf("inHigh", RuleMatchType::contains, "app", "high", 1)));
  runSync(r->saveRule(ruleOf("orphan", RuleMatchType::contains, "app", "nowhere", 1)));
  runSync(r->saveRule(ruleOf("inLow", RuleMatchType::contains, "app", "low", 1)));
  AppCategoryRule off = ruleOf("off", RuleMatchType::contains, "app", "high", 0);
  off.enabled = false;
  runSync(r->saveRule(off));
  EXPECT_EQ(ruleIds(), (QStringList{"off", "inLow", "inHigh", "orphan"}));
  EXPECT_EQ(r->buildResolver()("com.app", "App"), (CategoryHit{"low", ""}));
  // A disabled rule still lists the applications it would match.
  runSync(r->recordApps({{"App", "com.app"}, {"Other", "com.other"}, {"Again", "com.app"}}));
  runSync(r->recordApps({{"Renamed", "com.app"}}));
  const QList<DetectedApp> matched = r->getAppsMatchingRule(off);
  ASSERT_EQ(matched.size(), 1);
  EXPECT_EQ(matched[0].appName, QStringLiteral("App"));  // the first name seen stays
  EXPECT_EQ(r->getAllDetectedApps().size(), 2);
}

TEST_F(AppCategoryRepositoryTest, ANewRuleGoesOneAboveTheHighestEvenBelowZero) {
  auto r = repo();
  runSync(r->saveCategory({"a", "A", 1, 0}));
  runSync(r->saveRule(ruleOf("neg", RuleMatchType::contains, "x", "a", -3)));
  runSync(c().notifier(appCategoryProvider).addRule("a", "y", RuleMatchType::contains, ""));
  QList<qint64> orders;
  for (const AppCategoryRule& rule : r->_sortedRules()) orders << rule.sortOrder;
  EXPECT_EQ(orders, (QList<qint64>{-3, -2}));
}

TEST_F(AppCategoryRepositoryTest, TheResolverKeepsEachKeyAndNamePairApart) {
  auto r = repo();
  runSync(r->saveCategory({"a", "A", 1, 0}));
  runSync(r->saveRule(ruleOf("one", RuleMatchType::exact, "one", "a", 0)));
  const AppResolver resolve = r->buildResolver();
  const QString sep(QChar(0x1F));
  EXPECT_EQ(resolve("one", "two"), (CategoryHit{"a", ""}));
  // Joined with the separator, this pair once read as the one above.
  EXPECT_EQ(resolve("one" + sep + "two", "one" + sep + "two"), std::nullopt);
  EXPECT_EQ(resolve("one" + sep + "two", "x"), std::nullopt);
  EXPECT_EQ(resolve("one", "two"), (CategoryHit{"a", ""}));
}

TEST_F(AppCategoryRepositoryTest, NotifierEditsReorderAndDeletes) {
  auto& n = c().notifier(appCategoryProvider);
  runSync(n.addCategory("A", 0xFF000001));
  runSync(n.addCategory("B", 0xFF000002));
  ASSERT_EQ(c().read(appCategoryProvider).size(), 2);
  const QString a = c().read(appCategoryProvider)[0].id;
  EXPECT_EQ(c().read(appCategoryProvider)[1].sortOrder, 1);

  for (const char* p : {"pa", "pb", "pc", "pd"}) runSync(n.addRule(a, p, RuleMatchType::contains, ""));
  QStringList patterns;
  for (const AppCategoryRule& r : n.getAllRules()) patterns << r.pattern;
  EXPECT_EQ(patterns, (QStringList{"pa", "pb", "pc", "pd"}));

  runSync(n.reorderRules(0, 2));
  patterns.clear();
  QList<qint64> orders;
  for (const AppCategoryRule& r : n.getAllRules()) {
    patterns << r.pattern;
    orders << r.sortOrder;
  }
  EXPECT_EQ(patterns, (QStringList{"pb", "pc", "pa", "pd"}));
  EXPECT_EQ(orders, (QList<qint64>{0, 1, 2, 3}));

  // Deleting a subcategory keeps its rules in their category without it.
  const AppSubcategory sub = runSync(n.addSubcategory(a, "Sub", 0xFF000003));
  const QList<AppCategoryRule> rules = n.getAllRules();
  runSync(n.updateRule(rules[0], "pb", RuleMatchType::contains, sub.id));
  runSync(n.updateRule(rules[1], "pc", RuleMatchType::exact, sub.id));
  runSync(n.deleteSubcategory(sub.id));
  for (const AppCategoryRule& r : n.getAllRules()) {
    EXPECT_TRUE(r.subcategory.isEmpty());
    EXPECT_EQ(r.categoryId, a);
  }
  EXPECT_EQ(n.getAllRules()[1].matchType(), RuleMatchType::exact);

  runSync(n.toggleRule(n.getAllRules()[0]));
  EXPECT_FALSE(n.getAllRules()[0].enabled);

  // Deleting a category takes its rules and subcategories with it.
  runSync(n.addSubcategory(a, "Sub2", 0xFF000004));
  runSync(n.deleteCategory(a));
  EXPECT_EQ(c().read(appCategoryProvider).size(), 1);
  EXPECT_TRUE(n.getAllRules().isEmpty());
  EXPECT_TRUE(n.getSubcategoriesForCategory(a).isEmpty());
  runSync(n.updateCategory("missing", "X", 1));  // nothing
  EXPECT_EQ(c().read(appCategoryProvider).size(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Against the development server.

class AppCategorySyncTest : public AppCategoryRepositoryTest, public TestBackend {
 protected:
  void SetUp() override {
    AppCategoryRepositoryTest::SetUp();
    ASSERT_TRUE(startServer());
    addUser("ann@example.com", "Ann");
    addUser("bob@example.com", "Bob");
    pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
  }
  void TearDown() override {
    drainBackgroundWrites();
    AppCategoryRepositoryTest::TearDown();
    endBackend();
  }
  void signIn(const std::shared_ptr<PocketBase>& client, const char* email) {
    runSync(client->collection(QStringLiteral("users"))
                .authWithPassword(email, QString::fromLatin1(kTestPassword)));
  }
  std::set<std::string> serverIds(const char* collection) {
    drainBackgroundWrites();
    std::set<std::string> ids;
    for (const auto& r : server.records(collection)) ids.insert(r["id"].get<std::string>());
    return ids;
  }
};

TEST_F(AppCategorySyncTest, WritesReachTheServerAndDeletesFollow) {
  signIn(pb, "ann@example.com");
  AppCategoryRepository r(pb, store);
  runSync(r.saveCategory({"cataaaaaaaaaaa1", "Work", 0xFF2196F3, 0}));
  runSync(r.saveSubcategory({"subaaaaaaaaaaa1", "cataaaaaaaaaaa1", "Docs", 0xFF000001}));
  runSync(r.saveRule(ruleOf("rulaaaaaaaaaaa1", RuleMatchType::regex, "^com", "cataaaaaaaaaaa1", 2)));
  drainBackgroundWrites();
  const auto rules = server.records("app_category_rules");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]["match_type"], "regex");
  EXPECT_EQ(rules[0]["sort_order"], 2);
  EXPECT_EQ(rules[0]["enabled"], true);
  EXPECT_EQ(server.records("app_categories")[0]["color_value"], 0xFF2196F3);

  // An update of the same record, then the category's delete takes its rule and subcategory.
  runSync(r.saveCategory({"cataaaaaaaaaaa1", "Work 2", 0xFF2196F3, 0}));
  EXPECT_EQ(server.records("app_categories").size(), 1u);
  drainBackgroundWrites();
  EXPECT_EQ(server.records("app_categories")[0]["name"], "Work 2");
  runSync(r.deleteCategory("cataaaaaaaaaaa1"));
  EXPECT_TRUE(serverIds("app_categories").empty());
  EXPECT_TRUE(serverIds("app_category_rules").empty());
  EXPECT_TRUE(serverIds("app_subcategories").empty());
}

TEST_F(AppCategorySyncTest, PushAllCreatesEverythingForTheSignedInUserOnly) {
  init();  // the defaults, written locally only
  EXPECT_TRUE(serverIds("app_categories").empty());
  AppCategoryRepository(pb, store).pushAllToServer();  // signed out: nothing is sent
  EXPECT_TRUE(serverIds("app_categories").empty());
  signIn(pb, "ann@example.com");
  AppCategoryRepository(pb, store).pushAllToServer();
  EXPECT_EQ(serverIds("app_categories").size(), 6u);
  EXPECT_EQ(serverIds("app_category_rules").size(), 12u);

  auto bobClient = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
  signIn(bobClient, "bob@example.com");
  EXPECT_TRUE(runSync(bobClient->collection("app_categories").getFullList(100)).empty());
}

}  // namespace
}  // namespace pm::test
