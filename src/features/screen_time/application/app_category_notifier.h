#pragma once

#include "core/di/di.h"
#include "features/screen_time/domain/app_category.h"

#include <QList>

namespace pm {

// The user's app categories, in list order; edits go through the repository and re-read the list.
class AppCategoryNotifier : public Notifier<QList<AppCategory>> {
 public:
  QList<AppCategory> build(Ref& ref) override;
};

inline const NotifierProvider<AppCategoryNotifier> appCategoryProvider{{.name = "appCategoryProvider"}};

}  // namespace pm
