#include "features/screen_time/application/app_category_notifier.h"

#include "core/services/pb_ids.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace pm {

QList<AppCategory> AppCategoryNotifier::build(Ref& ref) {
  return ref.read(appCategoryRepositoryProvider)->getCategories();
}

std::shared_ptr<AppCategoryRepository> AppCategoryNotifier::_repo() const {
  return ref().read(appCategoryRepositoryProvider);
}

void AppCategoryNotifier::_refresh() {
  if (!mounted()) return;
  setState(_repo()->getCategories());
}

QList<AppCategoryRule> AppCategoryNotifier::getAllRules() const { return _repo()->_sortedRules(); }
QList<DetectedApp> AppCategoryNotifier::getAllDetectedApps() const { return _repo()->getAllDetectedApps(); }
QList<DetectedApp> AppCategoryNotifier::getAppsMatchingRule(const AppCategoryRule& rule) const {
  return _repo()->getAppsMatchingRule(rule);
}
std::optional<AppCategory> AppCategoryNotifier::getCategoryById(const QString& id) const {
  return _repo()->getCategoryById(id);
}
std::optional<AppSubcategory> AppCategoryNotifier::getSubcategoryById(const QString& id) const {
  return _repo()->getSubcategoryById(id);
}
QList<AppSubcategory> AppCategoryNotifier::getSubcategoriesForCategory(const QString& categoryId) const {
  return _repo()->getSubcategoriesForCategory(categoryId);
}

Task<> AppCategoryNotifier::addRule(QString categoryId, QString pattern, RuleMatchType matchType,
                                    QString subcategory) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  // One above the highest, which may be below zero; 0 for the first rule.
  std::optional<qint64> highest;
  const QList<AppCategoryRule> rules = repo->_sortedRules();
  for (const AppCategoryRule& r : rules) highest = highest ? std::max(*highest, r.sortOrder) : r.sortOrder;
  const qint64 next = !highest ? 0 : *highest + (*highest < std::numeric_limits<qint64>::max() ? 1 : 0);
  AppCategoryRule rule;
  rule.id = pbId();
  rule.categoryId = std::move(categoryId);
  rule.pattern = std::move(pattern);
  rule.storedMatchType = matchType;
  rule.subcategory = std::move(subcategory);
  rule.sortOrder = next;
  co_await repo->saveRule(rule);
  _refresh();
}

Task<> AppCategoryNotifier::updateRule(AppCategoryRule rule, QString pattern, RuleMatchType matchType,
                                       QString subcategory) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  rule.pattern = std::move(pattern);
  rule.storedMatchType = matchType;
  rule.subcategory = std::move(subcategory);
  co_await repo->saveRule(rule);
  _refresh();
}

Task<> AppCategoryNotifier::deleteRule(QString id) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  co_await repo->deleteRule(id);
  _refresh();
}

Task<> AppCategoryNotifier::toggleRule(AppCategoryRule rule) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  rule.enabled = !rule.enabled;
  co_await repo->saveRule(rule);
  _refresh();
}

Task<> AppCategoryNotifier::reorderRules(int oldIndex, int newIndex) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  QList<AppCategoryRule> rules = repo->_sortedRules();
  if (oldIndex < 0 || oldIndex >= rules.size()) co_return;
  AppCategoryRule moved = rules.takeAt(oldIndex);
  rules.insert(std::clamp<qsizetype>(newIndex, 0, rules.size()), moved);
  co_await repo->reorderRules(rules);
  _refresh();
}

Task<> AppCategoryNotifier::addCategory(QString name, quint32 color) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  const AppCategory category{pbId(), std::move(name), qint64(color), qint64(state().size())};
  co_await repo->saveCategory(category);
  _refresh();
}

Task<> AppCategoryNotifier::updateCategory(QString id, QString name, quint32 color) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  std::optional<AppCategory> category = repo->getCategoryById(id);
  if (!category) co_return;
  category->name = std::move(name);
  category->colorValue = qint64(color);
  co_await repo->saveCategory(*category);
  _refresh();
}

Task<> AppCategoryNotifier::deleteCategory(QString id) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  co_await repo->deleteCategory(id);
  _refresh();
}

Task<AppSubcategory> AppCategoryNotifier::addSubcategory(QString categoryId, QString name, quint32 color) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  const AppSubcategory sub{pbId(), std::move(categoryId), std::move(name), qint64(color)};
  co_await repo->saveSubcategory(sub);
  _refresh();
  co_return sub;
}

Task<> AppCategoryNotifier::updateSubcategory(QString id, QString name, quint32 color) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  std::optional<AppSubcategory> sub = repo->getSubcategoryById(id);
  if (!sub) co_return;
  sub->name = std::move(name);
  sub->colorValue = qint64(color);
  co_await repo->saveSubcategory(*sub);
  _refresh();
}

Task<> AppCategoryNotifier::deleteSubcategory(QString id) {
  auto self = retain();
  std::shared_ptr<AppCategoryRepository> repo = _repo();
  co_await repo->deleteSubcategory(id);
  _refresh();
}

}  // namespace pm
