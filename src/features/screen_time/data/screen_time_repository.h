#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box.h"
#include "core/store/box_store.h"

#include <memory>

namespace pm {

// Screen-time device state in the `settings` box. Its start-up step opens that untyped box plainly:
// a failure to open reaches the caller.
class ScreenTimeRepository {
 public:
  static Task<> init();
  // The one getter of the open `settings` box.
  static std::shared_ptr<store::Box<store::Value>> _box();

  // Whether an app-blocking selection has been saved on this device.
  bool hasSelection() const;
  // Shows the application picker, then marks a selection as saved (the write is not awaited).
  Task<> presentAppPicker();
};

extern const Provider<std::shared_ptr<ScreenTimeRepository>> screenTimeRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<ScreenTimeRepository>);

}  // namespace pm
