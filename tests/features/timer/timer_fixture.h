#pragma once

#include "core/di/di.h"
#include "core/services/location_service.h"
#include "core/services/notification_service.h"
#include "core/services/remote_timer_state.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/studying_group_members_provider.h"
#include "features/home/data/category_settings_repository.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/application/topic_name_lookup.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/session_repository.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace pm::test {

// Everything the timer reaches, recorded in one list so tests can check the order of calls.
struct CallLog {
  QStringList calls;
  void add(const QString& call) { calls << call; }
  int indexOf(const QString& prefix) const;
  bool has(const QString& prefix) const { return indexOf(prefix) >= 0; }
};

struct SavedCall {
  qint64 durationSeconds = 0;
  SaveSessionOptions options;
};

class FakeSessionRepository : public SessionRepository {
 public:
  explicit FakeSessionRepository(CallLog& log) : _log(log) {}
  std::vector<SavedCall> saved;
  std::vector<std::pair<QString, CapturedPosition>> tagged;
  bool failNextSave = false;
  bool slowSave = false;  // the save completes 10 s (virtual) later

  std::vector<Session> getAll() const override { return {}; }
  Task<Session> saveSession(bool, qint64 durationSeconds, SaveSessionOptions options) override;
  Task<> updateSession(QString, qint64, QDateTime, std::optional<QString>, bool) override { co_return; }
  Task<> deleteSession(QString) override { co_return; }
  Task<> saveRecord(Session) override { co_return; }
  Task<> clearAll() override { co_return; }
  void syncPending() override {}
  Task<> pushLocationUpdate(Session) override { co_return; }
  Task<> tagSessionLocationIfEmpty(QString id, CapturedPosition position) override {
    tagged.emplace_back(id, position);
    co_return;
  }
  int todayStudySeconds(int) const override { return 0; }
  qint64 todayHardStudySeconds(int) const override { return 0; }
  Task<> upsertSoftSessionForToday(qint64, int) override { co_return; }
  Task<> replaceSoftSessionsForToday(std::vector<SoftSpan>) override { co_return; }

 private:
  CallLog& _log;
};

class FakePublisher : public TimerStatePublisher {
 public:
  explicit FakePublisher(CallLog& log) : _log(log) {}
  std::vector<RemoteTimerState> published;
  std::function<void(const RemoteTimerState&)> forward;
  void publish(const RemoteTimerState& state) override;

 private:
  CallLog& _log;
};

class FakeLocation : public LocationService {
 public:
  explicit FakeLocation(CallLog& log) : _log(log) {}
  std::optional<CapturedPosition> position;
  Task<std::optional<CapturedPosition>> captureCoords() override {
    _log.add(QStringLiteral("captureCoords"));
    co_return position;
  }
  Task<> captureForSession(QString sessionId) override {
    _log.add(QStringLiteral("captureForSession ") + sessionId);
    co_return;
  }
  Task<> applyCapturedToSession(QString sessionId, CapturedPosition) override {
    _log.add(QStringLiteral("applyCaptured ") + sessionId);
    co_return;
  }

 private:
  CallLog& _log;
};

class FakeNotifications : public LocalNotifications {
 public:
  explicit FakeNotifications(CallLog& log) : _log(log) {}
  Task<> show(NotificationRequest request) override {
    _log.add(QStringLiteral("notify ") + request.title + QStringLiteral(" ") + request.body);
    co_return;
  }
  Task<> cancel(int id) override {
    _log.add(QStringLiteral("cancel ") + QString::number(id));
    co_return;
  }

 private:
  CallLog& _log;
};

// One device: a store with its `settings` box, a container with fakes, and the timer.
class TimerDevice {
 public:
  TimerDevice(CallLog& log, store::BoxStore& store, std::optional<QString> userId = QStringLiteral("u1"));
  ~TimerDevice();
  TimerNotifier& timer() { return container->notifier(timerProvider); }
  TimerState state() { return container->read(timerProvider); }
  // The timer publishes to `publisher` from now on (as while signed in with sync running).
  void attachPublisher() { container->notifier(publisherAttached).setState(true); }
  int sessionsRevision() { return container->read(sessionsRevisionProvider); }

  inline static const StateProvider<bool> publisherAttached{[](Ref&) { return false; }, {.name = "publisherAttached"}};

  CallLog& log;
  std::vector<qint64> blockedUntil;  // app blocking asked at each start, until these instants
  std::shared_ptr<FakeSessionRepository> sessions;
  std::shared_ptr<FakePublisher> publisher;
  std::shared_ptr<FakeLocation> location;
  std::unique_ptr<ProviderContainer> container;
};

// A temporary store made the app's store, with the `settings` box open.
class TempStore {
 public:
  TempStore();
  ~TempStore();
  store::BoxStore store;
  std::shared_ptr<store::Box<store::Value>> settings;
  std::optional<QString> persisted() const;

 private:
  QTemporaryDir _dir;
};

RemoteTimerState remoteState(const QString& status, const QString& mode, qint64 total, qint64 elapsed,
                             qint64 startedAt, qint64 publishedAt, const QString& user = QStringLiteral("u1"));

}  // namespace pm::test
