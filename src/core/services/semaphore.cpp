#include "core/services/semaphore.h"

namespace pm {

Task<> Semaphore::acquire() {
  if (_inUse < _maximum) {
    ++_inUse;
    co_await detail::nextTurn();
    co_return;
  }
  detail::Completion<> turn;
  _waiters.push_back(turn);
  co_await turn;
}

void Semaphore::release() {
  if (!_waiters.empty()) {
    // The permit passes straight to the oldest waiter; the count stays.
    auto next = _waiters.front();
    _waiters.pop_front();
    next.complete();
    return;
  }
  if (_inUse > 0) --_inUse;
}

}  // namespace pm
