#pragma once

#include "core/store/type_adapter.h"
#include "features/home/domain/category_settings.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/rules/domain/passive_rule.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/sport/domain/sport_session.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"

#include <QDateTime>

// One sample of every stored record type: `full` sets every field away from its default (optional
// ones filled), `sparse` leaves the optional ones empty. Instants are fixed in milliseconds, so the
// stored bytes do not depend on the time zone.
namespace pm::test::samples {

inline QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }
inline QDateTime utcAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

inline Session session(bool full) {
  Session s;
  s.id = QStringLiteral("s1");
  s.durationSeconds = 1500;
  s.completedAt = at(1774772130250);
  s.completed = full;
  s.mode = QStringLiteral("chrono");
  s.syncedToServer = full;
  if (full) {
    s.topicId = QStringLiteral("topic1");
    s.source = QStringLiteral("soft");
    s.category = QStringLiteral("sport");
    s.sportType = QStringLiteral("running");
    s.lat = 50.85;
    s.lon = 4.35;
    s.locationId = QStringLiteral("loc1");
  }
  return s;
}

inline SleepRecord sleepRecord(bool full) {
  SleepRecord r;
  r.id = QStringLiteral("n1");
  r.date = QStringLiteral("2026-03-29");
  r.bedtime = at(1774735200000);
  r.wakeTime = utcAt(1774765800000);
  r.source = QStringLiteral("manual");
  r.syncedToServer = full;
  if (full) {
    r.lat = 1.5;
    r.lon = -2.25;
    r.locationId = QStringLiteral("home");
  }
  return r;
}

inline CategorySettings categorySettings(bool full) {
  CategorySettings s;
  if (!full) return s;
  s.studyEnabled = false;
  s.sleepEnabled = false;
  s.sportEnabled = true;
  s.screenTimeEnabled = true;
  s.studyDailyTargetMinutes = 90;
  s.sleepTargetMinutes = 420;
  s.sleepBedtimeHour = 22;
  s.sleepWakeHour = 6;
  s.sportWeeklyTargetMinutes = 200;
  s.screenTimeDailyTargetMinutes = 60;
  s.sportColors = {{QStringLiteral("running"), Argb(0xFF112233)}, {QStringLiteral("yoga"), Argb(0xFF445566)}};
  s.notifyOnSessionComplete = false;
  s.notifyTimerOngoing = false;
  s.workWindows = {QStringLiteral("morning"), QStringLiteral("evening")};
  s.screenTimeWindows = {QStringLiteral("night")};
  s.sleepFromScreen = true;
  s.screenTimeCountedKeys = {QStringLiteral("org.example.a")};
  s.focusCountedKeys = {QStringLiteral("org.example.b"), QStringLiteral("org.example.c")};
  s.dayCutoffHour = 4;
  s.healthUseForSleep = true;
  s.healthUseForWorkouts = true;
  s.planMiddayHour = 12;
  s.focusModeName = QStringLiteral("blocus");
  s.modeTargets = {{QStringLiteral("blocus:study"), 500}, {QStringLiteral("holidays:sleep"), -1}};
  return s;
}

inline Topic topic(bool full) {
  return Topic{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF4CAF50, !full};
}

inline PlannedHours plannedHours(bool full) {
  return PlannedHours{QStringLiteral("p1"), QStringLiteral("2026-03-30"), QStringLiteral("t1"), full ? 1 : 0};
}

inline ExamBlock examBlock(bool full) {
  return ExamBlock{QStringLiteral("e1"), QStringLiteral("2026-06-01"), QStringLiteral("t1"), full ? 540 : 0,
                   full ? 720 : 0};
}

inline AppUsageRecord appUsageRecord(bool full) {
  AppUsageRecord r{QStringLiteral("2026-03-29"), QStringLiteral("org.example.editor"),
                   QStringLiteral("Editor"), 0, QStringLiteral("mac")};
  if (full) {
    r.seconds = 3600.5;
    r.source = QStringLiteral("linux");
  }
  return r;
}

inline AppCategory appCategory(bool full) {
  return AppCategory{QStringLiteral("c1"), QStringLiteral("Work"), 0xFF2196F3, full ? 3 : 0};
}

inline AppSubcategory appSubcategory(bool full) {
  return AppSubcategory{QStringLiteral("sc1"), QStringLiteral("c1"), QStringLiteral("Mail"),
                        full ? 0xFFF44336 : 0};
}

inline AppCategoryRule appCategoryRule(bool full) {
  AppCategoryRule r;
  r.id = QStringLiteral("r1");
  r.categoryId = QStringLiteral("c1");
  r.pattern = QStringLiteral("org.example");
  if (full) {
    r.isPrefix = true;
    r.storedMatchType = RuleMatchType::contains;
    r.subcategory = QStringLiteral("sc1");
    r.sortOrder = 7;
    r.enabled = false;
  }
  return r;
}

inline DetectedApp detectedApp(bool full) {
  DetectedApp a;
  a.bundleId = QStringLiteral("org.example.editor");
  a.appName = QStringLiteral("Editor");
  a.firstSeen = utcAt(1774000000000);
  if (full) {
    a.platform = QStringLiteral("Linux");
    a.icon = QByteArray("\x89PNG\0\x01", 6);
  }
  return a;
}

inline PassiveRule passiveRule(bool full) {
  PassiveRule r;
  r.id = QStringLiteral("pr1");
  r.name = QStringLiteral("Bedtime");
  if (!full) return r;
  r.type = RuleType::appBlockAfterTime;
  r.enabled = true;
  r.value4 = 4;
  r.value5 = 5;
  r.value6 = -6;
  r.texts7 = QStringList{QStringLiteral("a"), QStringLiteral("b")};
  r.value8 = 8;
  r.value9 = 9;
  r.value10 = 10;
  r.value11 = 11;
  r.value12 = 12;
  return r;
}

inline RuleViolation ruleViolation(bool full) {
  return RuleViolation{QStringLiteral("v1"), QStringLiteral("pr1"), full ? QStringLiteral("late") : QString(),
                       full ? QStringLiteral("23:40") : QString(), at(1774800000000)};
}

inline SportSession sportSession(bool full) {
  return SportSession{QStringLiteral("sp1"), QStringLiteral("running"), 1800, at(1774772130000), full};
}

inline SavedLocation savedLocation(bool full) {
  SavedLocation s;
  s.id = QStringLiteral("l1");
  s.name = QStringLiteral("Library");
  s.lat = 50.85;
  s.lon = 4.35;
  if (full) {
    s.showInStats = false;
    s.showInPlanning = false;
    s.radiusMeters = 320.5;
  }
  return s;
}

// Every registered type, for registries in tests.
inline store::TypeRegistry registry() {
  store::TypeRegistry r;
  r.add<Session>();
  r.add<Topic>();
  r.add<PlannedHours>();
  r.add<PassiveRule>();
  r.add<RuleType>();
  r.add<RuleViolation>();
  r.add<SportSession>();
  r.add<SleepRecord>();
  r.add<CategorySettings>();
  r.add<AppCategory>();
  r.add<RuleMatchType>();
  r.add<AppCategoryRule>();
  r.add<DetectedApp>();
  r.add<AppSubcategory>();
  r.add<AppUsageRecord>();
  r.add<ExamBlock>();
  r.add<SavedLocation>();
  return r;
}

}  // namespace pm::test::samples
