#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/domain/app_category.h"

#include <QList>

#include <memory>

namespace pm {

// The user's app categories, in list order; edits go through the repository and re-read the list.
// Colours are 32-bit ARGB values.
class AppCategoryNotifier : public Notifier<QList<AppCategory>> {
 public:
  QList<AppCategory> build(Ref& ref) override;
  // Every operation is a change, also when the category list stays equal: rules and subcategories
  // live beside it, and the views watching the list re-read them.
  bool updateShouldNotify(const QList<AppCategory>&, const QList<AppCategory>&) const override {
    return true;
  }

  QList<AppCategoryRule> getAllRules() const;
  QList<DetectedApp> getAllDetectedApps() const;
  QList<DetectedApp> getAppsMatchingRule(const AppCategoryRule& rule) const;
  std::optional<AppCategory> getCategoryById(const QString& id) const;
  std::optional<AppSubcategory> getSubcategoryById(const QString& id) const;
  QList<AppSubcategory> getSubcategoriesForCategory(const QString& categoryId) const;

  Task<> addRule(QString categoryId, QString pattern, RuleMatchType matchType, QString subcategory);
  Task<> updateRule(AppCategoryRule rule, QString pattern, RuleMatchType matchType, QString subcategory);
  Task<> deleteRule(QString id);
  Task<> toggleRule(AppCategoryRule rule);
  // Moves the rule at oldIndex to newIndex of the list without it.
  Task<> reorderRules(int oldIndex, int newIndex);
  Task<> addCategory(QString name, quint32 color);
  Task<> updateCategory(QString id, QString name, quint32 color);
  Task<> deleteCategory(QString id);
  Task<AppSubcategory> addSubcategory(QString categoryId, QString name, quint32 color);
  Task<> updateSubcategory(QString id, QString name, quint32 color);
  Task<> deleteSubcategory(QString id);

 private:
  std::shared_ptr<AppCategoryRepository> _repo() const;
  void _refresh();
};

inline const NotifierProvider<AppCategoryNotifier> appCategoryProvider{{.name = "appCategoryProvider"}};

}  // namespace pm
