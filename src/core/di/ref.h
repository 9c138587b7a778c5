#pragma once

#include "core/async/task.h"
#include "core/di/element.h"

#include <functional>
#include <memory>
#include <vector>

namespace pm {

template <typename N>
class NotifierProvider;

// What a provider's builder (and a state holder) sees of the container. One Ref per build: when the
// value is invalidated or disposed the Ref retires, its dispose callbacks run and its listeners close;
// watch/read/listen on a retired Ref throw, so a late async step cannot wire itself back in.
class Ref {
 public:
  Ref(ProviderContainer& container, ElementBase* element) : _container(&container), _element(element) {}
  ~Ref();
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // Reads a provider and rebuilds this one when it changes.
  template <typename P>
  typename P::Value watch(const P& provider);
  // Reads a selected part and rebuilds this one only when that part changes.
  template <typename P, typename F>
  typename Selected<P, F>::Value watch(const Selected<P, F>& selected);
  // Reads once, without depending on it.
  template <typename P>
  typename P::Value read(const P& provider);
  template <typename N>
  N& readNotifier(const NotifierProvider<N>& provider);
  // The value of a future or stream provider once it is settled; rebuilds this one when that provider
  // starts over (not when its pending value arrives).
  template <typename P>
  Task<typename P::Element::Data> watchFuture(const P& provider);
  // Listens while this value lives; closed on rebuild and disposal.
  template <typename P, typename F>
  void listen(const P& provider, F onChange, bool fireImmediately = false, ErrorCallback onError = {});

  // Runs when this value is invalidated, rebuilt or disposed (at once when that already happened).
  void onDispose(std::function<void()> callback);
  // Keeps an auto-dispose value until it is invalidated, even when nobody uses it.
  void keepAlive();
  void invalidate(const ProviderBase& provider);
  void invalidate(const FamilyBase& family);
  void invalidateSelf();

  bool mounted() const { return _element != nullptr; }
  ProviderContainer& container() const;
  // The element this Ref builds for; null once retired.
  ElementBase* element() const { return _element; }

 private:
  friend class ElementBase;
  ElementBase& live() const;
  void retire();

  ProviderContainer* _container;
  ElementBase* _element;
  std::vector<std::function<void()>> _disposers;
  std::vector<Subscription> _subscriptions;
};

}  // namespace pm
