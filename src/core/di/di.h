#pragma once

// The provider container. Providers are global constants, found by address:
//
//   inline const Provider<int> answerProvider{[](Ref& ref) { return ref.watch(baseProvider) + 1; }};
//   inline const FutureProvider<Stats> statsProvider{[](Ref& ref) -> Task<Stats> { co_return ...; }};
//   inline const StreamProvider<User> userProvider{[](Ref& ref, Emitter<User> emit) { ...; ref.onDispose(...); }};
//   class TimerNotifier : public Notifier<TimerState> { TimerState build(Ref& ref) override; ... };
//   inline const NotifierProvider<TimerNotifier> timerProvider{{.name = "timerProvider"}};
//   inline const ProviderFamily<Breakdown, View> breakdownProvider{[](Ref& ref, const View& v) { ... }};
//
// Options: {.name = "...", .autoDispose = true}. A ProviderContainer holds the values; the app's one is
// rootContainer(). Widgets watch through core/widgets/provider_watcher.h.
#include "core/di/async_value.h"
#include "core/di/provider_container.h"
#include "core/di/providers.h"
