#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/screen_time/domain/app_category.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pm {

class PocketBase;

// Where a rule sends an application: its category and subcategory (empty for none).
struct CategoryHit {
  QString categoryId;
  QString subcategory;
  bool operator==(const CategoryHit&) const = default;
};

// A rule's test of (application key, application name).
using AppMatcher = std::function<bool(const QString& key, const QString& name)>;
// The hit of the first enabled rule that accepts (application key, application name), or none.
using AppResolver = std::function<std::optional<CategoryHit>(const QString& key, const QString& name)>;

// Longer regular expressions are refused: they never match.
inline constexpr int kMaxRegexPatternLength = 256;

// The matcher of one rule, prepared once. Exact pieces match the key case-sensitively; prefix and
// contains look for the lower-cased text in the key, then the name; a regex ignores case and matches
// anywhere in the key, then the name. An invalid or over-long regex, or one that runs out of its match
// budget, never matches.
AppMatcher buildRuleMatcher(const AppCategoryRule& rule);

// One of the categories written on a first start, with its rules.
struct DefaultCategory {
  QString name;
  qint64 colorValue = 0;
  qint64 sortOrder = 0;
  QList<std::pair<RuleMatchType, QString>> rules;
};

// The app categories, subcategories, categorisation rules and detected applications, each in its own
// box, read anew on every call. With a backend client, every local write is pushed (not awaited)
// through the sync outbox; without one, nothing goes to the backend.
class AppCategoryRepository {
 public:
  static constexpr char categoriesBox[] = "app_categories";
  static constexpr char rulesBox[] = "app_category_rules";
  static constexpr char detectedAppsBox[] = "detected_apps";
  static constexpr char subcategoriesBox[] = "app_subcategories";

  explicit AppCategoryRepository(std::shared_ptr<PocketBase> pb = nullptr,
                                 store::BoxStore& store = store::appStore());

  // Start-up: opens the four boxes one after the other, writes the default categories into an empty
  // categories box and turns older prefix rules into contains rules.
  static Task<> init(store::BoxStore& store = store::appStore());

  QList<AppCategory> getCategories() const;  // by sortOrder
  std::optional<AppCategory> getCategoryById(const QString& id) const;
  Task<> saveCategory(AppCategory category);
  // Deletes the category with its rules and subcategories.
  Task<> deleteCategory(QString id);

  QList<AppSubcategory> getSubcategoriesForCategory(const QString& categoryId) const;  // by name
  std::optional<AppSubcategory> getSubcategoryById(const QString& id) const;
  Task<> saveSubcategory(AppSubcategory subcategory);
  // Deletes the subcategory; the rules that named it keep their category without a subcategory.
  Task<> deleteSubcategory(QString id);

  Task<> saveRule(AppCategoryRule rule);
  Task<> deleteRule(QString id);
  // Stores the rules with sortOrder set to their position in the list, and pushes each.
  Task<> reorderRules(QList<AppCategoryRule> rules);

  QList<DetectedApp> getAllDetectedApps() const;
  std::optional<DetectedApp> getDetectedApp(const QString& bundleId) const;
  // Records the (appName, bundleId) pairs not seen before; a known application is left as it is.
  Task<> recordApps(QList<std::pair<QString, QString>> apps);
  // Stores the icon of a detected application (nothing when it is not recorded).
  Task<> setDetectedAppIcon(QString bundleId, QByteArray icon);
  // The detected applications the rule's matcher accepts, enabled or not.
  QList<DetectedApp> getAppsMatchingRule(const AppCategoryRule& rule) const;

  // The rules as they are now, in rule order, enabled ones only.
  AppResolver buildResolver() const;

  // Starts a creation of every stored category, subcategory and rule; returns at once.
  void pushAllToServer() const;
  // Gives every category, subcategory and rule a new id, rules and subcategories following their
  // category and subcategory; pushes nothing. Returns the selection keys that changed, old to new.
  QHash<QString, QString> renewIds() const;

  // Rules by sortOrder, ties by their category's sortOrder (999 for a category not stored).
  QList<AppCategoryRule> _sortedRules() const;
  Task<> _seedIfEmpty();
  Task<> _migratePrefixRules();
  static const QList<DefaultCategory>& _defaultCategories();

 private:
  std::shared_ptr<store::Box<AppCategory>> _categories() const;
  std::shared_ptr<store::Box<AppSubcategory>> _subcategories() const;
  std::shared_ptr<store::Box<AppCategoryRule>> _rules() const;
  std::shared_ptr<store::Box<DetectedApp>> _detectedApps() const;
  void _syncCategory(const AppCategory& category, bool isNew) const;
  void _syncSubcategory(const AppSubcategory& subcategory, bool isNew) const;
  void _syncRule(const AppCategoryRule& rule, bool isNew) const;
  void _del(const char* collection, const QString& id) const;

  std::shared_ptr<PocketBase> _pb;
  store::BoxStore* _store;
};

// The one repository, with the backend client; kept once made.
extern const Provider<std::shared_ptr<AppCategoryRepository>> appCategoryRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<AppCategoryRepository>);

}  // namespace pm
