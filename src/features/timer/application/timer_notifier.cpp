#include "features/timer/application/timer_notifier.h"

#include "core/services/notification_service.h"
#include "core/services/pb_ids.h"
#include "core/services/stats_publish.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "core/utils/log.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/studying_group_members_provider.h"
#include "features/home/data/category_settings_repository.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/application/topic_name_lookup.h"
#include "features/timer/data/session_repository.h"
#include "features/timer/domain/active_session_codec.h"
#include "features/timer/domain/remote_state_rules.h"
#include "platform/menu_bar_channel.h"
#include "platform/screen_time_channel.h"

#include <algorithm>

namespace pm {

const NotifierProvider<TimerNotifier> timerProvider{{.name = "timerProvider"}};

namespace {

std::shared_ptr<store::Box<store::Value>> openSettingsBox() {
  return store::appStore().openedBox<store::Value>(QString::fromLatin1(settings_keys::boxName));
}

qint64 clampWall(qint64 v) { return std::clamp<qint64>(v, 0, kWallElapsedMax); }
int clampCap(qint64 v) { return static_cast<int>(std::clamp<qint64>(v, 0, kChronoCapSeconds)); }

// The settings record in force; its defaults when it cannot be read, so a notification switch never
// stands in the way of saving a session.
CategorySettings settingsSnapshot(Ref& ref) {
  try {
    return ref.read(categorySettingsRepositoryProvider)->get();
  } catch (...) {
    return CategorySettings{};
  }
}

}  // namespace

qint64 TimerNotifier::nowEpoch() {
  const qint64 ms = appClock().nowMs();
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TimerState TimerNotifier::build(Ref& ref) {
  ref.onDispose([this] { _cancelTicker(); });
  ref.listen(studyingGroupMembersProvider, [this](const AsyncValue<std::vector<GroupMember>>& next) {
    if (next.isLoading() || !mounted() || !state().isRunning()) return;
    const int members = next.hasValue() ? static_cast<int>(next.value()->size()) : 0;
    startDetached(MenuBarChannel::updatePeople(members + 1));
  });
  // The place-aware location service opens the sessions and places repositories, which an idle
  // timer does not need: it is read when a run comes back here, or when one starts or ends.
  if (auto restored = _restore()) {
    _location = ref.read(locationServiceProvider);
    return *restored;
  }
  return TimerState::idle();
}

std::optional<TimerState> TimerNotifier::_restore() {
  auto box = openSettingsBox();
  if (!box) return std::nullopt;
  const auto text = store::settingsText(*box, settings_keys::activeSession);
  if (!text) return std::nullopt;
  std::optional<TimerState> restored = decodeActiveSession(*text);
  if (!restored) {
    box->remove(settings_keys::activeSession);
    return std::nullopt;
  }
  TimerState& s = *restored;
  const qint64 e = _wallElapsed(s);
  if (s.mode == TimerMode::timer && e >= s.totalSeconds) {
    // The countdown ran out while the application was closed: nothing is saved.
    box->remove(settings_keys::activeSession);
    return std::nullopt;
  }
  s.elapsedSeconds = s.mode == TimerMode::chrono ? clampCap(e) : static_cast<int>(e);
  return s;
}

void TimerNotifier::_persistActive() {
  const TimerState& s = state();
  if (!s.isRunning()) {
    _clearPersist();
    return;
  }
  auto box = openSettingsBox();
  if (!box) return;
  box->put(settings_keys::activeSession, store::Value::text(encodeActiveSession(s)));
}

void TimerNotifier::_clearPersist() {
  if (auto box = openSettingsBox()) box->remove(settings_keys::activeSession);
}

void TimerNotifier::_clearPersistFor(qint64 anchor) {
  auto box = openSettingsBox();
  if (!box) return;
  const auto text = store::settingsText(*box, settings_keys::activeSession);
  const auto persisted = text ? activeSessionAnchor(*text) : std::nullopt;
  // A run started or adopted meanwhile has written its own state: leave it.
  if (persisted && *persisted != anchor) return;
  box->remove(settings_keys::activeSession);
}

void TimerNotifier::_startTicker() {
  _cancelTicker();
  _ticker = appClock().periodic(std::chrono::seconds(1), [this] { _tick(); });
}

void TimerNotifier::_cancelTicker() {
  if (_ticker) _ticker->cancel();
  _ticker.reset();
}

void TimerNotifier::_tick() {
  if (!mounted()) return;
  const TimerState& s = state();
  if (!s.isRunning()) return;
  const qint64 c = std::max<qint64>(qint64(s.elapsedSeconds) + 1, _wallElapsed(s));
  if (s.isDoneAt(c)) {
    startDetached(_complete());
    return;
  }
  setState(s.copyWith({.elapsedSeconds = static_cast<int>(c)}));
}

qint64 TimerNotifier::_wallElapsed(const TimerState& s) const {
  if (s.startedAtEpoch == 0) return s.elapsedSeconds;
  return clampWall(nowEpoch() - s.startedAtEpoch);
}

void TimerNotifier::_publishState() {
  const TimerState& s = state();
  const int elapsed = clampCap(s.isRunning() ? _wallElapsed(s) : s.elapsedSeconds);
  const qint64 now = nowEpoch();
  if (_watermark < now) _watermark = now;
  if (!mounted()) return;
  const auto service = ref().read(timerStatePublisherProvider);
  if (!service) return;
  RemoteTimerState r;
  r.status = timerStatusName(s.status);
  r.mode = timerModeName(s.mode);
  r.totalSeconds = s.totalSeconds;
  r.elapsedSeconds = elapsed;
  r.startedAtEpoch = s.isRunning() ? s.anchor() : 0;
  r.publishedAtEpoch = now;
  r.topicId = s.topicId;
  r.mood = s.mood;
  service->publish(r);
}

std::optional<QString> TimerNotifier::_signedInUserId() const {
  if (!mounted()) return std::nullopt;
  const auto user = currentAuthUser(ref().read(authStateProvider));
  if (!user || user->id.isEmpty()) return std::nullopt;
  return user->id;
}

std::optional<QString> TimerNotifier::_sessionDedupKey() const {
  const auto user = _signedInUserId();
  const qint64 anchor = state().anchor();
  if (!user || anchor == 0) return std::nullopt;
  return QStringLiteral("hard:") + *user + QLatin1Char(':') + QString::number(anchor);
}

void TimerNotifier::setMode() {
  if (state().isRunning()) return;
  setState(state().copyWith(
      {.status = TimerStatus::idle, .totalSeconds = 0, .elapsedSeconds = 0, .mode = TimerMode::chrono}));
}

void TimerNotifier::start() {
  if (state().isRunning()) return;
  // Haptic feedback has no counterpart on the desktop.
  _captureStartLocation();
  _startTicker();
  const qint64 now = nowEpoch();
  setState(state().copyWith({.status = TimerStatus::running, .startedAtEpoch = now, .originStartedAtEpoch = now}));
  _persistActive();
  _publishState();
  _updateTimerNotification();
  startDetached(MenuBarChannel::startTimer(_peopleStudying(), now));
  // Blocking runs until the planned end: half a day for a count-up run. Not waited for.
  const TimerState& started = state();
  const qint64 planned = started.mode == TimerMode::timer
                             ? std::max<qint64>(0, qint64(started.totalSeconds) - started.elapsedSeconds)
                             : 43'200;
  startDetached(ScreenTimeChannel::startBlocking(now + planned));
}

int TimerNotifier::_peopleStudying() {
  const auto members = ref().read(studyingGroupMembersProvider);
  return 1 + (members.hasValue() ? static_cast<int>(members.value()->size()) : 0);
}

void TimerNotifier::_updateTimerNotification() {
  const TimerState& s = state();
  std::optional<QString> topicName;
  if (s.topicId) topicName = ref().read(topicNameLookupProvider)(*s.topicId);
  const bool enabled = settingsSnapshot(ref()).notifyTimerOngoing;
  startDetached(showTimerNotification(s.elapsedSeconds, enabled, topicName));
}

void TimerNotifier::_endSessionSurfaces() {
  startDetached(cancelTimerNotification());
  startDetached(MenuBarChannel::stopTimer());
}

Task<> TimerNotifier::stop() {
  if (!state().isRunning()) co_return;
  auto self = retain();
  _cancelTicker();
  const TimerState before = state();
  const int elapsed = clampCap(_wallElapsed(before));
  const SaveSessionOptions options = _saveOptions(before);
  const qint64 anchor = before.anchor();
  auto repository = ref().read(sessionRepositoryProvider);

  TimerState idle = TimerState::idle();
  idle.topicId = before.topicId;
  setState(idle);
  _publishState();
  _endSessionSurfaces();

  if (elapsed < kMinStoppedSessionSeconds) {
    _clearPersistFor(anchor);
    co_return;
  }
  try {
    co_await _saveRun(repository, elapsed, options, anchor);
  } catch (...) {
    // Logged by the save; the run stays under "active_session", so it comes back after a restart and
    // can be saved then.
  }
}

Task<> TimerNotifier::_complete() {
  auto self = retain();
  _cancelTicker();
  _endSessionSurfaces();
  const TimerState before = state();
  const int duration = before.finishedDuration(before.elapsedSeconds);
  setState(before.copyWith({.status = TimerStatus::completed}));
  auto service = ref().read(timerStatePublisherProvider);
  const SaveSessionOptions options = _saveOptions(before);
  auto repository = ref().read(sessionRepositoryProvider);

  // A failure is kept under "active_session": after a restart the run is restored past its end and
  // saved then.
  co_await _saveRun(repository, duration, options, before.anchor());
  if (!mounted()) {
    if (service) {
      RemoteTimerState idle;
      idle.status = QStringLiteral("idle");
      idle.mode = QStringLiteral("timer");
      idle.publishedAtEpoch = nowEpoch();
      service->publish(idle);
    }
    co_return;
  }
  startDetached(showSessionComplete(duration, settingsSnapshot(ref()).notifyOnSessionComplete));
  if (state().status != TimerStatus::completed) co_return;
  setState(state().copyWith({.status = TimerStatus::idle, .elapsedSeconds = 0}));
  _publishState();
}

SaveSessionOptions TimerNotifier::_saveOptions(const TimerState& run) const {
  SaveSessionOptions options;
  options.mode = timerModeName(run.mode);
  options.topicId = run.topicId;
  options.dedupKey = _sessionDedupKey();
  return options;
}

Task<Session> TimerNotifier::_saveRun(std::shared_ptr<SessionRepository> repository, int durationSeconds,
                                      SaveSessionOptions options, qint64 anchor) {
  Session saved;
  try {
    saved = co_await repository->saveSession(true, durationSeconds, options);
  } catch (...) {
    logLine(QStringLiteral("[timer] session save failed: ") + describeException(std::current_exception()));
    throw;
  }
  // The callers hold the holder's object; its state and container are checked before use.
  _clearPersistFor(anchor);
  _tagSessionLocation(saved);
  if (mounted()) {
    _refreshStudyViews();
    triggerStatsPublish(ref());
  }
  co_return saved;
}

void TimerNotifier::_refreshStudyViews() {
  if (!mounted()) return;
  bumpSessionsRevision(ref());
}

void TimerNotifier::setTopic(std::optional<QString> topicId) {
  setState(state().copyWith({.topicId = topicId, .clearTopic = !topicId.has_value()}));
}

void TimerNotifier::updateTopic(std::optional<QString> topicId) {
  setTopic(std::move(topicId));
  if (!state().isRunning()) return;
  _persistActive();
  _publishState();
}

void TimerNotifier::updateMood(const QString& mood) {
  const std::optional<QString> value = mood.isEmpty() ? std::nullopt : std::optional<QString>(mood);
  setState(state().copyWith({.mood = value, .clearMood = !value.has_value()}));
  if (!state().isRunning()) return;
  _persistActive();
  _publishState();
}

void TimerNotifier::republishIfActive() {
  if (state().isRunning()) _publishState();
}

void TimerNotifier::syncFromWallClock() {
  if (!state().isRunning()) return;
  const int e = static_cast<int>(_wallElapsed(state()));
  setState(state().copyWith({.elapsedSeconds = e}));
  if (state().isDoneAt(e)) {
    startDetached(_complete());
    return;
  }
  resumeTicker();
}

void TimerNotifier::resumeTicker() {
  if (!state().isRunning() || hasTicker()) return;
  _startTicker();
  // A run restored at start: the tray's clock and the ongoing notification come back with it.
  startDetached(MenuBarChannel::startTimer(_peopleStudying(), state().startedAtEpoch));
  _updateTimerNotification();
}

// ---------------------------------------------------------------------------------------------------
// Places

void TimerNotifier::_captureStartLocation() {
  _startPosition.reset();
  const quint64 generation = ++_captureGeneration;
  auto self = std::static_pointer_cast<TimerNotifier>(retain());
  if (!_location) _location = ref().read(locationServiceProvider);
  auto location = _location;
  startDetached([](std::shared_ptr<TimerNotifier> self, std::shared_ptr<LocationService> location,
                   quint64 generation) -> Task<> {
    auto position = co_await location->captureCoords();
    // A later start forgets this capture.
    if (position && self->_captureGeneration == generation) self->_startPosition = position;
  }(self, location, generation));
}

void TimerNotifier::_tagSessionLocation(const Session& session) {
  if (!_location && mounted()) _location = ref().read(locationServiceProvider);
  auto location = _location;
  if (!location) return;  // a run that neither started nor came back here, saved after the holder went
  if (_startPosition) {
    startDetached(location->applyCapturedToSession(session.id, *_startPosition));
  } else {
    startDetached(location->captureForSession(session.id));
  }
  _startPosition.reset();
}

void TimerNotifier::_tagSharedSessionFromHere() {
  const auto key = _sessionDedupKey();
  if (!key) return;
  const QString id = pbDeterministicId(*key);
  if (!_location) _location = ref().read(locationServiceProvider);
  auto location = _location;
  auto repository = ref().read(sessionRepositoryProvider);
  startDetached([](std::shared_ptr<LocationService> location, std::shared_ptr<SessionRepository> repository,
                   QString id) -> Task<> {
    auto position = co_await location->captureCoords();
    if (position) startDetached(repository->tagSessionLocationIfEmpty(id, *position));
  }(location, repository, id));
}

// ---------------------------------------------------------------------------------------------------
// Remote states

bool TimerNotifier::_shouldApply(const RemoteTimerState& r, bool fromFetch, bool sameRun) {
  const TimerState& local = state();
  if (fromFetch) {
    if (r.status != QLatin1String("running") && local.isRunning() && local.anchor() > 0 &&
        r.publishedAtEpoch < local.anchor())
      return false;
    _watermark = r.publishedAtEpoch;
    return true;
  }
  // A state without a publication instant counts as older than anything this device has seen.
  if (!sameRun && r.publishedAtEpoch < _watermark) return false;
  if (r.publishedAtEpoch > _watermark) _watermark = r.publishedAtEpoch;
  return true;
}

void TimerNotifier::applyRemote(const RemoteTimerState& r, bool fromFetch) {
  const qint64 now = nowEpoch();
  if (const auto problem = remoteStateProblem(r, _signedInUserId(), now)) {
    logLine(QStringLiteral("[timer] remote state ignored: ") + *problem);
    return;
  }
  const TimerMode remoteMode = r.mode == QLatin1String("chrono") ? TimerMode::chrono : TimerMode::timer;
  const bool remoteRunning = r.status == QLatin1String("running");
  bool sameRun = remoteRunning && state().isRunning();
  if (sameRun && fromFetch && r.startedAtEpoch > 0) sameRun = r.startedAtEpoch == state().anchor();

  if (!_shouldApply(r, fromFetch, sameRun)) return;

  if (r.status == QLatin1String("idle") || r.status == QLatin1String("paused")) {
    if (state().status == TimerStatus::idle) return;
    // The device that ended the run saves it under the shared id; nothing is saved or published here.
    _cancelTicker();
    _clearPersist();
    _endSessionSurfaces();
    setState(TimerState::idle());
    return;
  }
  if (!remoteRunning) return;

  qint64 c = r.publishedAtEpoch >= 1 ? r.elapsedSeconds + (now - r.publishedAtEpoch) : r.elapsedSeconds;
  c = clampWall(c);
  if (r.totalSeconds >= 1) c = std::clamp<qint64>(c, 0, r.totalSeconds);
  const qint64 newStart = now - c;
  const qint64 remoteAnchor = r.startedAtEpoch >= 1 ? r.startedAtEpoch : newStart;

  if (!sameRun) {
    _cancelTicker();
    TimerState adopted;
    adopted.status = TimerStatus::running;
    adopted.mode = remoteMode;
    adopted.totalSeconds = static_cast<int>(r.totalSeconds);
    adopted.elapsedSeconds = static_cast<int>(c);
    adopted.topicId = r.topicId;
    adopted.mood = r.mood;
    adopted.startedAtEpoch = newStart;
    adopted.originStartedAtEpoch = remoteAnchor;
    setState(adopted);
    // Read now: the run may end and be saved after the holder is gone, and is still tagged then.
    if (!_location) _location = ref().read(locationServiceProvider);
    _persistActive();
    _startTicker();
    _tagSharedSessionFromHere();
    _updateTimerNotification();
    startDetached(MenuBarChannel::startTimer(_peopleStudying(), newStart));
    return;
  }

  const TimerState& local = state();
  const bool earlierOrigin = r.startedAtEpoch >= 1 && r.startedAtEpoch < local.anchor();
  const bool shapeFromRemote = r.publishedAtEpoch >= 1 && (remoteMode == TimerMode::chrono || r.totalSeconds > 0);
  TimerState merged = local;
  if (shapeFromRemote) {
    merged.mode = remoteMode;
    merged.totalSeconds = static_cast<int>(r.totalSeconds);
  }
  merged.topicId = r.topicId;
  merged.mood = r.mood;
  if (earlierOrigin) {
    merged.startedAtEpoch = now - c;
    merged.originStartedAtEpoch = r.startedAtEpoch;
  } else {
    merged.originStartedAtEpoch = local.anchor();
  }
  setState(merged);
  if (earlierOrigin) {
    _persistActive();
    _publishState();
  }
}

}  // namespace pm
