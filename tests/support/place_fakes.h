#pragma once

// In-memory sessions and a scripted position source for the place tests.
#include "core/async/clock.h"
#include "core/services/geolocation.h"
#include "core/utils/error.h"
#include "features/timer/data/session_repository.h"

#include <QStringList>

#include <cmath>

namespace pm::test {

// Metres per degree of latitude on the sphere distanceMeters uses.
constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;
constexpr double kLat = 50.85;
constexpr double kLon = 4.35;
inline double northOf(double metres) { return kLat + metres / kMetresPerDegree; }

// Sessions in memory; saves and pushes are recorded in order.
class MemorySessions : public SessionRepository {
 public:
  std::vector<Session> sessions;
  QStringList calls;

  void add(const QString& id, std::optional<double> lat, std::optional<double> lon, const QString& place = {}) {
    Session s;
    s.id = id;
    s.durationSeconds = 600;
    s.completedAt = QDateTime::fromSecsSinceEpoch(1767225600);
    s.lat = lat;
    s.lon = lon;
    s.locationId = place;
    sessions.push_back(s);
  }
  const Session& get(const QString& id) const {
    for (const Session& s : sessions)
      if (s.id == id) return s;
    throw Error(QStringLiteral("no session ") + id);
  }

  std::vector<Session> getAll() const override { return sessions; }
  Task<> saveRecord(Session session) override {
    calls << QStringLiteral("save ") + session.id;
    for (Session& s : sessions)
      if (s.id == session.id) s = session;
    co_return;
  }
  Task<> pushLocationUpdate(Session session) override {
    calls << QStringLiteral("push ") + session.id;
    co_return;
  }
  Task<Session> saveSession(bool, qint64, SaveSessionOptions) override { co_return Session{}; }
  Task<> updateSession(QString, qint64, QDateTime, std::optional<QString>, bool) override { co_return; }
  Task<> deleteSession(QString) override { co_return; }
  Task<> clearAll() override { co_return; }
  void syncPending() override {}
  Task<> tagSessionLocationIfEmpty(QString, CapturedPosition) override { co_return; }
  int todayStudySeconds(int) const override { return 0; }
  qint64 todayHardStudySeconds(int) const override { return 0; }
  Task<> upsertSoftSessionForToday(qint64, int) override { co_return; }
  Task<> replaceSoftSessionsForToday(std::vector<SoftSpan>) override { co_return; }
};

// Answers with the scripted permission and fix; a fix of none runs into the time limit.
class FakeGeolocation : public Geolocation {
 public:
  LocationPermission permission = LocationPermission::whileInUse;
  LocationPermission afterRequest = LocationPermission::whileInUse;
  std::optional<GeoFix> fix = GeoFix{kLat, kLon};
  bool failCheck = false;
  Millis checkDelay{0};
  QStringList calls;

  Task<LocationPermission> checkPermission() override {
    calls << QStringLiteral("check");
    if (checkDelay.count() > 0) co_await appClock().delay(checkDelay);
    if (failCheck) throw Error(QStringLiteral("no answer"));
    co_return permission;
  }
  Task<LocationPermission> requestPermission() override {
    calls << QStringLiteral("request");
    co_return afterRequest;
  }
  Task<GeoFix> currentPosition(Millis limit) override {
    calls << QStringLiteral("position ") + QString::number(limit.count());
    if (isLocationRefused(permission)) throw Error(QStringLiteral("Location permission denied"));
    if (!fix) {
      co_await appClock().delay(limit);
      throw Error(QStringLiteral("No position within the time limit"));
    }
    co_return *fix;
  }
};


}  // namespace pm::test
