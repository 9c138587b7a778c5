#include "features/screen_time/application/app_rules_logic.h"

#include "features/screen_time/data/app_category_repository.h"

#include <algorithm>

namespace pm {

QStringList bundleIdsOfPattern(const QString& pattern) {
  QStringList out;
  for (const QString& part : pattern.split(QLatin1Char(','))) {
    const QString id = part.trimmed();
    if (!id.isEmpty() && !out.contains(id)) out << id;
  }
  return out;
}

RuleSheetStart ruleSheetStart(const std::optional<AppCategoryRule>& rule,
                              const QList<AppCategory>& categories) {
  RuleSheetStart start;
  if (!rule) {
    start.categoryId = categories.isEmpty() ? QString() : categories.first().id;
    return start;
  }
  const RuleMatchType type = rule->matchType();
  start.matchType = type == RuleMatchType::prefix ? RuleMatchType::contains : type;
  start.categoryId = rule->categoryId;
  start.subcategoryId = rule->subcategory;
  if (type == RuleMatchType::exact) {
    start.selectedBundleIds = bundleIdsOfPattern(rule->pattern);
  } else {
    start.patternText = rule->pattern;
  }
  return start;
}

QString effectivePattern(RuleMatchType matchType, const QString& patternText,
                         const QStringList& selectedBundleIds) {
  if (matchType == RuleMatchType::exact) return selectedBundleIds.join(QLatin1Char(','));
  return patternText.trimmed();
}

int reorderTargetIndex(int from, int insertBefore) {
  return insertBefore > from ? insertBefore - 1 : insertBefore;
}

std::vector<QSet<QString>> claimedSets(const QList<QStringList>& matchedBundleIds,
                                       const QList<bool>& enabled) {
  std::vector<QSet<QString>> out;
  out.reserve(size_t(matchedBundleIds.size()));
  QSet<QString> running;
  for (qsizetype i = 0; i < matchedBundleIds.size(); ++i) {
    out.push_back(running);
    if (enabled.value(i, false))
      for (const QString& id : matchedBundleIds[i]) running.insert(id);
  }
  return out;
}

QString matchTypeLabel(RuleMatchType matchType) {
  switch (matchType) {
    case RuleMatchType::exact: return QStringLiteral("App");
    case RuleMatchType::prefix:
    case RuleMatchType::contains: return QStringLiteral("Contains");
    case RuleMatchType::regex: return QStringLiteral("Regex");
  }
  return QStringLiteral("App");
}

MatchedAppsSummary matchedAppsSummary(int count) {
  MatchedAppsSummary s;
  if (count <= 0) return s;
  s.icons = std::min(count, kMatchedIconCount);
  if (count > kMatchedIconCount) s.more = QLatin1Char('+') + QString::number(count - kMatchedIconCount);
  s.count = QString::number(count) + QStringLiteral(" app") + (count == 1 ? QString() : QStringLiteral("s"));
  return s;
}

QList<DetectedApp> pickerApps(const QList<DetectedApp>& apps, const QString& search) {
  const QString needle = search.toLower();
  QList<DetectedApp> out;
  for (const DetectedApp& app : apps)
    if (app.appName.toLower().contains(needle) || app.bundleId.toLower().contains(needle)) out << app;
  // QString's operator< compares UTF-16 code units.
  std::stable_sort(out.begin(), out.end(),
                   [](const DetectedApp& a, const DetectedApp& b) { return a.appName < b.appName; });
  return out;
}

RuleMatchCache::RuleMatchCache(MatcherFactory factory) : _factory(std::move(factory)) {
  if (!_factory) _factory = [](const AppCategoryRule& rule) -> Matcher { return buildRuleMatcher(rule); };
}

void RuleMatchCache::setApps(const QList<DetectedApp>& apps) {
  bool same = apps.size() == _appKeys.size();
  for (qsizetype i = 0; same && i < apps.size(); ++i)
    same = apps[i].bundleId == _appKeys[i].first && apps[i].appName == _appKeys[i].second;
  if (same) return;
  _entries.clear();
  _appKeys.clear();
  _appKeys.reserve(apps.size());
  for (const DetectedApp& app : apps) _appKeys.append({app.bundleId, app.appName});
}

const QList<int>& RuleMatchCache::matches(const AppCategoryRule& rule) {
  const RuleMatchType type = rule.matchType();
  auto it = _entries.find(rule.id);
  if (it != _entries.end() && it->pattern == rule.pattern && it->matchType == type) return it->positions;
  ++_computed;
  const Matcher matches = _factory(rule);
  Entry entry{rule.pattern, type, {}};
  for (qsizetype i = 0; i < _appKeys.size(); ++i)
    if (matches(_appKeys[i].first, _appKeys[i].second)) entry.positions.append(int(i));
  it = _entries.insert(rule.id, std::move(entry));
  return it->positions;
}

QList<RuleRowModel> buildRuleRows(const QList<AppCategoryRule>& rules, const QList<DetectedApp>& apps,
                                  const RuleListLookups& lookups, RuleMatchCache& cache) {
  cache.setApps(apps);
  std::vector<bool> claimed(size_t(apps.size()), false);
  QList<RuleRowModel> rows;
  rows.reserve(rules.size());
  for (const AppCategoryRule& rule : rules) {
    RuleRowModel row;
    row.rule = rule;
    if (lookups.category) row.category = lookups.category(rule.categoryId);
    if (!rule.subcategory.isEmpty() && lookups.subcategory)
      row.subcategory = lookups.subcategory(rule.subcategory);
    const QList<int>& positions = cache.matches(rule);
    for (int p : positions)
      if (!rule.enabled || !claimed[size_t(p)]) row.matched.append(apps[p]);
    if (rule.enabled)
      for (int p : positions) claimed[size_t(p)] = true;
    rows.append(std::move(row));
  }
  return rows;
}

}  // namespace pm
