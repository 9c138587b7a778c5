// The rules list's and rule sheet's logic without widgets: opening state, saved pattern, reorder index,
// claimed applications, matched-apps texts, the picker's filter and sort, and the match cache.
#include "features/screen_time/application/app_rules_logic.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pm::test {
namespace {

using M = RuleMatchType;

AppCategoryRule ruleOf(const QString& id, std::optional<M> type, const QString& pattern, bool enabled = true,
                       const QString& category = QStringLiteral("c1"), const QString& sub = {}) {
  AppCategoryRule r;
  r.id = id;
  r.categoryId = category;
  r.pattern = pattern;
  r.storedMatchType = type;
  r.enabled = enabled;
  r.subcategory = sub;
  return r;
}

DetectedApp app(const QString& bundle, const QString& name) {
  DetectedApp a;
  a.bundleId = bundle;
  a.appName = name;
  return a;
}

TEST(RuleSheetStartTest, Table) {
  const QList<AppCategory> categories{{"c1", "Work", 1, 0}, {"c2", "Play", 2, 1}};
  AppCategoryRule legacy = ruleOf("r", std::nullopt, "code");
  legacy.isPrefix = true;
  struct Case {
    const char* what;
    std::optional<AppCategoryRule> rule;
    QList<AppCategory> categories;
    RuleSheetStart expected;
  };
  const std::vector<Case> cases{
      {"new rule", std::nullopt, categories, {M::exact, "", "c1", "", {}}},
      {"new rule without categories", std::nullopt, {}, {M::exact, "", "", "", {}}},
      {"prefix opens as contains",
       ruleOf("r", M::prefix, "jet", true, "c2", "s1"),
       categories,
       {M::contains, "jet", "c2", "s1", {}}},
      {"legacy prefix flag", legacy, categories, {M::contains, "code", "c1", "", {}}},
      {"regex keeps its text",
       ruleOf("r", M::regex, " ^a.* "),
       categories,
       {M::regex, " ^a.* ", "c1", "", {}}},
      {"exact: ids, not text",
       ruleOf("r", M::exact, "a, b,,c"),
       categories,
       {M::exact, "", "c1", "", {"a", "b", "c"}}},
      {"no stored kind is exact",
       ruleOf("r", std::nullopt, "x,x , y"),
       categories,
       {M::exact, "", "c1", "", {"x", "y"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ruleSheetStart(c.rule, c.categories), c.expected) << c.what;
}

TEST(RuleSheetStartTest, EffectivePatternSavesWhatWasOpened) {
  // An exact rule saved unchanged stores its ids without spaces.
  const RuleSheetStart start = ruleSheetStart(ruleOf("r", M::exact, "a, b,,c"), {});
  EXPECT_EQ(effectivePattern(start.matchType, start.patternText, start.selectedBundleIds), "a,b,c");
  EXPECT_EQ(effectivePattern(M::contains, "  slack ", {"ignored"}), "slack");
  EXPECT_EQ(effectivePattern(M::regex, "   ", {}), "");
  EXPECT_EQ(effectivePattern(M::exact, "typed text", {}), "");
}

TEST(RulesListTest, ReorderIndexIsThePositionAfterRemoval) {
  auto move = [](QStringList list, int from, int insertBefore) {
    const int to = reorderTargetIndex(from, insertBefore);
    list.insert(to, list.takeAt(from));
    return list.join(QString());
  };
  EXPECT_EQ(reorderTargetIndex(0, 3), 2);
  EXPECT_EQ(move({"A", "B", "C", "D"}, 0, 3), "BCAD");
  EXPECT_EQ(move({"A", "B", "C", "D"}, 0, 4), "BCDA");
  EXPECT_EQ(move({"A", "B", "C", "D"}, 3, 0), "DABC");
  EXPECT_EQ(move({"A", "B", "C", "D"}, 2, 1), "ACBD");
  EXPECT_EQ(reorderTargetIndex(1, 1), 1);  // dropped where it was
  EXPECT_EQ(reorderTargetIndex(1, 2), 1);
}

TEST(RulesListTest, ClaimedSetsSkipDisabledRules) {
  const QList<QStringList> matched{{"a", "b"}, {"b", "c"}, {"a", "c", "d"}, {"d"}};
  const std::vector<QSet<QString>> claimed = claimedSets(matched, {true, false, true, true});
  ASSERT_EQ(claimed.size(), 4u);
  EXPECT_TRUE(claimed[0].isEmpty());
  EXPECT_EQ(claimed[1], (QSet<QString>{"a", "b"}));
  EXPECT_EQ(claimed[2], (QSet<QString>{"a", "b"}));  // the disabled rule claims nothing
  EXPECT_EQ(claimed[3], (QSet<QString>{"a", "b", "c", "d"}));
}

TEST(RulesListTest, RowsListAnAppUnderTheFirstEnabledRuleOnly) {
  const QList<DetectedApp> apps{app("com.a.slack", "Slack"), app("com.b.code", "Code"),
                                app("com.c.mail", "Mail")};
  const RuleListLookups lookups{[](const QString& id) -> std::optional<AppCategory> {
                                  if (id == "c1") return AppCategory{"c1", "Work", 1, 0};
                                  return std::nullopt;
                                },
                                [](const QString&) -> std::optional<AppSubcategory> { return std::nullopt; }};
  auto names = [](const RuleRowModel& row) {
    QStringList out;
    for (const DetectedApp& a : row.matched) out << a.bundleId;
    return out.join(QLatin1Char(' '));
  };
  RuleMatchCache cache;
  QList<AppCategoryRule> rules{ruleOf("r1", M::contains, "slack"), ruleOf("r2", M::contains, "com."),
                               ruleOf("r3", M::exact, "com.c.mail", true, "gone", "s-gone")};
  QList<RuleRowModel> rows = buildRuleRows(rules, apps, lookups, cache);
  EXPECT_EQ(names(rows[0]), "com.a.slack");
  EXPECT_EQ(names(rows[1]), "com.b.code com.c.mail");
  EXPECT_EQ(names(rows[2]), "");
  ASSERT_TRUE(rows[0].category);
  EXPECT_FALSE(rows[2].category);
  EXPECT_FALSE(rows[2].subcategory);

  // Disabling the first rule lists Slack under the second as well, and the disabled rule keeps it.
  rules[0].enabled = false;
  rows = buildRuleRows(rules, apps, lookups, cache);
  EXPECT_EQ(names(rows[0]), "com.a.slack");
  EXPECT_EQ(names(rows[1]), "com.a.slack com.b.code com.c.mail");
  EXPECT_EQ(cache.computed(), 3);  // toggling computed nothing again

  rules[1].pattern = "code";
  buildRuleRows(rules, apps, lookups, cache);
  EXPECT_EQ(cache.computed(), 4);  // only the changed rule
  buildRuleRows(rules, apps.mid(1), lookups, cache);
  EXPECT_EQ(cache.computed(), 7);  // other applications: every rule again
}

TEST(RulesListTest, MatchedAppsTexts) {
  EXPECT_EQ(matchedAppsSummary(7), (MatchedAppsSummary{4, "+3", "7 apps"}));
  EXPECT_EQ(matchedAppsSummary(4), (MatchedAppsSummary{4, "", "4 apps"}));
  EXPECT_EQ(matchedAppsSummary(1), (MatchedAppsSummary{1, "", "1 app"}));
  EXPECT_EQ(matchedAppsSummary(0), (MatchedAppsSummary{}));
  EXPECT_EQ(matchTypeLabel(M::prefix), "Contains");
  EXPECT_EQ(matchTypeLabel(M::exact), "App");
  EXPECT_EQ(matchTypeLabel(M::regex), "Regex");
}

TEST(PickerTest, SearchIgnoresCaseAndSortsByCodeUnits) {
  const QList<DetectedApp> apps{app("org.mozilla.firefox", "firefox"), app("com.apple.Safari", "Safari"),
                                app("com.tinyspeck.slackmacgap", "Slack"), app("com.x.zed", "Zed"),
                                app("com.x.alpha", "alpha")};
  auto ids = [](const QList<DetectedApp>& list) {
    QStringList out;
    for (const DetectedApp& a : list) out << a.appName;
    return out.join(QLatin1Char(' '));
  };
  // Upper case before lower case.
  EXPECT_EQ(ids(pickerApps(apps, "")), "Safari Slack Zed alpha firefox");
  // Capitals find the lower-case bundle id.
  EXPECT_EQ(ids(pickerApps(apps, "TINYSPECK")), "Slack");
  EXPECT_EQ(ids(pickerApps(apps, "SAF")), "Safari");
  EXPECT_EQ(ids(pickerApps(apps, "nothing")), "");
}

}  // namespace
}  // namespace pm::test
