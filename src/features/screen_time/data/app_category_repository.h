#pragma once

#include "core/async/task.h"

namespace pm {

// The store of app categories, subcategories, rules and detected apps. Its start-up step opens their
// four boxes one after the other (the default categories come with the categories' own behaviour).
class AppCategoryRepository {
 public:
  static Task<> init();
};

}  // namespace pm
