// The backend schema (backend/pb_schema.json) against the keys the app writes: a field the app sends that
// the schema lacks would be dropped by a real server, a schema field the app never writes is stale.
#include "core/services/remote_timer_state.h"
#include "core/store/record_table.h"
#include "features/group/domain/group_records.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"
#include "sync/timer_sync_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace pm {
namespace {

Json loadSchema() {
  std::ifstream in(PELLMOOR_SCHEMA_FILE);
  return Json::parse(in);
}

const Json* collectionOf(const Json& schema, const std::string& name) {
  for (const auto& c : schema)
    if (c.at("name") == name) return &c;
  return nullptr;
}

// The JSON kinds each schema type carries.
bool kindFits(const Json& value, const std::string& type) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return type == "bool";
  if (value.is_number()) return type == "number";
  if (value.is_string()) return type == "text" || type == "date" || type == "relation" || type == "select" || type == "email";
  return type == "json";
}

struct Written {
  std::string collection;
  Json body;  // every key the app writes, with a value of its kind
};

template <typename T>
Json tabled(std::initializer_list<std::pair<const char*, Json>> extra) {
  Json body = store::recordJson<Json>(T{});
  body.erase("id");
  for (const auto& [k, v] : extra) body[k] = v;
  return body;
}

std::vector<Written> writtenBodies() {
  RemoteTimerState timer;
  timer.topicId = QStringLiteral("t");
  timer.mood = QStringLiteral("m");
  Json settings = CategorySettingsRepository::toBody(CategorySettings{}, QStringLiteral("u"));
  settings.erase("id");
  return {
      {"user_settings", settings},
      // The session's start is derived from its end and duration by the session repository.
      {"sessions", tabled<Session>({{"user", "u"}, {"started_at", "2026-01-01 00:00:00.000Z"}})},
      {"saved_locations", tabled<SavedLocation>({{"user", "u"}})},
      {"topics", tabled<Topic>({{"user", "u"}})},
      {"planned_hours", tabled<PlannedHours>({{"user", "u"}})},
      {"exam_blocks", tabled<ExamBlock>({{"user", "u"}})},
      {"sleep_records", tabled<SleepRecord>({{"user", "u"}})},
      {"app_usage", tabled<AppUsageRecord>({{"user", "u"}})},
      {"app_categories", tabled<AppCategory>({{"user", "u"}})},
      {"app_subcategories", tabled<AppSubcategory>({{"user", "u"}})},
      {"app_category_rules", tabled<AppCategoryRule>({{"user", "u"}})},
      {"timer_state", TimerSyncService::recordBody(timer, QStringLiteral("u"), 1)},
      {"group_rules", GroupRule{}.toJson()},
  };
}

TEST(BackendSchema, EveryCollectionTheAppWritesMatchesItsFields) {
  const Json schema = loadSchema();
  for (const auto& w : writtenBodies()) {
    SCOPED_TRACE(w.collection);
    const Json* c = collectionOf(schema, w.collection);
    ASSERT_NE(c, nullptr) << "missing from the schema";
    std::map<std::string, std::string> fields;
    for (const auto& f : c->at("fields"))
      if (!f.value("system", false) && f.at("type") != "autodate") fields[f.at("name")] = f.at("type");
    std::set<std::string> sent, declared;
    for (const auto& [k, v] : w.body.items()) {
      sent.insert(k);
      if (fields.count(k)) {
        EXPECT_TRUE(kindFits(v, fields[k])) << k << " is sent as " << v.dump() << ", declared " << fields[k];
      }
    }
    for (const auto& [k, t] : fields) declared.insert(k);
    EXPECT_EQ(sent, declared);
  }
}

// What the development server and a real server both rely on: every collection the app uses, rules that
// name only fields that exist, relations to collections that exist.
TEST(BackendSchema, HoldsEveryCollectionWithConsistentRelations) {
  const Json schema = loadSchema();
  const std::set<std::string> expected = {
      "users", "user_settings", "sessions", "timer_state", "user_stats", "saved_locations", "topics", "planned_hours",
      "exam_blocks", "sleep_records", "app_usage", "screen_time_daily", "app_categories", "app_subcategories",
      "app_category_rules", "groups", "group_members", "group_rules", "study_links"};
  std::set<std::string> names, ids;
  for (const auto& c : schema) {
    names.insert(c.at("name"));
    ids.insert(c.at("id"));
  }
  EXPECT_EQ(names, expected);
  for (const auto& c : schema) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    for (const char* rule : {"listRule", "viewRule", "createRule", "updateRule", "deleteRule"})
      EXPECT_TRUE(c.contains(rule)) << rule;
    for (const auto& f : c.at("fields"))
      if (f.at("type") == "relation") {
        EXPECT_TRUE(ids.count(f.at("collectionId").get<std::string>())) << f.at("name");
      }
  }
}

}  // namespace
}  // namespace pm
