#include "sync/record_builders.h"
#include "features/home/data/category_settings_repository.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace pm;
using namespace pm::sync;

namespace {

Json parse(const char* text) { return Json::parse(text); }

QDateTime utc(const char* text) {
  return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

class RecordBuilders : public ::testing::Test {
 protected:
  QDateTime now() { return time.clock().now(); }
  test::VirtualTime time;
};

}  // namespace

TEST_F(RecordBuilders, ServerDateTimeReadsBothSeparatorsAndFractionLengths) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"2026-03-01T10:00:00.123Z", "2026-03-01T10:00:00.123Z"},
      {"2026-03-01 10:00:00.123Z", "2026-03-01T10:00:00.123Z"},
      {"2026-03-01 10:00:00.123456Z", "2026-03-01T10:00:00.123Z"},
      {"2026-03-01T10:00:00.123456Z", "2026-03-01T10:00:00.123Z"},
      {"2026-03-01 10:00:00Z", "2026-03-01T10:00:00.000Z"},
      // Cut, not rounded: the instant stays on its day.
      {"2026-03-01 23:59:59.999999Z", "2026-03-01T23:59:59.999Z"},
      // No zone: the backend's UTC.
      {"2026-03-01 10:00:00.123", "2026-03-01T10:00:00.123Z"},
      {"2026-03-01 12:00:00.123+02:00", "2026-03-01T10:00:00.123Z"},
  };
  for (const auto& [input, expected] : cases) {
    const auto at = serverDateTime(QString::fromLatin1(input));
    ASSERT_TRUE(at) << input;
    EXPECT_EQ(at->toUTC(), utc(expected)) << input;
    EXPECT_EQ(at->timeSpec(), Qt::LocalTime) << input;
  }
  for (const char* bad : {"", "2026-03-01", "garbage", "2026-13-01 10:00:00Z", "2026-03-01X10:00:00Z",
                          "2026-03-01 10:00:00.123Zjunk"})
    EXPECT_FALSE(serverDateTime(QString::fromLatin1(bad))) << bad;
}

TEST_F(RecordBuilders, SessionDefaultsAndLegacySportMode) {
  struct Case {
    const char* record;
    QString mode, source, category, sportType;
  };
  const std::vector<Case> cases{
      {R"({"id":"s1","mode":"sport:running"})", "sport:running", "hard", "sport", "running"},
      {R"({"id":"s1","mode":"sport:running","category":"study","sport_type":"swim"})", "sport:running",
       "hard", "study", "swim"},
      {R"({"id":"s1"})", "pomodoro", "hard", "study", ""},
      {R"({"id":"s1","mode":"","source":"","category":"","sport_type":"swim"})", "pomodoro", "hard", "study",
       "swim"},
      {R"({"id":"s1","mode":"chrono","source":"soft","category":"sport","sport_type":"yoga"})", "chrono",
       "soft", "sport", "yoga"},
  };
  for (const auto& c : cases) {
    const Session s = sessionFromRecord(parse(c.record));
    EXPECT_EQ(s.id, "s1") << c.record;
    EXPECT_EQ(s.mode, c.mode) << c.record;
    EXPECT_EQ(s.source, c.source) << c.record;
    EXPECT_EQ(s.category, c.category) << c.record;
    EXPECT_EQ(s.sportType, c.sportType) << c.record;
    EXPECT_TRUE(s.syncedToServer) << c.record;
    EXPECT_FALSE(s.pbId) << c.record;
  }
}

TEST_F(RecordBuilders, SessionFieldsAndMissingValuesKeepTheRecordDefaults) {
  const Session bare = sessionFromRecord(parse(R"({"id":"s1"})"));
  EXPECT_TRUE(bare.completed);  // as a new session
  EXPECT_EQ(bare.durationSeconds, 0);
  EXPECT_FALSE(bare.topicId);
  EXPECT_EQ(bare.locationId, "");

  const Session full = sessionFromRecord(parse(
      R"({"id":"s2","duration":"1500","completed":"false","topic_id":"t1","location_id":"p1","collectionName":"sessions"})"));
  EXPECT_EQ(full.durationSeconds, 1500);
  EXPECT_FALSE(full.completed);
  EXPECT_EQ(full.topicId, "t1");
  EXPECT_EQ(full.locationId, "p1");
  EXPECT_FALSE(sessionFromRecord(parse(R"({"topic_id":""})")).topicId);
  EXPECT_EQ(sessionFromRecord(parse(R"({"duration":12.9})")).durationSeconds, 12);
}

TEST_F(RecordBuilders, SessionEndIsStartPlusDurationOrNow) {
  const std::vector<std::pair<const char*, QDateTime>> cases{
      {R"({"duration":1500,"started_at":"2026-03-01 10:00:00.123Z"})", utc("2026-03-01T10:25:00.123Z")},
      {R"({"duration":1500,"started_at":"2026-03-01T10:00:00.123456Z"})", utc("2026-03-01T10:25:00.123Z")},
      {R"({"duration":1500})", QDateTime()},
      {R"({"duration":1500,"started_at":""})", QDateTime()},
      {R"({"duration":1500,"started_at":"yesterday"})", QDateTime()},
  };
  time.clock().setNow(utc("2026-04-02T08:00:00.000Z"));
  for (const auto& [record, end] : cases) {
    const Session s = sessionFromRecord(parse(record));
    EXPECT_EQ(s.completedAt, end.isValid() ? end : now()) << record;
    EXPECT_EQ(s.completedAt.timeSpec(), Qt::LocalTime) << record;
    EXPECT_EQ(s.durationSeconds, 1500) << record;
  }
}

TEST_F(RecordBuilders, CoordinatesOfSessionsAndNights) {
  struct Case {
    const char* pair;
    std::optional<double> lat, lon;
  };
  const std::vector<Case> cases{
      {R"("lat":0,"lon":4.35)", 0.0, 4.35},
      {R"("lat":50.85,"lon":0)", 50.85, 0.0},
      {R"("lat":50,"lon":4)", 50.0, 4.0},
      {R"("lat":0,"lon":0)", std::nullopt, std::nullopt},
      {R"("lat":0.0,"lon":-0.0)", std::nullopt, std::nullopt},
      {R"("lat":50.85)", std::nullopt, std::nullopt},
      {R"("lon":4.35)", std::nullopt, std::nullopt},
      {R"("lat":null,"lon":4.35)", std::nullopt, std::nullopt},
      {R"("lat":null,"lon":null)", std::nullopt, std::nullopt},
      {R"("other":1)", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string record = std::string("{\"id\":\"x\",") + c.pair + "}";
    const Session s = sessionFromRecord(Json::parse(record));
    const SleepRecord n = sleepRecordFromRecord(Json::parse(record));
    EXPECT_EQ(s.lat, c.lat) << record;
    EXPECT_EQ(s.lon, c.lon) << record;
    EXPECT_EQ(n.lat, c.lat) << record;
    EXPECT_EQ(n.lon, c.lon) << record;
  }
  for (const char* bad : {R"({"lat":"50.85","lon":4.35})", R"({"lat":50.85,"lon":true})",
                          R"({"lat":[],"lon":1})", R"({"lat":"x"})"}) {
    EXPECT_THROW(sessionFromRecord(parse(bad)), RecordBuildError) << bad;
    EXPECT_THROW(sleepRecordFromRecord(parse(bad)), RecordBuildError) << bad;
  }
}

TEST_F(RecordBuilders, SleepRecordInstantsAndFields) {
  time.clock().setNow(utc("2026-04-02T08:00:00.000Z"));
  const SleepRecord r = sleepRecordFromRecord(parse(
      R"({"id":"n1","date":"2026-03-01","bedtime":"2026-03-01 22:30:00.000Z","wake_time":"soon","source":"manual","location_id":"p1"})"));
  EXPECT_EQ(r.id, "n1");
  EXPECT_EQ(r.date, "2026-03-01");
  EXPECT_EQ(r.bedtime, utc("2026-03-01T22:30:00.000Z"));
  EXPECT_EQ(r.bedtime.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(r.wakeTime, now());
  EXPECT_EQ(r.source, "manual");
  EXPECT_EQ(r.locationId, "p1");
  EXPECT_TRUE(r.syncedToServer);
  EXPECT_EQ(sleepRecordFromRecord(parse(R"({"id":"n2"})")).bedtime, now());
}

TEST_F(RecordBuilders, SavedPlaceRadiusAndFlagsDefaultAsANewPlace) {
  struct Case {
    const char* record;
    double radius;
    bool stats, planning;
  };
  const std::vector<Case> cases{
      {R"({"id":"p1"})", 150, true, true},
      {R"({"id":"p1","radius_meters":null,"show_in_stats":null})", 150, true, true},
      {R"({"id":"p1","radius_meters":400,"show_in_stats":false,"show_in_planning":0})", 400, false, false},
      {R"({"id":"p1","radius_meters":"250.5","show_in_stats":"no","show_in_planning":"false"})", 250.5, true,
       false},
  };
  for (const auto& c : cases) {
    const SavedLocation p = savedLocationFromRecord(parse(c.record));
    EXPECT_EQ(p.radiusMeters, c.radius) << c.record;
    EXPECT_EQ(p.showInStats, c.stats) << c.record;
    EXPECT_EQ(p.showInPlanning, c.planning) << c.record;
  }
  const SavedLocation p =
      savedLocationFromRecord(parse(R"({"id":"p1","name":"Library","lat":"50.85","lon":4,"user":"u1"})"));
  EXPECT_EQ(p.name, "Library");
  EXPECT_EQ(p.lat, 50.85);
  EXPECT_EQ(p.lon, 4.0);
}

TEST_F(RecordBuilders, PlainRecordsComeBackFromTheirBackendForm) {
  const Topic topic{"t1", "Maths", 0xFF2196F3, false};
  EXPECT_EQ(topicFromRecord(store::recordJson<Json>(topic)), topic);
  const ExamBlock exam{"e1", "2026-06-10", "t1", 540, 660};
  EXPECT_EQ(examBlockFromRecord(store::recordJson<Json>(exam)), exam);
  const AppCategory category{"c1", "Social", 0xFFE91E63, 2};
  EXPECT_EQ(appCategoryFromRecord(store::recordJson<Json>(category)), category);
  const AppSubcategory sub{"sc1", "c1", "Chat", 0xFF00BCD4};
  EXPECT_EQ(appSubcategoryFromRecord(store::recordJson<Json>(sub)), sub);
  const SavedLocation place{"p1", "Home", 50.5, 0, false, true, 80};
  EXPECT_EQ(savedLocationFromRecord(store::recordJson<Json>(place)), place);
  const AppUsageRecord usage{"2026-03-01", "com.app", "App", 125.5, "android"};
  EXPECT_EQ(appUsageFromRecord(store::recordJson<Json>(usage)), usage);
}

TEST_F(RecordBuilders, IntegersAndRealsAreReadApart) {
  // Integers: a real cut toward zero, a text only as a whole number.
  EXPECT_EQ(topicFromRecord(parse(R"({"color_value":4294198070})")).colorValue, 4294198070);
  EXPECT_EQ(topicFromRecord(parse(R"({"color_value":"12.5"})")).colorValue, 0);
  EXPECT_EQ(topicFromRecord(parse(R"({"color_value":-7.9})")).colorValue, -7);
  EXPECT_EQ(examBlockFromRecord(parse(R"({"start_min":"540","end_min":true})")).startMin, 540);
  EXPECT_EQ(examBlockFromRecord(parse(R"({"end_min":true})")).endMin, 1);
  EXPECT_EQ(appCategoryFromRecord(parse(R"({"sort_order":[1,2,3]})")).sortOrder, 3);
  // Reals: an integer widened, a text parsed.
  EXPECT_EQ(appUsageFromRecord(parse(R"({"seconds":30})")).seconds, 30.0);
  EXPECT_EQ(appUsageFromRecord(parse(R"({"seconds":"12.5"})")).seconds, 12.5);
  // Missing values keep the local defaults.
  EXPECT_TRUE(topicFromRecord(parse(R"({"id":"t1"})")).isActive);
  EXPECT_EQ(appUsageFromRecord(parse(R"({"date":"2026-03-01"})")).source, "mac");
  // Texts: other types in their text form.
  EXPECT_EQ(topicFromRecord(parse(R"({"name":12})")).name, "12");
}

TEST_F(RecordBuilders, PlannedPeriodMustBeANumber) {
  const std::vector<std::pair<const char*, qint64>> cases{{R"({"period":1.9})", 1},
                                                          {R"({"period":1})", 1},
                                                          {R"({"period":0})", 0},
                                                          {R"({})", 0},
                                                          {R"({"period":null})", 0}};
  for (const auto& [record, period] : cases)
    EXPECT_EQ(plannedHoursFromRecord(parse(record)).period, period) << record;
  for (const char* bad : {R"({"period":"1"})", R"({"period":true})", R"({"period":[1]})"})
    EXPECT_THROW(plannedHoursFromRecord(parse(bad)), RecordBuildError) << bad;
  const PlannedHours p =
      plannedHoursFromRecord(parse(R"({"id":"h1","date_key":"2026-03-01","topic_id":""})"));
  EXPECT_EQ(p.id, "h1");
  EXPECT_EQ(p.dateKey, "2026-03-01");
  EXPECT_EQ(p.topicId, "");
}

TEST_F(RecordBuilders, RuleMatchTypeByExactName) {
  const std::vector<std::pair<const char*, RuleMatchType>> cases{
      {R"({"match_type":"exact"})", RuleMatchType::exact},
      {R"({"match_type":"prefix"})", RuleMatchType::prefix},
      {R"({"match_type":"contains"})", RuleMatchType::contains},
      {R"({"match_type":"regex"})", RuleMatchType::regex},
      {R"({"match_type":"Prefix"})", RuleMatchType::exact},
      {R"({"match_type":"glob"})", RuleMatchType::exact},
      {R"({"match_type":1})", RuleMatchType::exact},
      {R"({})", RuleMatchType::exact},
  };
  for (const auto& [record, type] : cases)
    EXPECT_EQ(appRuleFromRecord(parse(record)).matchType(), type) << record;

  const AppCategoryRule r = appRuleFromRecord(parse(
      R"({"id":"r1","category_id":"c1","pattern":"com.","match_type":"prefix","subcategory":"chat","sort_order":4,"enabled":false,"is_prefix":true})"));
  EXPECT_EQ(r.id, "r1");
  EXPECT_EQ(r.categoryId, "c1");
  EXPECT_EQ(r.pattern, "com.");
  EXPECT_EQ(r.subcategory, "chat");
  EXPECT_EQ(r.sortOrder, 4);
  EXPECT_FALSE(r.enabled);
  EXPECT_FALSE(r.isPrefix);
  EXPECT_TRUE(appRuleFromRecord(parse(R"({"id":"r2"})")).enabled);
  EXPECT_EQ(appRuleFromRecord(parse(R"({"id":"r2"})")).subcategory, "");
}

namespace {
CategorySettings existingSettings() {
  CategorySettings s;
  s.dayCutoffHour = 5;
  s.planMiddayHour = 12;
  s.sportColors = {{"running", 0xFF112233}};
  s.modeTargets = {{"blocus:study", 300}};
  s.workWindows = {"morning"};
  s.screenTimeWindows = {"evening"};
  s.screenTimeCountedKeys = {"app:a"};
  s.focusCountedKeys = {"app:b"};
  s.healthUseForSleep = true;
  s.notifyTimerOngoing = false;
  s.focusModeName = "holidays";
  s.studyEnabled = false;
  s.studyDailyTargetMinutes = 45;
  return s;
}
}  // namespace

TEST_F(RecordBuilders, SettingsFallBackToTheSettingsInForceWhereTheRulesSay) {
  const CategorySettings kept = existingSettings();
  const CategorySettings defaults;
  using Check = std::function<void(const CategorySettings&)>;
  struct Case {
    const char* record;
    std::optional<CategorySettings> existing;
    Check check;
  };
  const std::vector<Case> cases{
      {"{}", kept,
       [&](const CategorySettings& s) {
         EXPECT_EQ(s.dayCutoffHour, 5);
         EXPECT_EQ(s.planMiddayHour, 12);
         EXPECT_TRUE(s.sportColors.isEmpty());
         EXPECT_EQ(s.modeTargets, kept.modeTargets);
         EXPECT_EQ(s.workWindows, kept.workWindows);
         EXPECT_EQ(s.screenTimeWindows, kept.screenTimeWindows);
         EXPECT_EQ(s.screenTimeCountedKeys, kept.screenTimeCountedKeys);
         EXPECT_EQ(s.focusCountedKeys, kept.focusCountedKeys);
         EXPECT_TRUE(s.healthUseForSleep);
         EXPECT_FALSE(s.notifyTimerOngoing);
         EXPECT_EQ(s.focusModeName, "holidays");
         // No fallback to the settings in force: a missing key gives a new record's value.
         EXPECT_EQ(s.studyEnabled, defaults.studyEnabled);
         EXPECT_EQ(s.studyDailyTargetMinutes, defaults.studyDailyTargetMinutes);
       }},
      {"{}", std::nullopt, [&](const CategorySettings& s) { EXPECT_EQ(s, defaults); }},
      {R"({"day_cutoff_hour":3.0,"plan_midday_hour":"14"})", kept,
       [](const CategorySettings& s) {
         EXPECT_EQ(s.dayCutoffHour, 5);
         EXPECT_EQ(s.planMiddayHour, 12);
       }},
      {R"({"day_cutoff_hour":4,"plan_midday_hour":14})", kept,
       [](const CategorySettings& s) {
         EXPECT_EQ(s.dayCutoffHour, 4);
         EXPECT_EQ(s.planMiddayHour, 14);
       }},
      {R"({"day_cutoff_hour":3.0})", std::nullopt,
       [](const CategorySettings& s) { EXPECT_EQ(s.dayCutoffHour, 3); }},
      {R"({"focus_mode":""})", kept,
       [](const CategorySettings& s) { EXPECT_EQ(s.focusModeName, "holidays"); }},
      {R"({"focus_mode":""})", std::nullopt,
       [](const CategorySettings& s) { EXPECT_EQ(s.focusModeName, "normal"); }},
      {R"({"focus_mode":"blocus"})", kept,
       [](const CategorySettings& s) { EXPECT_EQ(s.focusModeName, "blocus"); }},
      {R"({"sport_colors":{"running":4278190335,"swim":"red","bike":1.5},"mode_targets":{"normal:study":90,"x":2.0}})",
       kept,
       [](const CategorySettings& s) {
         EXPECT_EQ(s.sportColors, (QMap<QString, Argb>{{"running", 4278190335u}}));
         EXPECT_EQ(s.modeTargets, (QMap<QString, int>{{"normal:study", 90}}));
       }},
      {R"({"sport_colors":[1],"mode_targets":"none"})", kept,
       [](const CategorySettings& s) {
         EXPECT_TRUE(s.sportColors.isEmpty());
         EXPECT_TRUE(s.modeTargets.isEmpty());
       }},
      {R"({"work_windows":["evening",3],"screen_time_windows":"night","focus_counted_keys":[]})", kept,
       [&](const CategorySettings& s) {
         EXPECT_EQ(s.workWindows, (QStringList{"evening", "3"}));
         EXPECT_EQ(s.screenTimeWindows, kept.screenTimeWindows);
         EXPECT_TRUE(s.focusCountedKeys.isEmpty());
       }},
      // Truth values from the rules' raw reads only take a JSON truth value.
      {R"({"health_use_for_sleep":0,"notify_timer_ongoing":"true","notify_on_session_complete":false})", kept,
       [](const CategorySettings& s) {
         EXPECT_TRUE(s.healthUseForSleep);
         EXPECT_FALSE(s.notifyTimerOngoing);
         EXPECT_FALSE(s.notifyOnSessionComplete);
       }},
      // The plain fields read leniently.
      {R"({"study_enabled":"0","sport_enabled":1,"study_daily_target":"90","sleep_target":"12.5","sleep_from_screen":"yes"})",
       kept,
       [](const CategorySettings& s) {
         EXPECT_FALSE(s.studyEnabled);
         EXPECT_TRUE(s.sportEnabled);
         EXPECT_EQ(s.studyDailyTargetMinutes, 90);
         EXPECT_EQ(s.sleepTargetMinutes, 0);
         EXPECT_TRUE(s.sleepFromScreen);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    c.check(settingsFromRecord(parse(c.record), c.existing));
  }
  for (const char* bad : {R"({"focus_mode":3})", R"({"focus_mode":true})", R"({"focus_mode":{}})"})
    EXPECT_THROW(settingsFromRecord(parse(bad), kept), RecordBuildError) << bad;
}

TEST_F(RecordBuilders, SettingsRoundTripAndServeAsTheRepositoryReader) {
  CategorySettings s = existingSettings();
  s.sportEnabled = true;
  s.sleepWakeHour = 6;
  s.sportColors = {{"running", 0xFF112233}};
  s.notifyOnSessionComplete = false;
  EXPECT_EQ(settingsFromRecord(store::recordJson<Json>(s), std::nullopt), s);

  const CategorySettingsRepository::RecordReader reader = settingsFromRecord;
  EXPECT_EQ(reader(parse(R"({"day_cutoff_hour":2.5})"), s).dayCutoffHour, 5);
}
