#include "features/screen_time/data/app_category_repository.h"

#include "core/async/clock.h"
#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/sync_outbox.h"
#include "core/store/open_box_safe.h"
#include "core/store/record_table.h"
#include "core/utils/log.h"
#include "features/screen_time/domain/categorized_usage.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace pm {

namespace {

const QString kLabel = QStringLiteral("appcat");

AppMatcher exactMatcher(const QString& pattern) {
  QSet<QString> keys;
  for (const QString& piece : pattern.split(QLatin1Char(','))) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) keys.insert(trimmed);
  }
  return [keys](const QString& key, const QString&) { return keys.contains(key); };
}

AppMatcher containsMatcher(const QString& pattern) {
  const QString needle = pattern.toLower();
  return [needle](const QString& key, const QString& name) {
    return key.contains(needle, Qt::CaseInsensitive) || name.contains(needle, Qt::CaseInsensitive);
  };
}

AppMatcher never() {
  return [](const QString&, const QString&) { return false; };
}

AppMatcher regexMatcher(const AppCategoryRule& rule) {
  if (rule.pattern.size() > kMaxRegexPatternLength) {
    logLine(QStringLiteral("[appcat] invalid regex in rule \"") + rule.id + QStringLiteral("\" (") +
            rule.pattern.left(kMaxRegexPatternLength) + QStringLiteral("...): pattern longer than ") +
            QString::number(kMaxRegexPatternLength) + QStringLiteral(" characters"));
    return never();
  }
  QRegularExpression re(rule.pattern, QRegularExpression::CaseInsensitiveOption);
  if (!re.isValid()) {
    logLine(QStringLiteral("[appcat] invalid regex in rule \"") + rule.id + QStringLiteral("\" (") +
            rule.pattern + QStringLiteral("): ") + re.errorString());
    return never();
  }
  re.optimize();
  // A match that exhausts the engine's limits reports no match.
  return [re](const QString& key, const QString& name) {
    return re.match(key).hasMatch() || (name != key && re.match(name).hasMatch());
  };
}

}  // namespace

AppMatcher buildRuleMatcher(const AppCategoryRule& rule) {
  switch (rule.matchType()) {
    case RuleMatchType::exact: return exactMatcher(rule.pattern);
    case RuleMatchType::prefix:
    case RuleMatchType::contains: return containsMatcher(rule.pattern);
    case RuleMatchType::regex: return regexMatcher(rule);
  }
  return never();
}

AppCategoryRepository::AppCategoryRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store)
    : _pb(std::move(pb)), _store(&store) {}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<AppCategoryRepository>);
const Provider<std::shared_ptr<AppCategoryRepository>> appCategoryRepositoryProvider{
    [](Ref& ref) { return std::make_shared<AppCategoryRepository>(ref.read(pbClientProvider)); },
    {.name = "appCategoryRepositoryProvider"}};

Task<> AppCategoryRepository::init(store::BoxStore& store) {
  co_await store::openBoxSafe<AppCategory>(QString::fromLatin1(categoriesBox), store);
  co_await store::openBoxSafe<AppCategoryRule>(QString::fromLatin1(rulesBox), store);
  co_await store::openBoxSafe<DetectedApp>(QString::fromLatin1(detectedAppsBox), store);
  co_await store::openBoxSafe<AppSubcategory>(QString::fromLatin1(subcategoriesBox), store);
  AppCategoryRepository local(nullptr, store);
  co_await local._seedIfEmpty();
  co_await local._migratePrefixRules();
}

std::shared_ptr<store::Box<AppCategory>> AppCategoryRepository::_categories() const {
  return _store->openBox<AppCategory>(QString::fromLatin1(categoriesBox));
}
std::shared_ptr<store::Box<AppSubcategory>> AppCategoryRepository::_subcategories() const {
  return _store->openBox<AppSubcategory>(QString::fromLatin1(subcategoriesBox));
}
std::shared_ptr<store::Box<AppCategoryRule>> AppCategoryRepository::_rules() const {
  return _store->openBox<AppCategoryRule>(QString::fromLatin1(rulesBox));
}
std::shared_ptr<store::Box<DetectedApp>> AppCategoryRepository::_detectedApps() const {
  return _store->openBox<DetectedApp>(QString::fromLatin1(detectedAppsBox));
}

void AppCategoryRepository::_syncCategory(const AppCategory& category, bool isNew) const {
  if (_pb)
    pushUpsert(_pb, QString::fromLatin1(categoriesBox), category.id, store::recordUploadBody<Json>(category),
               isNew, kLabel, *_store);
}
void AppCategoryRepository::_syncSubcategory(const AppSubcategory& subcategory, bool isNew) const {
  if (_pb)
    pushUpsert(_pb, QString::fromLatin1(subcategoriesBox), subcategory.id,
               store::recordUploadBody<Json>(subcategory), isNew, kLabel, *_store);
}
void AppCategoryRepository::_syncRule(const AppCategoryRule& rule, bool isNew) const {
  if (_pb)
    pushUpsert(_pb, QString::fromLatin1(rulesBox), rule.id, store::recordUploadBody<Json>(rule), isNew,
               kLabel, *_store);
}
void AppCategoryRepository::_del(const char* collection, const QString& id) const {
  if (_pb) pushDelete(_pb, QString::fromLatin1(collection), id, *_store);
}

QList<AppCategory> AppCategoryRepository::getCategories() const {
  std::vector<AppCategory> all = _categories()->values();
  std::stable_sort(all.begin(), all.end(),
                   [](const AppCategory& a, const AppCategory& b) { return a.sortOrder < b.sortOrder; });
  return QList<AppCategory>(all.begin(), all.end());
}

std::optional<AppCategory> AppCategoryRepository::getCategoryById(const QString& id) const {
  return _categories()->get(id);
}

Task<> AppCategoryRepository::saveCategory(AppCategory category) {
  auto box = _categories();
  const bool isNew = !box->containsKey(category.id);
  box->put(category.id, category);
  _syncCategory(category, isNew);
  co_return;
}

Task<> AppCategoryRepository::deleteCategory(QString id) {
  std::vector<store::BoxKey> rules;
  std::vector<store::BoxKey> subs;
  _rules()->forEach([&](const store::BoxKey& key, const AppCategoryRule& r) {
    if (r.categoryId == id) rules.push_back(key);
  });
  _subcategories()->forEach([&](const store::BoxKey& key, const AppSubcategory& s) {
    if (s.categoryId == id) subs.push_back(key);
  });
  _categories()->remove(id);
  _rules()->removeAll(rules);
  _subcategories()->removeAll(subs);
  _del(categoriesBox, id);
  for (const store::BoxKey& key : rules) _del(rulesBox, key.toString());
  for (const store::BoxKey& key : subs) _del(subcategoriesBox, key.toString());
  co_return;
}

QList<AppSubcategory> AppCategoryRepository::getSubcategoriesForCategory(const QString& categoryId) const {
  QList<AppSubcategory> out;
  _subcategories()->forEach([&](const store::BoxKey&, const AppSubcategory& s) {
    if (s.categoryId == categoryId) out.append(s);
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const AppSubcategory& a, const AppSubcategory& b) { return a.name < b.name; });
  return out;
}

std::optional<AppSubcategory> AppCategoryRepository::getSubcategoryById(const QString& id) const {
  return _subcategories()->get(id);
}

Task<> AppCategoryRepository::saveSubcategory(AppSubcategory subcategory) {
  auto box = _subcategories();
  const bool isNew = !box->containsKey(subcategory.id);
  box->put(subcategory.id, subcategory);
  _syncSubcategory(subcategory, isNew);
  co_return;
}

Task<> AppCategoryRepository::deleteSubcategory(QString id) {
  _subcategories()->remove(id);
  _del(subcategoriesBox, id);
  std::vector<std::pair<store::BoxKey, AppCategoryRule>> cleared;
  _rules()->forEach([&](const store::BoxKey& key, const AppCategoryRule& r) {
    if (r.subcategory != id) return;
    AppCategoryRule copy = r;
    copy.subcategory.clear();
    cleared.emplace_back(key, std::move(copy));
  });
  if (cleared.empty()) co_return;
  _rules()->putAll(cleared);
  for (const auto& [key, rule] : cleared) _syncRule(rule, false);
}

Task<> AppCategoryRepository::saveRule(AppCategoryRule rule) {
  auto box = _rules();
  const bool isNew = !box->containsKey(rule.id);
  box->put(rule.id, rule);
  _syncRule(rule, isNew);
  co_return;
}

Task<> AppCategoryRepository::deleteRule(QString id) {
  _rules()->remove(id);
  _del(rulesBox, id);
  co_return;
}

Task<> AppCategoryRepository::reorderRules(QList<AppCategoryRule> rules) {
  std::vector<std::pair<store::BoxKey, AppCategoryRule>> entries;
  for (qsizetype i = 0; i < rules.size(); ++i) {
    rules[i].sortOrder = i;
    entries.emplace_back(rules[i].id, rules[i]);
  }
  if (!entries.empty()) _rules()->putAll(entries);
  for (const AppCategoryRule& rule : rules) _syncRule(rule, false);
  co_return;
}

QList<DetectedApp> AppCategoryRepository::getAllDetectedApps() const {
  const std::vector<DetectedApp> all = _detectedApps()->values();
  return QList<DetectedApp>(all.begin(), all.end());
}

std::optional<DetectedApp> AppCategoryRepository::getDetectedApp(const QString& bundleId) const {
  if (bundleId.isEmpty()) return std::nullopt;
  return _detectedApps()->get(bundleId);
}

Task<> AppCategoryRepository::recordApps(QList<std::pair<QString, QString>> apps) {
  auto box = _detectedApps();
  const QDateTime now = appClock().now().toLocalTime();
  QSet<QString> taken;
  std::vector<std::pair<store::BoxKey, DetectedApp>> made;
  for (const auto& [appName, bundleId] : apps) {
    // An empty text cannot be a box key.
    if (bundleId.isEmpty() || taken.contains(bundleId) || box->containsKey(bundleId)) continue;
    taken.insert(bundleId);
    made.emplace_back(bundleId, DetectedApp{bundleId, appName, QStringLiteral("Mac"), now, std::nullopt});
  }
  if (!made.empty()) box->putAll(made);
  co_return;
}

Task<> AppCategoryRepository::setDetectedAppIcon(QString bundleId, QByteArray icon) {
  auto box = _detectedApps();
  std::optional<DetectedApp> app = getDetectedApp(bundleId);
  if (!app) co_return;
  app->icon = std::move(icon);
  box->put(bundleId, *app);
}

QList<DetectedApp> AppCategoryRepository::getAppsMatchingRule(const AppCategoryRule& rule) const {
  const AppMatcher matches = buildRuleMatcher(rule);
  QList<DetectedApp> out;
  _detectedApps()->forEach([&](const store::BoxKey&, const DetectedApp& app) {
    if (matches(app.bundleId, app.appName)) out.append(app);
  });
  return out;
}

QList<AppCategoryRule> AppCategoryRepository::_sortedRules() const {
  QHash<QString, qint64> categoryOrder;
  _categories()->forEach(
      [&](const store::BoxKey&, const AppCategory& c) { categoryOrder.insert(c.id, c.sortOrder); });
  struct Keyed {
    qint64 own;
    qint64 category;
    AppCategoryRule rule;
  };
  std::vector<Keyed> keyed;
  _rules()->forEach([&](const store::BoxKey&, const AppCategoryRule& r) {
    keyed.push_back({r.sortOrder, categoryOrder.value(r.categoryId, 999), r});
  });
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.own != b.own ? a.own < b.own : a.category < b.category;
  });
  QList<AppCategoryRule> out;
  out.reserve(qsizetype(keyed.size()));
  for (Keyed& k : keyed) out.append(std::move(k.rule));
  return out;
}

AppResolver AppCategoryRepository::buildResolver() const {
  struct Compiled {
    CategoryHit hit;
    AppMatcher matches;
  };
  auto compiled = std::make_shared<std::vector<Compiled>>();
  for (const AppCategoryRule& rule : _sortedRules())
    if (rule.enabled)
      compiled->push_back({CategoryHit{rule.categoryId, rule.subcategory}, buildRuleMatcher(rule)});
  // The same keys come back many times (segments, days): each (key, name) is resolved once.
  // Keyed by the pair itself: no character of a key can make it pass for another pair.
  auto memo = std::make_shared<QHash<std::pair<QString, QString>, std::optional<CategoryHit>>>();
  return [compiled, memo](const QString& key, const QString& name) -> std::optional<CategoryHit> {
    const std::pair<QString, QString> memoKey{key, name};
    if (auto found = memo->constFind(memoKey); found != memo->constEnd()) return *found;
    std::optional<CategoryHit> hit;
    for (const Compiled& c : *compiled)
      if (c.matches(key, name)) {
        hit = c.hit;
        break;
      }
    memo->insert(memoKey, hit);
    return hit;
  };
}

void AppCategoryRepository::pushAllToServer() const {
  if (!_pb) return;
  _categories()->forEach([&](const store::BoxKey&, const AppCategory& c) { _syncCategory(c, true); });
  _subcategories()->forEach(
      [&](const store::BoxKey&, const AppSubcategory& s) { _syncSubcategory(s, true); });
  _rules()->forEach([&](const store::BoxKey&, const AppCategoryRule& r) { _syncRule(r, true); });
}

QHash<QString, QString> AppCategoryRepository::renewIds() const {
  QHash<QString, QString> categoryIds;
  QHash<QString, QString> subcategoryIds;
  QHash<QString, QString> keys;
  std::vector<AppCategory> categories = _categories()->values();
  for (AppCategory& c : categories) {
    const QString id = pbId();
    categoryIds.insert(c.id, id);
    keys.insert(catKey(c.id), catKey(id));
    c.id = id;
  }
  std::vector<AppSubcategory> subcategories = _subcategories()->values();
  for (AppSubcategory& s : subcategories) {
    const QString id = pbId();
    subcategoryIds.insert(s.id, id);
    keys.insert(subKey(s.id), subKey(id));
    s.id = id;
    s.categoryId = categoryIds.value(s.categoryId, s.categoryId);
  }
  std::vector<AppCategoryRule> rules = _rules()->values();
  for (AppCategoryRule& r : rules) {
    r.id = pbId();
    r.categoryId = categoryIds.value(r.categoryId, r.categoryId);
    if (!r.subcategory.isEmpty()) r.subcategory = subcategoryIds.value(r.subcategory, r.subcategory);
  }
  const auto replace = [](auto box, auto& records) {
    std::vector<std::pair<store::BoxKey, std::decay_t<decltype(records[0])>>> entries;
    for (auto& r : records) entries.emplace_back(r.id, std::move(r));
    box->replaceAll(std::move(entries));
  };
  replace(_categories(), categories);
  replace(_subcategories(), subcategories);
  replace(_rules(), rules);
  return keys;
}

const QList<DefaultCategory>& AppCategoryRepository::_defaultCategories() {
  using M = RuleMatchType;
  // The macOS bundle identifiers, then the X11 window classes of the same applications.
  static const QList<DefaultCategory> defaults{
      {QStringLiteral("Coding"),
       0xFF2196F3,
       0,
       {{M::exact,
         QStringLiteral("com.microsoft.VSCode,com.apple.dt.Xcode,Code,VSCodium,Sublime_text,Cursor")},
        {M::contains, QStringLiteral("jetbrains")},
        {M::contains, QStringLiteral("com.sublimetext")},
        {M::contains, QStringLiteral("io.cursor")}}},
      {QStringLiteral("Browsing"),
       0xFFFF9800,
       1,
       {{M::exact,
         QStringLiteral("com.google.Chrome,org.mozilla.firefox,com.apple.Safari,com.microsoft.edgemac,"
                        "firefox,Firefox,firefox-esr,Google-chrome,Chromium,Microsoft-edge,Brave-browser")}}},
      {QStringLiteral("Communication"),
       0xFF4CAF50,
       2,
       {{M::exact,
         QStringLiteral("com.tinyspeck.slackmacgap,com.microsoft.teams,com.zoom.xos,com.apple.iChat,"
                        "ru.keepcoder.Telegram,Slack,zoom,TelegramDesktop,discord,Signal")}}},
      {QStringLiteral("Entertainment"),
       0xFF9C27B0,
       3,
       {{M::exact, QStringLiteral("com.spotify.client,com.apple.TV,com.apple.Music,Spotify,vlc,Rhythmbox")},
        {M::contains, QStringLiteral("netflix")}}},
      {QStringLiteral("Productivity"),
       0xFF009688,
       4,
       {{M::exact,
         QStringLiteral("com.microsoft.Word,com.microsoft.Excel,libreoffice-writer,libreoffice-calc")},
        {M::contains, QStringLiteral("iWork")},
        {M::contains, QStringLiteral("notion")}}},
      {QStringLiteral("System"),
       0xFF607D8B,
       5,
       {{M::exact, QStringLiteral("com.apple.finder,com.apple.systempreferences,com.apple.ActivityMonitor,"
                                  "org.gnome.Nautilus,Gnome-control-center,Gnome-system-monitor,dolphin,"
                                  "systemsettings")}}},
  };
  return defaults;
}

Task<> AppCategoryRepository::_seedIfEmpty() {
  auto categories = _categories();
  if (!categories->isEmpty()) co_return;
  std::vector<std::pair<store::BoxKey, AppCategory>> newCategories;
  std::vector<std::pair<store::BoxKey, AppCategoryRule>> newRules;
  qint64 ruleOrder = 0;
  for (const DefaultCategory& d : _defaultCategories()) {
    const AppCategory category{pbId(), d.name, d.colorValue, d.sortOrder};
    newCategories.emplace_back(category.id, category);
    for (const auto& [matchType, pattern] : d.rules) {
      AppCategoryRule rule;
      rule.id = pbId();
      rule.categoryId = category.id;
      rule.pattern = pattern;
      rule.storedMatchType = matchType;
      rule.sortOrder = ruleOrder++;
      newRules.emplace_back(rule.id, rule);
    }
  }
  categories->putAll(newCategories);
  _rules()->putAll(newRules);
}

Task<> AppCategoryRepository::_migratePrefixRules() {
  std::vector<std::pair<store::BoxKey, AppCategoryRule>> changed;
  _rules()->forEach([&](const store::BoxKey& key, const AppCategoryRule& r) {
    if (r.matchType() != RuleMatchType::prefix) return;
    AppCategoryRule copy = r;
    copy.storedMatchType = RuleMatchType::contains;
    changed.emplace_back(key, std::move(copy));
  });
  if (!changed.empty()) _rules()->putAll(changed);
  co_return;
}

}  // namespace pm
