#pragma once

#include "core/async/task.h"
#include "core/di/provider_container.h"
#include "core/widgets/provider_watcher.h"
#include "features/screen_time/domain/categorized_usage.h"

#include <QList>
#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pm {

enum class SelectionMode { screenTime, focus };

// The categories and subcategories whose usage counts as screen time (or as soft focus), ticked over the
// groups shown, with the counted total below. Every tick goes to the mode's selection holder, which
// stores the whole set.
class ScreenTimeSelectionSheet : public ConsumerWidget {
  Q_OBJECT
 public:
  ScreenTimeSelectionSheet(QList<CategorizedUsage> groups, SelectionMode mode,
                           ProviderContainer* container = nullptr);
  QString countedTotalText() const;

 protected:
  void build(WidgetRef& ref) override;

 private:
  QList<CategorizedUsage> _groups;
  SelectionMode _mode;
  QSet<int> _expanded;
  QVBoxLayout* _list;
  QLabel* _total;
};

// Opens the sheet over the context's window; completes when it closes.
Task<> showScreenTimeSelectionSheet(QWidget* context, QList<CategorizedUsage> groups,
                                    SelectionMode mode = SelectionMode::screenTime,
                                    ProviderContainer* container = nullptr);

}  // namespace pm
