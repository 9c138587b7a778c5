#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/di/di.h"
#include "core/services/remote_timer_state.h"
#include "core/services/stats_publish.h"
#include "platform/app_lifecycle.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pm {

class PocketBase;
class StatsSyncService;

// A per-user sync service as the root state runs it: started at sign-in, stopped and started again by
// a reconnect, stopped at sign-out.
class RootSyncService {
 public:
  virtual ~RootSyncService() = default;
  virtual Task<> start() = 0;
  virtual Task<> stop() = 0;
  // Every subscription of the service holds.
  virtual bool isStarted() const = 0;
};

// How the root state makes its four sync services. The app's own make the real services; tests wrap
// them to watch the order of starts and stops.
struct RootServiceFactory {
  using ChangeCallback = std::function<void()>;
  using TimerCallback = std::function<void(const RemoteTimerState& state, bool fromFetch)>;
  struct Timer {
    std::shared_ptr<RootSyncService> service;
    std::shared_ptr<TimerStatePublisher> publisher;
  };

  std::function<std::shared_ptr<RootSyncService>(std::shared_ptr<PocketBase>, ChangeCallback)> session;
  std::function<Timer(std::shared_ptr<PocketBase>, TimerCallback)> timer;
  std::function<std::shared_ptr<RootSyncService>(std::shared_ptr<PocketBase>, ChangeCallback)> data;
  std::function<std::shared_ptr<RootSyncService>(std::shared_ptr<PocketBase>, ChangeCallback)> usage;
};

RootServiceFactory defaultRootServices();

// Where the root state registers the timer-state sync service and the statistics publisher of the
// signed-in session; none while signed out.
extern const StateProvider<std::shared_ptr<TimerStatePublisher>> runningTimerPublisherProvider;
extern const StateProvider<std::shared_ptr<StatsPublishTarget>> runningStatsPublisherProvider;

// The root scope's overrides that reach the lower layers' stand-ins: the timer's and the statistics'
// publishing targets follow the root state's services, and the published progress of each category is
// the feature's own.
std::vector<Override> rootStateOverrides();

// The state of the root view: follows the signed-in state for the life of the process. Sign-in sets
// the per-user sync services up, sign-out tears them down; a realtime disconnect or a resume
// reconnects them; their change reports become provider invalidations after the next frame. While signed
// in, writes the server refused are sent again every minute and after a reconnect.
class LarchwellAppState : public QObject, public std::enable_shared_from_this<LarchwellAppState> {
  Q_OBJECT

 public:
  static constexpr Millis kReconnectDelay{3000};
  static constexpr Millis kMaxReconnectDelay{60000};
  // How often, while signed in, writes the server refused are sent again.
  static constexpr Millis kPendingWritesInterval{60000};

  // Make it with std::make_shared; the container outlives the state's synchronous work (its tasks do
  // not touch the container once disposed).
  explicit LarchwellAppState(ProviderContainer& container,
                             RootServiceFactory services = defaultRootServices());
  ~LarchwellAppState() override;

  void initState();
  void dispose();
  void didChangeAppLifecycleState(AppLifecycleState state);

  bool mounted() const { return _mounted; }
  bool signedIn() const { return _signedIn; }
  bool reconnecting() const { return _reconnecting; }
  bool tearingDown() const { return _teardownFuture != nullptr; }
  bool reconnectPending() const { return _reconnectTimer && _reconnectTimer->isActive(); }
  bool pendingWritesArmed() const { return _pendingWritesTimer && _pendingWritesTimer->isActive(); }
  ProviderContainer* capturedContainer() const { return _container; }
  const std::shared_ptr<RootSyncService>& sessionSync() const { return _sessionSync; }
  const std::shared_ptr<RootSyncService>& timerSync() const { return _timerSync; }
  const std::shared_ptr<RootSyncService>& dataSync() const { return _dataSync; }
  const std::shared_ptr<RootSyncService>& usageSync() const { return _usageSync; }
  const std::shared_ptr<StatsSyncService>& statsSync() const { return _statsSync; }

  Task<> _teardown();
  Task<> _reconnect();

 private:
  struct PendingTeardown {
    std::vector<std::function<void()>> then;
  };

  void _handleAuthChange(bool signedIn);
  void _setup(std::shared_ptr<PocketBase> pb);
  void _startTeardown();
  void _syncHealth();
  void _postFrame(std::function<void()> action);
  void _invalidateSessions();
  void _invalidateData();
  void _invalidateUsage();
  void _invalidateAll();
  void _onRemoteTimerState(const RemoteTimerState& state, bool fromFetch = false);
  void _onRealtimeDisconnected();
  void _armReconnect(Millis delay);
  void _retryLater();
  void _pushPendingWrites();

  static Task<> _refreshToken(std::shared_ptr<PocketBase> pb);
  static Task<> _startTimerSync(std::weak_ptr<LarchwellAppState> weak,
                                std::shared_ptr<RootSyncService> service);
  static Task<> _materializeExams(std::weak_ptr<LarchwellAppState> weak, ProviderContainer* container);
  static Task<> _runFullSync(std::weak_ptr<LarchwellAppState> weak, std::shared_ptr<PocketBase> pb);
  static Task<> _runTeardown(std::shared_ptr<LarchwellAppState> self);
  static Task<> _awaitTeardown(std::shared_ptr<LarchwellAppState> self,
                               std::shared_ptr<PendingTeardown> pending);
  static Task<> _reconnectPass(std::shared_ptr<LarchwellAppState> self);
  static Task<> _pendingWritesPass(std::shared_ptr<LarchwellAppState> self, std::shared_ptr<PocketBase> pb);
  static Task<> _usageAfterSoftFocus(std::weak_ptr<LarchwellAppState> weak, ProviderContainer* container);

  ProviderContainer* _root;
  RootServiceFactory _services;
  bool _mounted = false;

  std::shared_ptr<RootSyncService> _sessionSync;
  std::shared_ptr<RootSyncService> _timerSync;
  std::shared_ptr<RootSyncService> _dataSync;
  std::shared_ptr<RootSyncService> _usageSync;
  std::shared_ptr<StatsSyncService> _statsSync;
  std::shared_ptr<PocketBase> _pb;
  QMetaObject::Connection _disconnectHook;
  ProviderContainer* _container = nullptr;
  bool _signedIn = false;
  std::shared_ptr<PendingTeardown> _teardownFuture;
  std::unique_ptr<Timer> _reconnectTimer;
  bool _reconnecting = false;
  bool _reconnectAgain = false;
  // Passes in a row that left a service down; each retry waits twice as long as the one before.
  int _reconnectFailures = 0;
  std::unique_ptr<Timer> _pendingWritesTimer;
  bool _pushingPendingWrites = false;

  Subscription _auth;
  std::optional<bool> _lastAuth;
  QMetaObject::Connection _lifecycle;
};

}  // namespace pm
