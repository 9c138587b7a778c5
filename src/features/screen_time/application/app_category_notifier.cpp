#include "features/screen_time/application/app_category_notifier.h"

namespace pm {

QList<AppCategory> AppCategoryNotifier::build(Ref&) { return {}; }

}  // namespace pm
