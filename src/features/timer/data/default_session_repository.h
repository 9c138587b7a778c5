#pragma once

#include "core/store/box.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "core/store/value.h"
#include "features/timer/data/session_repository.h"

#include <map>
#include <memory>

namespace pm {

class PocketBase;

// The session store over the local box `sessions` and the backend collection `sessions`.
// Which user a session was made for is kept beside it in the box `session_users` (session id ->
// user id), so that one user's unsent sessions never go up under another user's account.
class DefaultSessionRepository : public SessionRepository,
                                 public std::enable_shared_from_this<DefaultSessionRepository> {
 public:
  static constexpr char boxName[] = "sessions";
  static constexpr char usersBoxName[] = "session_users";

  // Start-up: opens both boxes; the records of `sessions` are read on a worker thread
  // (BoxStore::openBoxBehind), `session_users` through openBoxSafe.
  static Task<> init(store::BoxStore& store = store::appStore());

  // `pb` may be null (no backend: everything stays local). With `outboxStore`, a delete stays marked
  // pending there until the server accepted it.
  DefaultSessionRepository(std::shared_ptr<PocketBase> pb, std::shared_ptr<store::Box<Session>> box,
                           std::shared_ptr<store::Box<store::Value>> users,
                           store::BoxStore* outboxStore = nullptr);
  // The boxes opened by init().
  static std::shared_ptr<DefaultSessionRepository> fromStore(std::shared_ptr<PocketBase> pb,
                                                             store::BoxStore& store = store::appStore());

  std::vector<Session> getAll() const override;
  std::vector<Session> sessionsTouching(qint64 fromMs, qint64 toMs) const override;
  Task<Session> saveSession(bool completed, qint64 durationSeconds, SaveSessionOptions options = {}) override;
  Task<> updateSession(QString id, qint64 durationSeconds, QDateTime completedAt,
                       std::optional<QString> topicId = std::nullopt, bool clearTopic = false) override;
  Task<> deleteSession(QString id) override;
  Task<> saveRecord(Session session) override;
  Task<> clearAll() override;
  void syncPending() override;
  Task<> pushLocationUpdate(Session session) override;
  Task<> tagSessionLocationIfEmpty(QString id, CapturedPosition position) override;
  int todayStudySeconds(int dayCutoffHour) const override;
  qint64 todayHardStudySeconds(int dayCutoffHour = 0) const override;
  Task<> upsertSoftSessionForToday(qint64 seconds, int dayCutoffHour = 0) override;
  Task<> replaceSoftSessionsForToday(std::vector<SoftSpan> spans) override;

  // The user a session was made for; empty when it was made signed out or came from the server.
  QString ownerOf(const QString& id) const;

 private:
  QString signedInUserId() const;  // empty when the auth store holds no user record
  void startUpload(const QString& id);
  static Task<> _upload(std::shared_ptr<DefaultSessionRepository> self, QString id);
  Task<> uploadOnce(QString id);
  // This device's soft sessions ending in [fromMs, toMs).
  std::vector<Session> softSessionsHere(qint64 fromMs, qint64 toMs) const;
  Task<> deleteSessions(std::vector<Session> sessions);
  // A soft session's id says which device made it: derived from the device, its end and its length.
  QString softSessionSeed(qint64 endMs, qint64 seconds) const;
  Task<> saveSoftSession(QDateTime end, qint64 seconds);
  void markSynced(const QString& id);

  // What the day figures read of each session, with the end as epoch milliseconds: converting local
  // date-times is the costly part, so it is done once per change instead of once per query.
  struct _Span {
    qint64 endMs = 0;
    qint64 durationSeconds = 0;
    bool soft = false;
    bool sport = false;
  };
  static _Span spanOf(const Session& session);
  const std::map<QString, _Span>& spans() const;
  void onBoxEvent(const store::BoxEvent& event);

  std::shared_ptr<PocketBase> _pb;
  std::shared_ptr<store::Box<Session>> _box;
  std::shared_ptr<store::Box<store::Value>> _users;
  store::BoxStore* _outboxStore;
  mutable std::map<QString, _Span> _spans;
  mutable bool _spansReady = false;
  mutable QString _deviceId;
  store::BoxSubscription _boxSubscription;
};

// The ISO-8601 UTC text of a session's start ("2026-01-01T10:00:00.000Z").
QString sessionStartedAtText(const Session& session);

}  // namespace pm
