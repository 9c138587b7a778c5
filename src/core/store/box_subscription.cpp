#include "core/store/box_subscription.h"

#include <algorithm>

namespace pm::store {

int BoxListeners::add(BoxListener listener) {
  const int id = _nextId++;
  _entries.emplace_back(id, std::make_shared<BoxListener>(std::move(listener)));
  return id;
}

void BoxListeners::remove(int id) {
  std::erase_if(_entries, [id](const auto& e) { return e.first == id; });
}

void BoxListeners::notify(const BoxEvent& event) const {
  // A copy, so callbacks may change the list; a callback removed meanwhile is skipped.
  const auto snapshot = _entries;
  for (const auto& [id, callback] : snapshot) {
    const bool stillThere =
        std::any_of(_entries.begin(), _entries.end(), [id = id](const auto& e) { return e.first == id; });
    if (stillThere) (*callback)(event);
  }
}

BoxSubscription& BoxSubscription::operator=(BoxSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    _listeners = std::move(other._listeners);
    _id = other._id;
    other._id = 0;
  }
  return *this;
}

void BoxSubscription::reset() {
  if (_id != 0)
    if (auto l = _listeners.lock()) l->remove(_id);
  _id = 0;
  _listeners.reset();
}

}  // namespace pm::store
