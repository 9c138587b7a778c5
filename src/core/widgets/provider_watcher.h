#pragma once

#include "core/di/di.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <vector>

namespace pm {

// What a widget sees of the container. Watches made during a build pass ask for a rebuild when they
// change and last until the next pass; listens last as long as the widget.
class WidgetRef {
 public:
  WidgetRef(ProviderContainer& container, std::function<void()> onWatchedChange)
      : _container(&container), _onWatchedChange(std::move(onWatchedChange)) {}
  WidgetRef(const WidgetRef&) = delete;
  WidgetRef& operator=(const WidgetRef&) = delete;

  template <typename P>
  typename P::Value watch(const P& provider) {
    _watches.push_back(_container->listen(
        provider, [this](const auto&) { _onWatchedChange(); }, false, [this](std::exception_ptr) { _onWatchedChange(); }));
    return _container->read(provider);
  }
  template <typename P, typename F>
  typename Selected<P, F>::Value watch(const Selected<P, F>& selected) {
    _watches.push_back(_container->listen(
        selected, [this](const auto&) { _onWatchedChange(); }, false, [this](std::exception_ptr) { _onWatchedChange(); }));
    return _container->read(selected);
  }
  template <typename P>
  typename P::Value read(const P& provider) {
    return _container->read(provider);
  }
  template <typename N>
  N& notifier(const NotifierProvider<N>& provider) {
    return _container->notifier(provider);
  }
  template <typename P>
  Task<typename P::Element::Data> future(const P& provider) {
    return _container->future(provider);
  }
  template <typename P, typename F>
  void listen(const P& provider, F onChange, bool fireImmediately = false, ErrorCallback onError = {}) {
    _listens.push_back(_container->listen(provider, std::move(onChange), fireImmediately, std::move(onError)));
  }
  void invalidate(const ProviderBase& provider) { _container->invalidate(provider); }
  void invalidate(const FamilyBase& family) { _container->invalidate(family); }
  ProviderContainer& container() const { return *_container; }

 private:
  friend class ProviderWatcher;
  ProviderContainer* _container;
  std::function<void()> _onWatchedChange;
  std::vector<Subscription> _watches;
  std::vector<Subscription> _listens;
};

// Runs a widget's build function with a WidgetRef, and runs it again (once per event-loop turn, however
// many watched values changed) when something it watched changes. A child of the widget: its watches
// and listens end with the widget.
class ProviderWatcher : public QObject {
 public:
  using Build = std::function<void(WidgetRef&)>;
  // The container defaults to the root container.
  ProviderWatcher(QObject* owner, Build build, ProviderContainer* container = nullptr);

  WidgetRef& ref() { return _ref; }
  // Builds now; a failing build reaches the crash hook.
  void rebuildNow();
  void scheduleRebuild();
  int buildCount() const { return _builds; }

 private:
  Build _build;
  WidgetRef _ref;
  bool _scheduled = false;
  int _builds = 0;
};

// A widget whose content is made by build(ref): built when first shown (or by rebuildNow()), rebuilt
// when a watched provider changes.
class ConsumerWidget : public QWidget {
 public:
  explicit ConsumerWidget(QWidget* parent = nullptr, ProviderContainer* container = nullptr);

  void rebuildNow() { _watcher->rebuildNow(); }
  int buildCount() const { return _watcher->buildCount(); }

 protected:
  virtual void build(WidgetRef& ref) = 0;
  WidgetRef& ref() { return _watcher->ref(); }
  void showEvent(QShowEvent* event) override;

 private:
  ProviderWatcher* _watcher;
};

}  // namespace pm
