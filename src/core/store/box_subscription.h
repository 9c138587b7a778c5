#pragma once

#include "core/store/box_key.h"

#include <functional>
#include <memory>
#include <vector>

namespace pm::store {

// One change of a box: a key that was put (deleted false) or removed (deleted true).
struct BoxEvent {
  BoxKey key;
  bool deleted = false;
};

using BoxListener = std::function<void(const BoxEvent&)>;

// The listeners of one box. Callbacks may subscribe or unsubscribe while being called.
class BoxListeners {
 public:
  int add(BoxListener listener);
  void remove(int id);
  void notify(const BoxEvent& event) const;
  bool empty() const { return _entries.empty(); }

 private:
  std::vector<std::pair<int, std::shared_ptr<BoxListener>>> _entries;
  int _nextId = 1;
};

// Unsubscribes when destroyed (or on reset()). Movable, not copyable.
class BoxSubscription {
 public:
  BoxSubscription() = default;
  BoxSubscription(std::weak_ptr<BoxListeners> listeners, int id) : _listeners(std::move(listeners)), _id(id) {}
  BoxSubscription(BoxSubscription&& other) noexcept { *this = std::move(other); }
  BoxSubscription& operator=(BoxSubscription&& other) noexcept;
  BoxSubscription(const BoxSubscription&) = delete;
  BoxSubscription& operator=(const BoxSubscription&) = delete;
  ~BoxSubscription() { reset(); }

  void reset();
  bool isActive() const { return _id != 0 && !_listeners.expired(); }

 private:
  std::weak_ptr<BoxListeners> _listeners;
  int _id = 0;
};

}  // namespace pm::store
