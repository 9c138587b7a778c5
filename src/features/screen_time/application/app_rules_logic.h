#pragma once

#include "features/screen_time/domain/app_category.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pm {

// What the rule sheet starts with for a rule (none: a new rule).
struct RuleSheetStart {
  RuleMatchType matchType = RuleMatchType::exact;
  QString patternText;
  QString categoryId;
  QString subcategoryId;
  QStringList selectedBundleIds;
  bool operator==(const RuleSheetStart&) const = default;
};
// Prefix rules open as contains rules; an exact rule's pattern becomes its selection, not field text.
RuleSheetStart ruleSheetStart(const std::optional<AppCategoryRule>& rule,
                              const QList<AppCategory>& categories);

// An exact pattern's bundle ids: split at ",", trimmed, empty parts and repeats dropped, in order.
QStringList bundleIdsOfPattern(const QString& pattern);

// What the sheet saves: the selected ids joined with "," for exact, else the field's trimmed text.
QString effectivePattern(RuleMatchType matchType, const QString& patternText,
                         const QStringList& selectedBundleIds);

// A dragged row dropped before the row at `insertBefore` (0 … count) lands at this position of the list
// without it, which is what the notifier's reorder takes.
int reorderTargetIndex(int from, int insertBefore);

// For each rule position, the bundle ids that the enabled rules above it matched.
std::vector<QSet<QString>> claimedSets(const QList<QStringList>& matchedBundleIds,
                                       const QList<bool>& enabled);

// "App", "Contains" (prefix and contains) or "Regex".
QString matchTypeLabel(RuleMatchType matchType);

// The folded matched-applications button: how many icons, the "+n" beyond them and the count text.
struct MatchedAppsSummary {
  int icons = 0;
  QString more;   // empty when four or fewer
  QString count;  // "1 app", "7 apps"
  bool operator==(const MatchedAppsSummary&) const = default;
};
inline constexpr int kMatchedIconCount = 4;
MatchedAppsSummary matchedAppsSummary(int count);

// The picker's rows: name or bundle id containing the search text in any case, sorted by name in
// UTF-16 code-unit order (upper case before lower case).
QList<DetectedApp> pickerApps(const QList<DetectedApp>& apps, const QString& search);

// The applications each rule matches, kept per rule while its pattern, its kind and the detected
// applications stay the same: toggling, recategorising or moving a rule computes nothing again.
class RuleMatchCache {
 public:
  using Matcher = std::function<bool(const QString& key, const QString& name)>;
  using MatcherFactory = std::function<Matcher(const AppCategoryRule&)>;

  // Without a factory, the rules' own matchers (buildRuleMatcher).
  explicit RuleMatchCache(MatcherFactory factory = {});

  // Drops every entry when the applications differ from the last ones seen.
  void setApps(const QList<DetectedApp>& apps);
  // Positions in the applications given to setApps.
  const QList<int>& matches(const AppCategoryRule& rule);
  // Rules matched afresh since the cache was made (tests, bench).
  int computed() const { return _computed; }

 private:
  struct Entry {
    QString pattern;
    RuleMatchType matchType;
    QList<int> positions;
  };
  MatcherFactory _factory;
  QList<std::pair<QString, QString>> _appKeys;
  QHash<QString, Entry> _entries;
  int _computed = 0;
};

// One row of the rules list.
struct RuleRowModel {
  AppCategoryRule rule;
  std::optional<AppCategory> category;
  std::optional<AppSubcategory> subcategory;
  // What the rule matches, less what an enabled rule above took when this one is enabled.
  QList<DetectedApp> matched;
};

struct RuleListLookups {
  std::function<std::optional<AppCategory>(const QString&)> category;
  std::function<std::optional<AppSubcategory>(const QString&)> subcategory;
};

QList<RuleRowModel> buildRuleRows(const QList<AppCategoryRule>& rules, const QList<DetectedApp>& apps,
                                  const RuleListLookups& lookups, RuleMatchCache& cache);

}  // namespace pm
