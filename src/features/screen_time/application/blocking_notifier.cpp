#include "features/screen_time/application/blocking_notifier.h"

#include "features/screen_time/data/screen_time_repository.h"

namespace pm {

BlockingState BlockingNotifier::build(Ref& ref) {
  _repository = ref.watch(screenTimeRepositoryProvider);
  return BlockingState{_repository->hasSelection()};
}

Task<> BlockingNotifier::pickApps() {
  auto self = retain();
  auto repository = _repository;
  co_await repository->presentAppPicker();
  if (!mounted()) co_return;
  setState(BlockingState{true});
}

}  // namespace pm
