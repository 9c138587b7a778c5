#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/services/location_service.h"
#include "features/timer/domain/session.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace pm {

// The named arguments of saveSession.
struct SaveSessionOptions {
  QString mode = QStringLiteral("pomodoro");
  std::optional<QString> topicId;
  std::optional<QDateTime> completedAt;  // now when none
  std::optional<QString> dedupKey;       // the id is derived from it; none gives a random id
  QString source = QStringLiteral("hard");
  QString category = QStringLiteral("study");
  QString sportType;
};

// One span of focus-counted usage that becomes a soft session.
struct SoftSpan {
  QDateTime start;
  QDateTime end;
};

// Whether a session ending at endMs after durationSeconds (a negative one runs backwards) touches
// [fromMs, toMs).
inline bool sessionTouches(qint64 endMs, qint64 durationSeconds, qint64 fromMs, qint64 toMs) {
  const qint64 startMs =
      endMs - std::clamp<qint64>(durationSeconds, -(qint64(1) << 40), qint64(1) << 40) * 1000;
  return std::min(startMs, endMs) < toMs && std::max(startMs, endMs) >= fromMs;
}

// The store of sessions (study, soft, exam and sport alike) with its backend mirror.
class SessionRepository {
 public:
  virtual ~SessionRepository() = default;

  // Every session, in the box's order.
  virtual std::vector<Session> getAll() const = 0;
  // The sessions whose span (end back by the duration) touches [fromMs, toMs), in the box's order: what a
  // view of a few days reads instead of every session.
  virtual std::vector<Session> sessionsTouching(qint64 fromMs, qint64 toMs) const {
    std::vector<Session> out;
    for (Session& s : getAll())
      if (sessionTouches(s.completedAt.toMSecsSinceEpoch(), s.durationSeconds, fromMs, toMs))
        out.push_back(std::move(s));
    return out;
  }
  // The stored session, or the one already stored under the id derived from the dedup key.
  virtual Task<Session> saveSession(bool completed, qint64 durationSeconds, SaveSessionOptions options = {}) = 0;
  // Replaces duration, end and topic of a stored session (none when clearTopic); nothing for an unknown id.
  virtual Task<> updateSession(QString id, qint64 durationSeconds, QDateTime completedAt,
                               std::optional<QString> topicId = std::nullopt, bool clearTopic = false) = 0;
  virtual Task<> deleteSession(QString id) = 0;
  // Stores the session as given under its id (a changed place tag); nothing goes to the backend.
  virtual Task<> saveRecord(Session session) = 0;
  // Empties the local box; the backend keeps its records.
  virtual Task<> clearAll() = 0;
  // Queues an upload of every unsynced session of the signed-in user; returns at once.
  virtual void syncPending() = 0;
  // Sends a synced session's place; completes when sent or failed.
  virtual Task<> pushLocationUpdate(Session session) = 0;
  // Tags a session taken over from another device, here and on the backend, unless it has a place.
  virtual Task<> tagSessionLocationIfEmpty(QString id, CapturedPosition position) = 0;
  // Study seconds (soft, exam and timed; not sport) that fall on today's logical day.
  virtual int todayStudySeconds(int dayCutoffHour) const = 0;
  // Whole durations of hard study sessions (not sport) that ended today: the logical day under the
  // cut-off hour (0: the calendar day).
  virtual qint64 todayHardStudySeconds(int dayCutoffHour = 0) const = 0;
  // Keeps at most one soft session of this device on today's logical day, with that length, ending
  // before the day's first hard session and never after now. Soft sessions of other devices stay.
  virtual Task<> upsertSoftSessionForToday(qint64 seconds, int dayCutoffHour = 0) = 0;
  // Keeps one soft session of this device per span of at least a second, in place of this device's
  // soft sessions of today's calendar day.
  virtual Task<> replaceSoftSessionsForToday(std::vector<SoftSpan> spans) = 0;
};

extern const Provider<std::shared_ptr<SessionRepository>> sessionRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<SessionRepository>);

}  // namespace pm
