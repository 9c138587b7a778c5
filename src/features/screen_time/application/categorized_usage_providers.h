#pragma once

#include "core/di/di.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/categorized_usage.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

namespace pm {

// Groups entries by the category of the first matching rule (stored categories by size, largest first;
// the uncategorised share last), each category split by subcategory. Entries of a category that is no
// longer stored appear nowhere. Without a resolver, one is built from the repository.
QList<CategorizedUsage> bucketUsage(const QList<AppUsageEntry>& entries,
                                    const AppCategoryRepository& repository,
                                    const AppResolver& resolver = {});

// The day keys a view covers at `now`: 84 days of twelve calendar weeks ending with this week's Sunday,
// the 7 days of a week (the last seven logical days without an anchor), or one day.
QStringList dateKeysForView(const UsageView& view, int dayCutoffHour, const QDateTime& now);

// The seconds of the entries that the selection counts.
double countedForEntries(const QList<AppUsageEntry>& entries, const AppCategoryRepository& repository,
                         const AppResolver& resolver, const QSet<QString>& keys);

// Today's stored usage of every source, merged per application key, largest first.
extern const FutureProvider<QList<AppUsageEntry>> usageFeedProvider;

// Today's usage grouped by app category and subcategory.
extern const FutureProvider<QList<CategorizedUsage>> categorizedUsageProvider;

// The usage of a view's days, grouped by app category.
extern const FutureProviderFamily<QList<CategorizedUsage>, UsageView> categorizedUsageForViewProvider;

// The keys of the categories and subcategories counted as screen time, and as soft focus; toggling
// stores the set in the settings record.
class SelectionToggle : public Notifier<QSet<QString>> {
 public:
  void toggle(const QString& key, bool selected);

 protected:
  virtual Task<> persist(QSet<QString> keys) = 0;
};

class ScreenTimeSelection : public SelectionToggle {
 public:
  QSet<QString> build(Ref& ref) override;

 protected:
  Task<> persist(QSet<QString> keys) override;
};

class FocusSelection : public SelectionToggle {
 public:
  QSet<QString> build(Ref& ref) override;

 protected:
  Task<> persist(QSet<QString> keys) override;
};

inline const NotifierProvider<ScreenTimeSelection> screenTimeSelectionProvider{
    {.name = "screenTimeSelectionProvider"}};
inline const NotifierProvider<FocusSelection> focusSelectionProvider{{.name = "focusSelectionProvider"}};

// Today's counted screen-time seconds.
extern const FutureProvider<double> countedScreenTimeSecondsProvider;

// Counted screen-time seconds of the last seven logical days, oldest first, today last.
extern const FutureProvider<QList<double>> screenTimeHistorySecondsProvider;

// Today's soft-focus seconds; computing it rewrites this device's soft study sessions of today.
extern const FutureProvider<double> softFocusSyncProvider;

}  // namespace pm
