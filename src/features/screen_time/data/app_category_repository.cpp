#include "features/screen_time/data/app_category_repository.h"

#include "core/store/open_box_safe.h"
#include "features/screen_time/domain/app_category.h"

namespace pm {

Task<> AppCategoryRepository::init() {
  co_await store::openBoxSafe<AppCategory>(QStringLiteral("app_categories"));
  co_await store::openBoxSafe<AppCategoryRule>(QStringLiteral("app_category_rules"));
  co_await store::openBoxSafe<DetectedApp>(QStringLiteral("detected_apps"));
  co_await store::openBoxSafe<AppSubcategory>(QStringLiteral("app_subcategories"));
}

}  // namespace pm
