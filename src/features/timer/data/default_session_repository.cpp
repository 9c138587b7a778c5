#include "features/timer/data/default_session_repository.h"

#include "core/async/clock.h"
#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/services/backend_writes.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/store/open_box_safe.h"
#include "core/utils/json_read.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/utils/log.h"

#include <QTimeZone>

#include <algorithm>
#include <set>

namespace pm {

namespace {

const QString kCollection = QStringLiteral("sessions");
const QString kSoft = QStringLiteral("soft");
const QString kSport = QStringLiteral("sport");

QString jsonText(const Json& record, const char* key) {
  return json_read::looseText(json_read::field(record, key));
}

// Some keys of a session's backend form, for partial updates.
Json sessionFields(const Session& session, std::initializer_list<const char*> keys) {
  const Json all = store::recordJson<Json>(session);
  Json out = Json::object();
  for (const char* key : keys) out[key] = all.at(key);
  return out;
}

std::string utf8(const QString& text) { return text.toStdString(); }

// A midnight that happens twice (a clock set back at 00:00) is its first occurrence, as the date helpers decide.
QDateTime localMidnight(const QDate& date) { return LarchwellDateUtils::atHour(date, 0); }

Task<> sendUpdate(std::shared_ptr<PocketBase> pb, QString id, Json body) {
  try {
    co_await pb->collection(kCollection).update(id, body);
  } catch (...) {
    logLine(QStringLiteral("[session] update failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace

QString sessionStartedAtText(const Session& session) {
  const QDateTime start = session.completedAt.addSecs(-session.durationSeconds).toUTC();
  return start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

Task<> DefaultSessionRepository::init(store::BoxStore& store) {
  store.openBoxBehind<Session>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_await store::openBoxSafe(
      QString::fromLatin1(usersBoxName),
      [&store] { return store.openUntypedBox(QString::fromLatin1(usersBoxName)); }, store);
}

DefaultSessionRepository::DefaultSessionRepository(std::shared_ptr<PocketBase> pb,
                                                   std::shared_ptr<store::Box<Session>> box,
                                                   std::shared_ptr<store::Box<store::Value>> users,
                                                   store::BoxStore* outboxStore)
    : _pb(std::move(pb)), _box(std::move(box)), _users(std::move(users)), _outboxStore(outboxStore) {
  if (!_box) throw Error(QStringLiteral("The sessions box is not open"));
  _boxSubscription = _box->listen([this](const store::BoxEvent& event) { onBoxEvent(event); });
}

DefaultSessionRepository::_Span DefaultSessionRepository::spanOf(const Session& s) {
  return _Span{s.completedAt.toMSecsSinceEpoch(), s.durationSeconds, s.source == kSoft, s.category == kSport};
}

const std::map<QString, DefaultSessionRepository::_Span>& DefaultSessionRepository::spans() const {
  if (!_spansReady) {
    _spans.clear();
    _box->forEach([&](const store::BoxKey& key, const Session& s) {
      _spans.emplace_hint(_spans.end(), key.toString(), spanOf(s));
    });
    _spansReady = true;
  }
  return _spans;
}

void DefaultSessionRepository::onBoxEvent(const store::BoxEvent& event) {
  if (!_spansReady) return;
  const QString key = event.key.toString();
  auto stored = event.deleted ? std::nullopt : _box->get(event.key);
  if (stored) {
    _spans.insert_or_assign(key, spanOf(*stored));
  } else {
    _spans.erase(key);
  }
}

std::shared_ptr<DefaultSessionRepository> DefaultSessionRepository::fromStore(std::shared_ptr<PocketBase> pb,
                                                                              store::BoxStore& store) {
  return std::make_shared<DefaultSessionRepository>(
      std::move(pb), store.openedBox<Session>(QString::fromLatin1(boxName)),
      store.openedBox<store::Value>(QString::fromLatin1(usersBoxName)), &store);
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<SessionRepository>);
const Provider<std::shared_ptr<SessionRepository>> sessionRepositoryProvider{
    [](Ref& ref) -> std::shared_ptr<SessionRepository> {
      return DefaultSessionRepository::fromStore(ref.watch(pbClientProvider));
    },
    {.name = "sessionRepositoryProvider"}};

QString DefaultSessionRepository::signedInUserId() const {
  if (!_pb || !_pb->authStore().hasRecord()) return {};
  return _pb->authStore().userId();
}

QString DefaultSessionRepository::ownerOf(const QString& id) const {
  if (!_users) return {};
  if (auto owner = store::settingsText(*_users, id)) return *owner;
  return {};
}

std::vector<Session> DefaultSessionRepository::getAll() const { return _box->values(); }

// The cached ends pick the sessions, so only those few are copied out of the box.
std::vector<Session> DefaultSessionRepository::sessionsTouching(qint64 fromMs, qint64 toMs) const {
  std::vector<Session> out;
  for (const auto& [id, span] : spans()) {
    if (!sessionTouches(span.endMs, span.durationSeconds, fromMs, toMs)) continue;
    if (auto s = _box->get(id)) out.push_back(std::move(*s));
  }
  return out;
}

Task<Session> DefaultSessionRepository::saveSession(bool completed, qint64 durationSeconds,
                                                    SaveSessionOptions options) {
  Q_UNUSED(completed);  // stored sessions are always complete
  const QString id = options.dedupKey ? pbDeterministicId(*options.dedupKey) : pbId();
  if (options.dedupKey) {
    if (auto existing = _box->get(id)) co_return *existing;
  }
  Session session;
  session.id = id;
  session.durationSeconds = durationSeconds;
  session.completedAt = options.completedAt ? *options.completedAt : appClock().now().toLocalTime();
  session.completed = true;
  session.mode = options.mode;
  session.syncedToServer = false;
  session.topicId = options.topicId;
  session.source = options.source;
  session.category = options.category;
  session.sportType = options.sportType;
  _box->put(id, session);
  const QString owner = signedInUserId();
  if (_users && !owner.isEmpty()) _users->put(id, store::Value::text(owner));
  startUpload(id);
  co_return session;
}

void DefaultSessionRepository::startUpload(const QString& id) {
  auto self = shared_from_this();
  // In the session's lane: an edit's or a delete's push goes after the upload.
  std::function<Task<>()> upload = [self, id]() { return _upload(self, id); };
  std::shared_ptr<Semaphore> lane = syncRecordLane(kCollection, id);
  startDetached(pbSyncGate().run([upload, lane]() -> Task<> { return lane->run(upload); }));
}

void DefaultSessionRepository::markSynced(const QString& id) {
  // Take the stored record again: a place may have been added while the upload ran.
  auto current = _box->get(id);
  if (!current) return;
  current->syncedToServer = true;
  _box->put(id, *current);
}

Task<> DefaultSessionRepository::_upload(std::shared_ptr<DefaultSessionRepository> self, QString id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QString user = self->signedInUserId();
    if (user.isEmpty()) co_return;
    const auto session = self->_box->get(id);
    if (!session || session->syncedToServer) co_return;
    // A session made for another account waits for that account.
    const QString owner = self->ownerOf(id);
    if (!owner.isEmpty() && owner != user) co_return;

    Json body = store::recordJson<Json>(*session);
    body["user"] = utf8(user);
    body["started_at"] = utf8(sessionStartedAtText(*session));

    std::exception_ptr failure;
    try {
      co_await self->_pb->collection(kCollection).create(body);
      self->markSynced(id);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }

    if (responseStatus(failure) == 400) {
      // Refused, most often because the id exists: another device of this user saved the same run.
      // It counts as sent only when the server shows that record as this user's own.
      if (co_await pbIsOwnRecord(self->_pb, kCollection, id, user)) {
        self->markSynced(id);
      } else {
        logLine(QStringLiteral("[session] sync rejected: ") + describeException(failure));
      }
      co_return;
    }
    logLine(QStringLiteral("[session] sync error attempt ") + QString::number(attempt) +
            QStringLiteral(": ") + describeException(failure));
    if (attempt == 0) co_await appClock().delay(std::chrono::seconds(3));
  }
}

void DefaultSessionRepository::syncPending() {
  if (!_pb || !_pb->authStore().isValid()) return;
  const QString user = signedInUserId();
  if (user.isEmpty()) return;
  _box->forEach([&](const store::BoxKey&, const Session& s) {
    if (s.syncedToServer) return;
    const QString owner = ownerOf(s.id);
    if (!owner.isEmpty() && owner != user) return;
    startUpload(s.id);
  });
}

Task<> DefaultSessionRepository::updateSession(QString id, qint64 durationSeconds, QDateTime completedAt,
                                               std::optional<QString> topicId, bool clearTopic) {
  auto stored = _box->get(id);
  if (!stored) co_return;
  Session next = *stored;
  next.durationSeconds = durationSeconds;
  next.completedAt = completedAt;
  if (clearTopic) {
    next.topicId.reset();
  } else if (topicId) {
    next.topicId = topicId;
  }
  _box->put(id, next);
  const QString user = signedInUserId();
  if (user.isEmpty()) co_return;
  auto pb = _pb;
  if (_outboxStore) {
    // Pending until the server took it: the full sync would otherwise put the server's older copy back.
    // Also before the upload counted as sent: an earlier create may have landed with its answer lost,
    // and the upload then only confirms the server's older copy. The whole record goes, so that a
    // session missing on the server arrives whole. Another account's session waits for its upload.
    const QString owner = ownerOf(id);
    if (!owner.isEmpty() && owner != user) co_return;
    Json body = store::recordUploadBody<Json>(next);
    body["started_at"] = utf8(sessionStartedAtText(next));
    pushUpsert(pb, kCollection, id, std::move(body), false, QStringLiteral("session"), *_outboxStore);
    co_return;
  }
  if (!next.syncedToServer) co_return;
  Json body = sessionFields(next, {"duration", "topic_id"});
  body["started_at"] = utf8(sessionStartedAtText(next));
  startDetached(sendUpdate(pb, id, body));
}

Task<> DefaultSessionRepository::deleteSession(QString id) {
  _box->remove(id);
  if (_users) _users->remove(id);
  if (_pb && _outboxStore) pushDelete(_pb, kCollection, id, *_outboxStore);
  else if (_pb) startDetached(pbDeleteRecord(_pb, kCollection, id));
  co_return;
}

Task<> DefaultSessionRepository::clearAll() {
  _box->clear();
  if (_users) _users->clear();
  co_return;
}

Task<> DefaultSessionRepository::saveRecord(Session session) {
  _box->put(session.id, session);
  co_return;
}

Task<> DefaultSessionRepository::pushLocationUpdate(Session session) {
  if (signedInUserId().isEmpty() || !session.syncedToServer) co_return;
  auto pb = _pb;
  const Json body = sessionFields(session, {"lat", "lon", "location_id"});
  try {
    co_await pb->collection(kCollection).update(session.id, body);
  } catch (...) {
    logLine(QStringLiteral("[session] location update failed: ") +
            describeException(std::current_exception()));
  }
}

Task<> DefaultSessionRepository::tagSessionLocationIfEmpty(QString id, CapturedPosition position) {
  if (signedInUserId().isEmpty()) co_return;
  auto self = shared_from_this();
  if (auto stored = _box->get(id); stored && !stored->hasCoords() && stored->locationId.isEmpty()) {
    stored->lat = position.lat;
    stored->lon = position.lon;
    stored->locationId = position.locationId;
    _box->put(id, *stored);
  }
  auto pb = _pb;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::exception_ptr failure;
    try {
      const Json record = co_await pb->collection(kCollection).getOne(id);
      const auto lat = json_read::number(record, "lat");
      const auto lon = json_read::number(record, "lon");
      const bool realCoord = lat && lon && !(*lat == 0 && *lon == 0);
      if (realCoord || !jsonText(record, "location_id").isEmpty()) co_return;
      Json body = Json::object();
      body["lat"] = position.lat;
      body["lon"] = position.lon;
      body["location_id"] = utf8(position.locationId);
      co_await pb->collection(kCollection).update(id, body);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    const int status = responseStatus(failure);
    if (status == 404) {
      // The device that saved the session may not have uploaded it yet.
      if (attempt < 3) co_await appClock().delay(std::chrono::seconds(3));
      continue;
    }
    if (status >= 400 && status <= 499) {
      logLine(QStringLiteral("[session] tag-if-empty failed: ") + describeException(failure));
    } else {
      logLine(QStringLiteral("[session] tag-if-empty error: ") + describeException(failure));
    }
    co_return;
  }
}

int DefaultSessionRepository::todayStudySeconds(int dayCutoffHour) const {
  const QDateTime now = appClock().now().toLocalTime();
  const QDateTime today = LarchwellDateUtils::logicalDay(now, dayCutoffHour);
  const qint64 beginMs = LarchwellDateUtils::atHour(today.date(), dayCutoffHour).toMSecsSinceEpoch();
  qint64 total = 0;
  for (const auto& [id, span] : spans()) {
    if (span.endMs < beginMs || span.sport) continue;
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(span.endMs);
    const auto slices = LarchwellDateUtils::daySlices(end.addSecs(-span.durationSeconds), end, dayCutoffHour);
    total += slices.value(today, 0);
  }
  return static_cast<int>(total);
}

namespace {

// The logical day of now under the cut-off hour, as epoch milliseconds [from, to).
std::pair<qint64, qint64> logicalTodayMs(int dayCutoffHour) {
  const QDateTime now = appClock().now().toLocalTime();
  const QDate day = LarchwellDateUtils::logicalDay(now, dayCutoffHour).date();
  return {LarchwellDateUtils::atHour(day, dayCutoffHour).toMSecsSinceEpoch(),
          LarchwellDateUtils::atHour(day.addDays(1), dayCutoffHour).toMSecsSinceEpoch()};
}

}  // namespace

qint64 DefaultSessionRepository::todayHardStudySeconds(int dayCutoffHour) const {
  const auto [fromMs, toMs] = logicalTodayMs(dayCutoffHour);
  qint64 total = 0;
  for (const auto& [id, span] : spans()) {
    if (span.soft || span.sport || span.endMs < fromMs || span.endMs >= toMs) continue;
    total += span.durationSeconds;
  }
  return total;
}

QString DefaultSessionRepository::softSessionSeed(qint64 endMs, qint64 seconds) const {
  if (_deviceId.isEmpty() && _outboxStore) _deviceId = thisDeviceId(*_outboxStore);
  return QStringLiteral("soft|") + _deviceId + QLatin1Char('|') + QString::number(endMs) + QLatin1Char('|') +
         QString::number(seconds);
}

std::vector<Session> DefaultSessionRepository::softSessionsHere(qint64 fromMs, qint64 toMs) const {
  std::vector<Session> out;
  for (const auto& [id, span] : spans()) {
    if (!span.soft || span.endMs < fromMs || span.endMs >= toMs) continue;
    if (id != pbDeterministicId(softSessionSeed(span.endMs, span.durationSeconds)))
      continue;  // another device's
    if (auto s = _box->get(id)) out.push_back(std::move(*s));
  }
  return out;
}

Task<> DefaultSessionRepository::deleteSessions(std::vector<Session> sessions) {
  for (const Session& s : sessions) co_await deleteSession(s.id);
}

Task<> DefaultSessionRepository::saveSoftSession(QDateTime end, qint64 seconds) {
  SaveSessionOptions options;
  options.source = kSoft;
  options.completedAt = end;
  options.dedupKey = softSessionSeed(end.toMSecsSinceEpoch(), seconds);
  co_await saveSession(true, seconds, options);
}

Task<> DefaultSessionRepository::upsertSoftSessionForToday(qint64 seconds, int dayCutoffHour) {
  auto self = shared_from_this();
  const auto [fromMs, toMs] = logicalTodayMs(dayCutoffHour);
  const std::vector<Session> soft = softSessionsHere(fromMs, toMs);
  if (seconds <= 0 && soft.empty()) co_return;
  if (seconds > 0 && soft.size() == 1 && soft.front().durationSeconds == seconds) co_return;
  co_await deleteSessions(soft);
  if (seconds <= 0) co_return;

  const qint64 nowMs = appClock().now().toMSecsSinceEpoch();
  qint64 endMs = nowMs;
  for (const auto& [id, span] : spans()) {
    if (span.soft || span.sport || span.endMs < fromMs || span.endMs >= toMs) continue;
    endMs = std::min(endMs, span.endMs - span.durationSeconds * 1000);
  }
  if (endMs - seconds * 1000 < fromMs) endMs = fromMs + seconds * 1000;
  endMs = std::min(endMs, nowMs);
  co_await saveSoftSession(QDateTime::fromMSecsSinceEpoch(endMs), seconds);
}

Task<> DefaultSessionRepository::replaceSoftSessionsForToday(std::vector<SoftSpan> spans) {
  auto self = shared_from_this();
  const QDate today = appClock().now().toLocalTime().date();
  const qint64 fromMs = localMidnight(today).toMSecsSinceEpoch();
  const qint64 toMs = localMidnight(today.addDays(1)).toMSecsSinceEpoch();
  std::set<std::pair<qint64, qint64>> wanted;
  std::vector<std::pair<QDateTime, qint64>> toSave;
  for (const SoftSpan& span : spans) {
    const qint64 seconds = (span.end.toMSecsSinceEpoch() - span.start.toMSecsSinceEpoch()) / 1000;
    if (seconds < 1) continue;
    if (wanted.emplace(span.end.toMSecsSinceEpoch(), seconds).second) toSave.emplace_back(span.end, seconds);
  }
  const std::vector<Session> soft = softSessionsHere(fromMs, toMs);
  std::set<std::pair<qint64, qint64>> stored;
  for (const Session& s : soft) stored.emplace(s.completedAt.toMSecsSinceEpoch(), s.durationSeconds);
  if (stored == wanted) co_return;
  co_await deleteSessions(soft);
  for (const auto& [end, seconds] : toSave) co_await saveSoftSession(end, seconds);
}

}  // namespace pm
