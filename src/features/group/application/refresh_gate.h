#pragma once

#include "core/async/clock.h"
#include "core/di/di.h"
#include "core/services/pocketbase/realtime_service.h"

#include <memory>

namespace pm {

// One build of a provider that a realtime subscription (and maybe a timer) refreshes. A trigger never
// rebuilds inside its callback: the provider is invalidated on the next turn of the event loop. Triggers
// that arrive while the build still fetches cause one more build after it, not one each. Ends with the
// build: later triggers do nothing, and the subscription and timer it holds are cancelled.
class RefreshGate : public std::enable_shared_from_this<RefreshGate> {
 public:
  // Made at the start of a build; it counts as fetching until fetched().
  static std::shared_ptr<RefreshGate> attach(Ref& ref);

  bool alive() const { return _alive; }
  void trigger();
  // The fetch ended: a trigger that came meanwhile rebuilds now.
  void fetched();
  // Keeps a subscription to end with the build (at once when the build already ended).
  void hold(UnsubscribeFunc unsubscribe);
  // Another provider invalidated together with this one.
  void alsoInvalidate(const ProviderBase& provider) { _also.push_back(&provider); }
  // A one-shot timer on the app clock that triggers a rebuild.
  void refreshAfter(Millis delay);

 private:
  void schedule();
  void end();

  Ref* _ref = nullptr;
  std::vector<const ProviderBase*> _also;
  bool _alive = true;
  bool _fetching = true;
  bool _dirty = false;
  bool _scheduled = false;
  UnsubscribeFunc _unsubscribe;
  std::unique_ptr<Timer> _timer;
};

}  // namespace pm
