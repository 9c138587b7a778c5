#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <memory>

namespace pm {

class ScreenTimeRepository;

// Whether an app-blocking selection has been saved.
struct BlockingState {
  bool selectionSaved = false;
  bool operator==(const BlockingState&) const = default;
};

class BlockingNotifier : public Notifier<BlockingState> {
 public:
  BlockingState build(Ref& ref) override;
  // Shows the picker; then, while still mounted, the state says a selection was saved.
  Task<> pickApps();

 private:
  std::shared_ptr<ScreenTimeRepository> _repository;
};

inline const NotifierProvider<BlockingNotifier> blockingProvider{{.name = "blockingProvider"}};

}  // namespace pm
