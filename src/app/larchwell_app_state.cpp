#include "app/larchwell_app_state.h"

#include "core/async/frame_scheduler.h"
#include "core/services/pb_client.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "sync/data_sync_service.h"
#include "sync/full_sync.h"
#include "sync/session_sync_service.h"
#include "sync/stats_publisher.h"
#include "sync/timer_sync_service.h"
#include "sync/usage_sync_service.h"
#include "core/utils/log.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/deep_link_service.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/data/exam_repository.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/data/health_bridge.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/session_repository.h"

#include <algorithm>

namespace pm {

namespace {

// A service of the sync layer as the root state runs it.
template <typename S>
class SyncServiceAdapter : public RootSyncService {
 public:
  SyncServiceAdapter(std::shared_ptr<S> service, bool (*started)(const S&))
      : _service(std::move(service)), _started(started) {}
  Task<> start() override { return _service->start(); }
  Task<> stop() override { return _service->stop(); }
  bool isStarted() const override { return _started(*_service); }

 private:
  std::shared_ptr<S> _service;
  bool (*_started)(const S&);
};

template <typename S>
std::shared_ptr<RootSyncService> adapt(std::shared_ptr<S> service) {
  return std::make_shared<SyncServiceAdapter<S>>(std::move(service),
                                                 [](const S& s) { return s.isStarted(); });
}

// The adapter holds the service; these keep the adapter alive while its task runs.
Task<> startService(std::shared_ptr<RootSyncService> service) { co_await service->start(); }
Task<> stopService(std::shared_ptr<RootSyncService> service) { co_await service->stop(); }
Task<> publishStats(std::shared_ptr<StatsSyncService> stats) { co_await stats->publishAll(); }

Task<CategoryProgress> publishedStudy(Ref& ref) { co_return co_await ref.watchFuture(studyProgressProvider); }
Task<CategoryProgress> publishedSleep(Ref& ref) { co_return co_await ref.watchFuture(sleepProgressProvider); }
Task<CategoryProgress> publishedSport(Ref& ref) { co_return co_await ref.watchFuture(sportProgressProvider); }
Task<CategoryProgress> publishedScreenTime(Ref& ref) {
  co_return co_await ref.watchFuture(screenTimeProgressProvider);
}

QString seconds(Millis delay) { return QString::number(delay.count() / 1000) + QStringLiteral("s"); }

}  // namespace

RootServiceFactory defaultRootServices() {
  RootServiceFactory f;
  f.session = [](std::shared_ptr<PocketBase> pb, RootServiceFactory::ChangeCallback onChange) {
    return adapt(SessionSyncService::create(std::move(pb), std::move(onChange)));
  };
  f.timer = [](std::shared_ptr<PocketBase> pb, RootServiceFactory::TimerCallback callback) {
    std::shared_ptr<TimerSyncService> service = TimerSyncService::create(std::move(pb), std::move(callback));
    return RootServiceFactory::Timer{adapt(service), service};
  };
  f.data = [](std::shared_ptr<PocketBase> pb, RootServiceFactory::ChangeCallback onChange) {
    // A reconnect that leaves one collection unsubscribed is not done.
    std::shared_ptr<DataSyncService> service = DataSyncService::create(std::move(pb), std::move(onChange));
    return std::shared_ptr<RootSyncService>(std::make_shared<SyncServiceAdapter<DataSyncService>>(
        std::move(service), [](const DataSyncService& s) { return s.isFullyStarted(); }));
  };
  f.usage = [](std::shared_ptr<PocketBase> pb, RootServiceFactory::ChangeCallback onChange) {
    return adapt(UsageSyncService::create(std::move(pb), std::move(onChange)));
  };
  return f;
}

const StateProvider<std::shared_ptr<TimerStatePublisher>> runningTimerPublisherProvider{
    [](Ref&) { return std::shared_ptr<TimerStatePublisher>(); }, {.name = "runningTimerPublisherProvider"}};
const StateProvider<std::shared_ptr<StatsPublishTarget>> runningStatsPublisherProvider{
    [](Ref&) { return std::shared_ptr<StatsPublishTarget>(); }, {.name = "runningStatsPublisherProvider"}};

std::vector<Override> rootStateOverrides() {
  return {
      timerStatePublisherProvider.overrideWith(
          [](Ref& ref) { return ref.watch(runningTimerPublisherProvider); }),
      statsPublishTargetProvider.overrideWith(
          [](Ref& ref) { return ref.watch(runningStatsPublisherProvider); }),
      publishedStudyProgressProvider.overrideWith(publishedStudy),
      publishedSleepProgressProvider.overrideWith(publishedSleep),
      publishedSportProgressProvider.overrideWith(publishedSport),
      publishedScreenTimeProgressProvider.overrideWith(publishedScreenTime),
  };
}

LarchwellAppState::LarchwellAppState(ProviderContainer& container, RootServiceFactory services)
    : _root(&container), _services(std::move(services)) {}

LarchwellAppState::~LarchwellAppState() = default;

// ---------------------------------------------------------------------------------------------------
// Start and end

void LarchwellAppState::initState() {
  _mounted = true;
  _lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                       [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });

  // Reduced to one boolean: the listener hears only when being signed in changes.
  std::weak_ptr<LarchwellAppState> weak = weak_from_this();
  auto onAuth = [weak](const AsyncValue<std::optional<AppUser>>& value) {
    auto self = weak.lock();
    if (!self || !self->_mounted) return;
    const bool signedIn = isSignedIn(value);
    if (self->_lastAuth == signedIn) return;
    self->_lastAuth = signedIn;
    self->_handleAuthChange(signedIn);
  };
  _auth = _root->listen(authStateProvider, onAuth, true, [](std::exception_ptr) {});
  // A stream that had not answered yet reports nothing at once: the call at once is "signed out".
  if (!_lastAuth) _lastAuth = false;

  _postFrame([this] { _container = _root; });
  _postFrame([this] { _root->notifier(timerProvider).resumeTicker(); });
  _root->read(deepLinkServiceProvider)->start();
}

void LarchwellAppState::dispose() {
  if (!_mounted) return;
  QObject::disconnect(_lifecycle);
  _auth.close();
  _mounted = false;
  startDetached(_teardown());
}

// ---------------------------------------------------------------------------------------------------
// Sign-in and sign-out

void LarchwellAppState::_handleAuthChange(bool signedIn) {
  if (signedIn && !_signedIn) {
    _signedIn = true;
    std::shared_ptr<PocketBase> pb = _root->read(pbClientProvider);
    if (!_teardownFuture) {
      _setup(std::move(pb));
      return;
    }
    std::weak_ptr<LarchwellAppState> weak = weak_from_this();
    _teardownFuture->then.push_back([weak, pb] {
      auto self = weak.lock();
      if (self && self->_mounted && self->_signedIn) self->_setup(pb);
    });
    return;
  }
  if (!signedIn && _signedIn) {
    _signedIn = false;
    _startTeardown();
    _root->notifier(runningTimerPublisherProvider).setState(nullptr);
    _root->notifier(timerProvider).resetSyncWatermark();
  }
}

void LarchwellAppState::_setup(std::shared_ptr<PocketBase> pb) {
  std::weak_ptr<LarchwellAppState> weak = weak_from_this();
  _pb = pb;
  startDetached(_refreshToken(pb), QStringLiteral("zone"));

  _sessionSync = _services.session(pb, [weak] {
    if (auto self = weak.lock()) self->_invalidateSessions();
  });
  startDetached(startService(_sessionSync));

  RootServiceFactory::Timer timer =
      _services.timer(pb, [weak](const RemoteTimerState& state, bool fromFetch) {
        if (auto self = weak.lock()) self->_onRemoteTimerState(state, fromFetch);
      });
  _timerSync = timer.service;
  startDetached(_startTimerSync(weak, _timerSync));

  _dataSync = _services.data(pb, [weak] {
    if (auto self = weak.lock()) self->_invalidateData();
  });
  startDetached(startService(_dataSync));

  _usageSync = _services.usage(pb, [weak] {
    if (auto self = weak.lock()) self->_invalidateUsage();
  });
  startDetached(startService(_usageSync));

  if (!_container) _container = _root;
  _statsSync = StatsSyncService::create(pb, _container);
  _root->notifier(runningStatsPublisherProvider).setState(_statsSync);

  QObject::disconnect(_disconnectHook);
  _disconnectHook =
      connect(&pb->realtime(), &RealtimeService::disconnected, this, [this] { _onRealtimeDisconnected(); });

  _root->notifier(runningTimerPublisherProvider).setState(timer.publisher);

  _root->read(sessionRepositoryProvider)->syncPending();
  // Nights saved while signed out go up too.
  _root->read(sleepHistoryRepositoryProvider)->syncPending();
  startDetached(_materializeExams(weak, _root));
  startDetached(_runFullSync(weak, pb));
  _syncHealth();
  // A write the server refused (an outage that left realtime up) waits for this, not for the next start.
  _pendingWritesTimer = appClock().periodic(kPendingWritesInterval, [weak] {
    if (auto self = weak.lock()) self->_pushPendingWrites();
  });
}

Task<> LarchwellAppState::_refreshToken(std::shared_ptr<PocketBase> pb) {
  const QString token = pb->authStore().token();
  int status = 0;
  try {
    co_await pb->collection(QStringLiteral("users")).authRefresh();
  } catch (const ClientResponseError& error) {
    status = error.status();
  } catch (...) {
    // Offline and server failures keep the stored sign-in.
  }
  // Only the token that was refused: a sign-in made meanwhile stays.
  if ((status == 401 || status == 403) && pb->authStore().token() == token) pb->authStore().clear();
}

Task<> LarchwellAppState::_startTimerSync(std::weak_ptr<LarchwellAppState> weak,
                                          std::shared_ptr<RootSyncService> service) {
  std::exception_ptr failure;
  try {
    co_await service->start();
  } catch (...) {
    failure = std::current_exception();
  }
  if (auto self = weak.lock()) {
    self->_postFrame([weak] {
      if (auto self = weak.lock()) self->_root->notifier(timerProvider).republishIfActive();
    });
  }
  if (failure) std::rethrow_exception(failure);
}

Task<> LarchwellAppState::_materializeExams(std::weak_ptr<LarchwellAppState> weak,
                                            ProviderContainer* container) {
  std::shared_ptr<ExamRepository> exams = container->read(examRepositoryProvider);
  std::shared_ptr<SessionRepository> sessions = container->read(sessionRepositoryProvider);
  co_await exams->materializePastExams(*sessions);
  if (auto self = weak.lock()) self->_invalidateSessions();
}

Task<> LarchwellAppState::_runFullSync(std::weak_ptr<LarchwellAppState> weak,
                                       std::shared_ptr<PocketBase> pb) {
  FullSyncService sync(pb);
  const std::optional<QString> error = co_await sync.syncAll();
  if (error) logLine(QStringLiteral("[app] full sync: ") + *error);
  auto self = weak.lock();
  if (!self) co_return;
  self->_postFrame([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->_invalidateAll();
    if (std::shared_ptr<StatsSyncService> stats = self->_statsSync) startDetached(publishStats(stats));
  });
}

void LarchwellAppState::_startTeardown() {
  auto pending = std::make_shared<PendingTeardown>();
  _teardownFuture = pending;
  startDetached(_awaitTeardown(shared_from_this(), pending));
}

Task<> LarchwellAppState::_awaitTeardown(std::shared_ptr<LarchwellAppState> self,
                                         std::shared_ptr<PendingTeardown> pending) {
  std::exception_ptr failure;
  try {
    co_await _runTeardown(self);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self->_teardownFuture == pending) self->_teardownFuture.reset();
  for (const auto& next : pending->then) next();
  if (failure) std::rethrow_exception(failure);
}

Task<> LarchwellAppState::_teardown() { return _runTeardown(shared_from_this()); }

Task<> LarchwellAppState::_runTeardown(std::shared_ptr<LarchwellAppState> self) {
  self->_reconnectTimer.reset();
  self->_reconnectFailures = 0;
  self->_pendingWritesTimer.reset();
  QObject::disconnect(self->_disconnectHook);
  self->_pb.reset();
  std::vector<Task<>> stops;
  for (std::shared_ptr<RootSyncService>* field :
       {&self->_sessionSync, &self->_timerSync, &self->_dataSync, &self->_usageSync}) {
    if (*field) stops.push_back(stopService(*field));
    field->reset();
  }
  if (self->_statsSync) {
    self->_statsSync->dispose();
    self->_statsSync.reset();
    // A tear-down at dispose runs while the container is still there; nothing below touches it.
    self->_root->notifier(runningStatsPublisherProvider).setState(nullptr);
  }
  std::exception_ptr failure;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    try {
      co_await std::move(stops[i]);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------------
// Reconnect

void LarchwellAppState::_onRealtimeDisconnected() {
  if (!_signedIn) return;
  logLine(QStringLiteral("[app] realtime disconnected — reconnecting in 3s"));
  _armReconnect(kReconnectDelay);
}

void LarchwellAppState::_armReconnect(Millis delay) {
  std::weak_ptr<LarchwellAppState> weak = weak_from_this();
  _reconnectTimer = appClock().singleShot(delay, [weak] {
    auto self = weak.lock();
    if (self && self->_signedIn) startDetached(self->_reconnect());
  });
}

void LarchwellAppState::_retryLater() {
  if (!_signedIn || !_mounted) return;
  ++_reconnectFailures;
  const Millis delay =
      std::min(kMaxReconnectDelay, Millis(kReconnectDelay.count() << std::min(_reconnectFailures - 1, 5)));
  logLine(QStringLiteral("[app] reconnect incomplete — retrying in ") + seconds(delay));
  _armReconnect(delay);
}

Task<> LarchwellAppState::_reconnect() { return _reconnectPass(shared_from_this()); }

Task<> LarchwellAppState::_reconnectPass(std::shared_ptr<LarchwellAppState> self) {
  if (self->_reconnecting) {
    self->_reconnectAgain = true;
    co_return;
  }
  self->_reconnecting = true;
  std::exception_ptr failure;
  bool complete = true;
  std::shared_ptr<RootSyncService> LarchwellAppState::*const fields[] = {
      &LarchwellAppState::_sessionSync, &LarchwellAppState::_timerSync, &LarchwellAppState::_dataSync,
      &LarchwellAppState::_usageSync};
  try {
    for (std::size_t i = 0; i < 4; ++i) {
      // Read again at each step: a tear-down meanwhile drops the services.
      if (std::shared_ptr<RootSyncService> service = (*self).*fields[i]) co_await service->stop();
      if (std::shared_ptr<RootSyncService> service = (*self).*fields[i]) {
        co_await service->start();
        complete = complete && service->isStarted();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure && self->_mounted) {
    std::weak_ptr<LarchwellAppState> weak = self;
    self->_postFrame([weak] {
      if (auto self = weak.lock()) self->_root->notifier(timerProvider).republishIfActive();
    });
  }
  self->_reconnecting = false;
  if (failure) {
    // Realtime stays down until a later pass: that pass is scheduled here.
    self->_retryLater();
    std::rethrow_exception(failure);
  }
  if (self->_reconnectAgain && self->_signedIn) {
    self->_reconnectAgain = false;
    co_await _reconnectPass(self);
    co_return;
  }
  if (complete) {
    self->_reconnectFailures = 0;
    self->_pushPendingWrites();
  } else {
    self->_retryLater();
  }
}

// ---------------------------------------------------------------------------------------------------
// Pending writes

void LarchwellAppState::_pushPendingWrites() {
  if (!_signedIn || !_mounted || !_pb || _pushingPendingWrites) return;
  _pushingPendingWrites = true;
  startDetached(_pendingWritesPass(shared_from_this(), _pb));
}

Task<> LarchwellAppState::_pendingWritesPass(std::shared_ptr<LarchwellAppState> self,
                                             std::shared_ptr<PocketBase> pb) {
  std::exception_ptr failure;
  try {
    // Only unsynced records start an upload, and only marked collections a push: an empty pass sends nothing.
    self->_root->read(sessionRepositoryProvider)->syncPending();
    self->_root->read(sleepHistoryRepositoryProvider)->syncPending();
    const QString owner = pb->authStore().isValid() ? pb->authStore().userId() : QString();
    std::vector<Task<>> pushes;
    for (const QString& collection : collectionsWithPendingWrites(owner))
      pushes.push_back(pushPending(pb, collection));
    for (std::size_t i = 0; i < pushes.size(); ++i) co_await std::move(pushes[i]);
  } catch (...) {
    failure = std::current_exception();
  }
  self->_pushingPendingWrites = false;
  if (failure) std::rethrow_exception(failure);
}

void LarchwellAppState::didChangeAppLifecycleState(AppLifecycleState state) {
  if (state != AppLifecycleState::resumed || !_mounted) return;
  _root->notifier(timerProvider).syncFromWallClock();
  if (!_signedIn) return;
  _reconnectTimer.reset();
  startDetached(_reconnect());
  _syncHealth();
}

// ---------------------------------------------------------------------------------------------------
// Invalidations

void LarchwellAppState::_syncHealth() {
  const std::shared_ptr<HealthSyncService> health = _root->read(healthSyncServiceProvider);
  if (!health || health->importedCount() <= 0) return;
  _postFrame([this] {
    _root->invalidate(sportProvider);
    _root->invalidate(sportProgressProvider);
    _root->invalidate(sleepProgressProvider);
    _root->invalidate(weekTimelineProvider);
    _root->invalidate(todayTimelineProvider);
  });
}

void LarchwellAppState::_postFrame(std::function<void()> action) {
  std::weak_ptr<LarchwellAppState> weak = weak_from_this();
  afterNextFrame([weak, action = std::move(action)] {
    auto self = weak.lock();
    if (self && self->_mounted) action();
  });
}

void LarchwellAppState::_invalidateSessions() {
  _postFrame([this] {
    _root->invalidate(todayTimelineProvider);
    _root->invalidate(weekTimelineProvider);
    _root->invalidate(statsSummaryProvider);
  });
}

void LarchwellAppState::_invalidateData() {
  _postFrame([this] {
    _root->invalidate(topicProvider);
    _root->invalidate(homeProvider);
    _root->invalidate(todayTimelineProvider);
    _root->invalidate(weekTimelineProvider);
    _root->invalidate(appCategoryProvider);
    _root->invalidate(categorizedUsageProvider);
  });
}

void LarchwellAppState::_invalidateUsage() {
  std::weak_ptr<LarchwellAppState> weak = weak_from_this();
  _postFrame([this, weak] {
    _root->invalidate(usageFeedProvider);
    _root->invalidate(categorizedUsageProvider);
    startDetached(_usageAfterSoftFocus(weak, _root));
  });
}

Task<> LarchwellAppState::_usageAfterSoftFocus(std::weak_ptr<LarchwellAppState> weak,
                                               ProviderContainer* container) {
  try {
    // Recomputing it rewrites today's soft-focus sessions, which the study views then count.
    co_await container->future(softFocusSyncProvider);
    auto self = weak.lock();
    if (!self || !self->_mounted) co_return;
    container->invalidate(statsSummaryProvider);
    container->invalidate(studyProgressProvider);
    container->invalidate(todayTimelineProvider);
    container->invalidate(weekTimelineProvider);
  } catch (...) {
  }
}

void LarchwellAppState::_invalidateAll() {
  _invalidateSessions();
  _invalidateData();
  _invalidateUsage();
}

void LarchwellAppState::_onRemoteTimerState(const RemoteTimerState& state, bool fromFetch) {
  _postFrame([this, state, fromFetch] { _root->notifier(timerProvider).applyRemote(state, fromFetch); });
}

}  // namespace pm
