#pragma once

#include "core/di/di.h"
#include "core/router/app_router.h"
#include "app/app_routes.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/timer/application/timer_running.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pm::test {

// A root container whose signed-in state and timer flag the test sets, over a store in a temporary
// folder (the onboarding flag and the refresh signal live in its settings box).
class RouterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.init(dir.path());
    store::setAppStore(&boxes);
    store::settingsBox(boxes);
    rebuildContainer();
  }
  void TearDown() override {
    setRootContainer(nullptr);
    container.reset();
    settle();
    store::setAppStore(nullptr);
  }

  void rebuildContainer() {
    setRootContainer(nullptr);
    container.reset();
    std::vector<Override> overrides{
        authStateProvider.overrideWith([this](Ref&, Emitter<std::optional<AppUser>> emit) {
          authEmit = std::make_shared<Emitter<std::optional<AppUser>>>(emit);
          emit(signedInAtStart ? std::optional<AppUser>(AppUser{QStringLiteral("u1"), {}, {}, {}}) : std::nullopt);
        }),
        timerRunningProvider.overrideWith([](Ref& ref) { return ref.watch(fakeTimerRunning); }),
        joinCodeHandlerProvider.overrideWithValue([this](const QString& code) { codes << code; }),
    };
    overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    setRootContainer(container.get());
  }

  std::shared_ptr<AppRouter> router() { return container->read(appRouterProvider); }
  void setTimerRunning(bool running) { container->notifier(fakeTimerRunning).setState(running); }
  void setOnboardingSeen(bool seen) {
    store::settingsBox(boxes)->put(settings_keys::seenOnboarding, store::Value::boolean(seen));
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  inline static const StateProvider<bool> fakeTimerRunning{[](Ref&) { return false; }, {.name = "fakeTimerRunning"}};

  QTemporaryDir dir;
  store::BoxStore boxes;
  std::unique_ptr<ProviderContainer> container;
  std::shared_ptr<Emitter<std::optional<AppUser>>> authEmit;
  bool signedInAtStart = false;
  std::vector<Override> extraOverrides;  // added to the container by rebuildContainer
  QStringList codes;
};

}  // namespace pm::test
