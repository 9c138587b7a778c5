#include "devserver_fixture.h"

#include "crypto_util.h"
#include "filter.h"

#include <set>
#include <thread>
#include <vector>

namespace pm::devserver::test {
namespace {

class Records : public DevServerTest {};

TEST_F(Records, CreateGetUpdateDelete) {
  const auto ann = makeUser("ann@example.com");
  const Reply created = api->post(
      records("topics"), {{"id", "topic0000000001"}, {"user", ann.id}, {"name", "Maths"}, {"color_value", 2}},
      ann.token);
  ASSERT_EQ(created.status, 200) << created.raw;
  EXPECT_EQ(created.body["id"], "topic0000000001");
  EXPECT_EQ(created.body["collectionName"], "topics");
  EXPECT_TRUE(created.body["collectionId"].is_string());
  const std::string createdAt = created.body["created"];
  ASSERT_EQ(createdAt.size(), 24u);  // 2006-01-02 15:04:05.000Z
  EXPECT_EQ(createdAt[10], ' ');
  EXPECT_EQ(createdAt.back(), 'Z');

  const Reply got = api->get(records("topics") + "/topic0000000001", {}, ann.token);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body["name"], "Maths");

  const Reply updated = api->patch(records("topics") + "/topic0000000001",
                                   {{"name", "Algebra"}, {"color_value+", 3}}, ann.token);
  ASSERT_EQ(updated.status, 200) << updated.raw;
  EXPECT_EQ(updated.body["name"], "Algebra");
  EXPECT_EQ(updated.body["color_value"], 5);
  EXPECT_EQ(updated.body["user"], ann.id);  // untouched fields stay
  EXPECT_EQ(updated.body["created"], createdAt);

  const Reply deleted = api->del(records("topics") + "/topic0000000001", ann.token);
  EXPECT_EQ(deleted.status, 204);
  EXPECT_TRUE(deleted.raw.empty());
  EXPECT_EQ(api->get(records("topics") + "/topic0000000001", {}, ann.token).status, 404);
  EXPECT_EQ(api->del(records("topics") + "/topic0000000001", ann.token).status, 404);
}

TEST_F(Records, IdsAreCheckedAndGenerated) {
  const auto ann = makeUser("ann@example.com");
  const Reply generated = api->post(records("sessions"), {{"user", ann.id}}, ann.token);
  ASSERT_EQ(generated.status, 200);
  EXPECT_TRUE(isRecordId(generated.body["id"].get<std::string>()));

  ASSERT_EQ(api->post(records("sessions"), {{"id", "aaaaaaaaaaaaaaa"}, {"user", ann.id}}, ann.token).status, 200);
  const Reply duplicate = api->post(records("sessions"), {{"id", "aaaaaaaaaaaaaaa"}, {"user", ann.id}}, ann.token);
  EXPECT_EQ(duplicate.status, 400);
  EXPECT_EQ(duplicate.body["message"], "Failed to create record.");
  EXPECT_EQ(duplicate.body["data"]["id"]["code"], "validation_not_unique");

  for (const Json& bad : {Json("short"), Json("AAAAAAAAAAAAAAA"), Json("aaaaaaaaaaaaaa-"), Json("aaaaaaaaaaaaaaaa"), Json(12)}) {
    const Reply r = api->post(records("sessions"), {{"id", bad}, {"user", ann.id}}, ann.token);
    EXPECT_EQ(r.status, 400) << bad.dump();
    EXPECT_TRUE(r.body["data"].contains("id"));
  }
}

TEST_F(Records, UniqueIndexesOfUsageCollections) {
  const auto ann = makeUser("ann@example.com");
  // Usage records are apart by id alone: two devices of one user each keep one of the same day and key.
  const Json usage{{"user", ann.id}, {"date", "2024-01-01"}, {"bundle_id", "com.x"}, {"source", "mac"}, {"seconds", 5}};
  const Reply first = api->post(records("app_usage"), usage, ann.token);
  ASSERT_EQ(first.status, 200);
  const Reply second = api->post(records("app_usage"), usage, ann.token);
  ASSERT_EQ(second.status, 200);
  EXPECT_NE(first.body["id"], second.body["id"]);
  Json sameId = usage;
  sameId["id"] = first.body["id"];
  const Reply dup = api->post(records("app_usage"), sameId, ann.token);
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(dup.body["data"]["id"]["code"], "validation_not_unique");
  EXPECT_EQ(api->patch(records("app_usage") + "/" + second.body["id"].get<std::string>(), {{"seconds", 9}}, ann.token).status, 200);

  ASSERT_EQ(api->post(records("screen_time_daily"), {{"user", ann.id}, {"date", "2024-01-01"}}, ann.token).status, 200);
  EXPECT_EQ(api->post(records("screen_time_daily"), {{"user", ann.id}, {"date", "2024-01-01"}}, ann.token).status, 400);
}

TEST_F(Records, OnePerUserCollectionsRefuseASecondRecord) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  for (const char* coll : {"user_settings", "user_stats", "timer_state"}) {
    const Reply first = api->post(records(coll), {{"user", ann.id}}, ann.token);
    ASSERT_EQ(first.status, 200) << coll << first.raw;
    const Reply second = api->post(records(coll), {{"user", ann.id}}, ann.token);
    EXPECT_EQ(second.status, 400) << coll;
    EXPECT_EQ(second.body["data"]["user"]["code"], "validation_not_unique") << coll;
    EXPECT_EQ(api->post(records(coll), {{"user", bob.id}}, bob.token).status, 200) << coll;
    // the one record still takes updates
    EXPECT_EQ(api->patch(records(coll) + "/" + first.body["id"].get<std::string>(), {{"x", 1}}, ann.token).status, 200) << coll;
  }
}

TEST_F(Records, ErrorsHavePocketBaseShape) {
  const auto ann = makeUser("ann@example.com");
  const Reply unknown = api->get("/api/collections/nope/records", {}, ann.token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, Json({{"status", 404}, {"message", "Missing collection context."}, {"data", Json::object()}}));
  EXPECT_EQ(api->get(records("sessions") + "/", {}, ann.token).status, 404);  // no trailing slash
  EXPECT_EQ(api->get("/api/health/").status, 404);

  httplib::Client c(server->baseUrl());
  auto bad = c.Post(records("sessions"), {{"Authorization", ann.token}}, "{not json", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(Json::parse(bad->body)["data"], Json::object());

  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"page", "x"}, {"perPage", "1.5"}, {"skipTotal", "yes"}, {"filter", "user ="}, {"sort", "a;b"}}) {
    EXPECT_EQ(api->get(records("sessions"), {{key, value}}, ann.token).status, 400) << key << "=" << value;
  }
  EXPECT_EQ(api->get(records("sessions"), {{"filter", "@request.auth.id != ''"}}, ann.token).status, 403);
}

TEST_F(Records, PagingClampsAndSkipTotal) {
  const auto ann = makeUser("ann@example.com");
  for (int i = 0; i < 7; ++i) server->putRecord("sessions", {{"user", ann.id}, {"duration", i}});

  auto list = [&](httplib::Params q) { return api->get(records("sessions"), q, ann.token).body; };
  Json page = list({{"page", "2"}, {"perPage", "3"}, {"sort", "duration"}});
  EXPECT_EQ(page["page"], 2);
  EXPECT_EQ(page["perPage"], 3);
  EXPECT_EQ(page["totalItems"], 7);
  EXPECT_EQ(page["totalPages"], 3);
  ASSERT_EQ(page["items"].size(), 3u);
  EXPECT_EQ(page["items"][0]["duration"], 3);

  page = list({{"page", "0"}, {"perPage", "-4"}});
  EXPECT_EQ(page["page"], 1);
  EXPECT_EQ(page["perPage"], 30);
  EXPECT_EQ(list({{"perPage", "5000"}})["perPage"], 1000);
  EXPECT_EQ(list({{"page", "9"}, {"perPage", "3"}})["items"].size(), 0u);

  page = list({{"perPage", "2"}, {"skipTotal", "1"}});
  EXPECT_EQ(page["totalItems"], -1);
  EXPECT_EQ(page["totalPages"], -1);
  EXPECT_EQ(page["items"].size(), 2u);
}

// A list's total is kept between lists of the same owner (on a data folder, read beside the writer): every kind
// of write that changes the owner's rows changes it, and the writes of other owners leave it.
TEST_F(Records, ListTotalsFollowEveryWriteOfTheirOwnersRows) {
  TempDir dir("totals");
  server->stop();
  server = std::make_unique<DevServer>(DevServer::Options{.dataDir = dir.path});
  ASSERT_TRUE(server->start());
  api = std::make_unique<Api>(server->baseUrl());
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  std::vector<std::string> anns;
  for (int i = 0; i < 3; ++i)
    anns.push_back(server->putRecord("sessions", {{"user", ann.id}, {"duration", 600 + i}})["id"]);
  auto total = [&](const User& u) {
    const Reply r =
        api->get(records("sessions"),
                 {{"filter", "user = \"" + u.id + "\" && duration >= 600"}, {"sort", "-duration"}}, u.token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body.value("totalItems", -1);
  };
  EXPECT_EQ(total(ann), 3);
  EXPECT_EQ(total(ann), 3);
  EXPECT_EQ(total(bob), 0);

  const Reply created = api->post(records("sessions"), {{"user", ann.id}, {"duration", 900}}, ann.token);
  ASSERT_EQ(created.status, 200) << created.raw;
  const std::string id = created.body["id"];
  EXPECT_EQ(total(ann), 4);
  ASSERT_EQ(api->post(records("sessions"), {{"user", bob.id}, {"duration", 900}}, bob.token).status, 200);
  EXPECT_EQ(total(ann), 4);
  EXPECT_EQ(total(bob), 1);

  server->putRecord("sessions", {{"id", id}, {"user", bob.id}, {"duration", 900}});  // to another owner
  EXPECT_EQ(total(ann), 3);
  EXPECT_EQ(total(bob), 2);
  EXPECT_EQ(api->patch(records("sessions") + "/" + id, {{"duration", 60}}, bob.token).status, 200);
  EXPECT_EQ(total(bob), 1);
  EXPECT_EQ(api->del(records("sessions") + "/" + anns[0], ann.token).status, 204);
  EXPECT_EQ(total(ann), 2);
  const Reply batch = api->post(
      "/api/batch",
      {{"requests",
        {{{"method", "POST"}, {"url", records("sessions")}, {"body", {{"user", ann.id}, {"duration", 700}}}},
         {{"method", "DELETE"}, {"url", records("sessions") + "/" + anns[1]}}}}},
      ann.token);
  EXPECT_EQ(batch.status, 200) << batch.raw;
  EXPECT_EQ(total(ann), 2);
  EXPECT_EQ(
      api->get(records("sessions"), {{"filter", "user = \"" + ann.id + "\""}}, ann.token).body["totalItems"],
      2);
  server->stop();
}

// Writes that arrive together are committed together: one of them that fails answers alone and takes none of
// the others with it.
TEST_F(Records, AFailingWriteAmongConcurrentOnesFailsAlone) {
  const auto ann = makeUser("ann@example.com");
  server->putRecord("topics", {{"id", "topic0000000001"}, {"user", ann.id}, {"name", "Maths"}});
  constexpr int kWrites = 24, kFailing = 11;
  std::vector<int> statuses(kWrites);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWrites; ++i)
    writers.emplace_back([&, i] {
      Json body{{"user", ann.id}, {"name", "T" + std::to_string(i)}};
      if (i == kFailing) body["id"] = "topic0000000001";
      statuses[static_cast<std::size_t>(i)] =
          Api(server->baseUrl()).post(records("topics"), body, ann.token).status;
    });
  for (auto& t : writers) t.join();
  for (int i = 0; i < kWrites; ++i)
    EXPECT_EQ(statuses[static_cast<std::size_t>(i)], i == kFailing ? 400 : 200) << i;
  EXPECT_EQ(server->records("topics").size(), static_cast<std::size_t>(kWrites));
}

TEST_F(Records, SortsByOneOrSeveralFields) {
  const auto ann = makeUser("ann@example.com");
  server->putRecord("topics",
                    {{"id", "t00000000000001"}, {"user", ann.id}, {"name", "b"}, {"color_value", 2}});
  server->putRecord("topics",
                    {{"id", "t00000000000002"}, {"user", ann.id}, {"name", "a"}, {"color_value", 2}});
  server->putRecord("topics",
                    {{"id", "t00000000000003"}, {"user", ann.id}, {"name", "c"}, {"color_value", 10}});
  server->putRecord("topics", {{"id", "t00000000000004"}, {"user", ann.id}, {"name", "B"}});
  auto ids = [&](const std::string& sort) {
    std::vector<std::string> out;
    const Reply r = api->get(records("topics"), {{"sort", sort}}, ann.token);
    EXPECT_EQ(r.status, 200) << r.raw;
    for (const auto& item : r.body["items"]) out.push_back(item["id"].get<std::string>().substr(14));
    return out;
  };
  EXPECT_EQ(ids("name"), (std::vector<std::string>{"4", "2", "1", "3"}));  // byte order: "B" < "a"
  EXPECT_EQ(ids("-name"), (std::vector<std::string>{"3", "1", "2", "4"}));
  EXPECT_EQ(ids("-color_value,+name"),
            (std::vector<std::string>{"3", "2", "1", "4"}));  // numbers, not texts; missing last
  EXPECT_EQ(ids("@rowid"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(Records, FiltersTheList) {
  const auto ann = makeUser("ann@example.com");
  server->putRecord("sessions", {{"user", ann.id}, {"completed", true}, {"category", "study"}, {"mode", "focus"}});
  server->putRecord("sessions", {{"user", ann.id}, {"completed", true}, {"category", "sport"}, {"mode", "sport:run"}});
  server->putRecord("sessions", {{"user", ann.id}, {"completed", false}, {"category", "study"}, {"mode", "Sport:swim"}});
  const Reply r = api->get(records("sessions"),
                           {{"filter", "user = \"" + ann.id + "\" && completed = true && category != \"sport\" && mode !~ \"sport:\""}},
                           ann.token);
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_EQ(r.body["items"].size(), 1u);
  EXPECT_EQ(r.body["items"][0]["mode"], "focus");
  const Reply either = api->get(records("sessions"), {{"filter", "(category = 'sport' || mode ~ 'sport:') && completed = false"}}, ann.token);
  EXPECT_EQ(either.body["items"].size(), 1u);
}

// Filters and sorts run in the database query: every answer must be the one the filter engine gives over the
// same records, with fields missing from some of them.
TEST_F(Records, QueryFiltersAndSortsAgreeWithTheFilterEngine) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  const std::vector<Json> rows{
      {{"user", ann.id},
       {"duration", 90},
       {"completed", true},
       {"mode", "chrono"},
       {"started_at", "2026-03-01 10:00:00.000Z"}},
      {{"user", ann.id},
       {"duration", 1500.5},
       {"completed", false},
       {"mode", ""},
       {"started_at", "2026-02-01 10:00:00.000Z"}},
      {{"user", ann.id}, {"mode", "Chrono"}},  // no duration, completed or start
      {{"user", ann.id},
       {"duration", 0},
       {"completed", true},
       {"mode", "pomodoro"},
       {"started_at", "2026-03-01 10:00:00.000Z"}},
      {{"user", ann.id}, {"duration", 90}, {"completed", false}, {"started_at", "2026-04-01 09:00:00.000Z"}},
      {{"user", bob.id}, {"duration", 90}, {"completed", true}, {"mode", "chrono"}},
  };
  for (const auto& row : rows) server->putRecord("sessions", row);
  const std::vector<std::string> filters{
      "",
      "duration >= 90",
      "duration = 0",
      "duration != 90",
      "duration < 100 && completed = true",
      "completed = false || mode = \"chrono\"",
      "completed != true",
      "mode = \"\"",
      "mode != \"\" && (duration > 1000 || started_at >= \"2026-03-01\")",
      "started_at < \"2026-03-01 10:00:00.000Z\"",
      "duration = 1500.5 || mode <= \"C\"",
      "user = \"" + ann.id + "\" && duration > -1",
      "mode ~ \"chron\"",                                      // left to the filter engine
      "mode = \"x') OR 1=1 OR ('\" || mode = 'chrono\\' --'",  // values are bound, never part of the query
  };
  const std::vector<std::string> sorts{
      "", "-started_at", "duration,-mode", "completed,-duration", "mode,@rowid", "-created"};
  // Ann may list her own sessions only; the engine's answer over what the rule lets through, stably sorted.
  std::vector<Json> own;
  for (const auto& rec : server->records("sessions"))
    if (rec["user"] == ann.id) own.push_back(rec);
  for (const auto& filterText : filters) {
    const auto filter = Filter::parse(filterText);
    ASSERT_TRUE(filter) << filterText;
    for (const auto& sortText : sorts) {
      std::vector<Json> expected;
      for (const auto& rec : own)
        if (filter->matches(rec)) expected.push_back(rec);
      const auto sort = parseSort(sortText);
      std::stable_sort(expected.begin(), expected.end(), [&](const Json& a, const Json& b) {
        for (const auto& f : *sort) {
          if (f.field == "@rowid") return false;
          const int cmp = compareForSort(a.value(f.field, Json()), b.value(f.field, Json()));
          if (cmp != 0) return f.descending ? cmp > 0 : cmp < 0;
        }
        return false;
      });
      std::vector<std::string> want, got;
      for (const auto& rec : expected) want.push_back(rec["id"].get<std::string>());
      for (const int perPage : {100, 2}) {
        got.clear();
        for (int page = 1; page <= 5; ++page) {
          const Reply r = api->get(records("sessions"),
                                   {{"filter", filterText},
                                    {"sort", sortText},
                                    {"perPage", std::to_string(perPage)},
                                    {"page", std::to_string(page)}},
                                   ann.token);
          ASSERT_EQ(r.status, 200) << filterText << " / " << sortText << ": " << r.raw;
          EXPECT_EQ(r.body["totalItems"], want.size()) << filterText << " / " << sortText;
          for (const auto& item : r.body["items"]) got.push_back(item["id"].get<std::string>());
        }
        EXPECT_EQ(got, want) << filterText << " / " << sortText << " / " << perPage;
      }
    }
  }
}

TEST_F(Records, ExpandsRelationsTheCallerMayView) {
  const auto ann = makeUser("ann@example.com", "Ann");
  const auto bob = makeUser("bob@example.com", "Bob");
  server->putRecord("groups", {{"id", "public000000001"}, {"name", "Public"}, {"created_by", ann.id}, {"invite_code", "ABCDEF"}});
  ASSERT_EQ(api->post(records("group_members"), {{"group_id", "public000000001"}, {"user_id", ann.id}}, ann.token).status, 200);
  ASSERT_EQ(api->post(records("group_members"), {{"group_id", "public000000001"}, {"user_id", bob.id}}, bob.token).status, 200);

  const Reply r = api->get(records("group_members"), {{"filter", "group_id = 'public000000001'"}, {"expand", "user_id,group_id.created_by"}}, ann.token);
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_EQ(r.body["items"].size(), 2u);
  const Json& bobRow = r.body["items"][1];
  EXPECT_EQ(bobRow["expand"]["user_id"]["name"], "Bob");
  EXPECT_FALSE(bobRow["expand"]["user_id"].contains("email"));  // e-mail hidden from other users
  EXPECT_EQ(r.body["items"][0]["expand"]["user_id"]["email"], "ann@example.com");
  EXPECT_EQ(bobRow["expand"]["group_id"]["expand"]["created_by"]["name"], "Ann");

  // a malformed flag of one user breaks nobody's list
  ASSERT_EQ(api->patch(records("users") + "/" + bob.id, {{"emailVisibility", "yes"}}, bob.token).status, 200);
  EXPECT_EQ(api->get(records("group_members"), {{"expand", "user_id"}}, ann.token).status, 200);

  // a guest may not view users, so nothing is expanded (and group_members is closed to guests anyway)
  EXPECT_EQ(api->get(records("group_members"), {{"expand", "user_id"}}).body["items"].size(), 0u);
}

TEST_F(Records, OwnerRulesBetweenTwoUsers) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  const std::string path = records("sleep_records");
  ASSERT_EQ(api->post(path, {{"id", "sleepann0000001"}, {"user", ann.id}, {"date", "2024-01-01"}}, ann.token).status, 200);

  // create for someone else, or signed out: 400 as for a failing create rule
  EXPECT_EQ(api->post(path, {{"user", ann.id}}, bob.token).status, 400);
  EXPECT_EQ(api->post(path, {{"user", ann.id}}).status, 400);
  EXPECT_EQ(api->post(path, {{"date", "x"}}, bob.token).status, 400);  // no owner at all

  // another user's record: 404 for view, update and delete; the list silently leaves it out
  EXPECT_EQ(api->get(path + "/sleepann0000001", {}, bob.token).status, 404);
  EXPECT_EQ(api->patch(path + "/sleepann0000001", {{"date", "x"}}, bob.token).status, 404);
  EXPECT_EQ(api->del(path + "/sleepann0000001", bob.token).status, 404);
  const Reply bobList = api->get(path, {}, bob.token);
  EXPECT_EQ(bobList.status, 200);
  EXPECT_EQ(bobList.body["totalItems"], 0);
  EXPECT_EQ(api->get(path, {}).body["totalItems"], 0);  // guest
  EXPECT_EQ(api->get(path, {}, ann.token).body["totalItems"], 1);

  // an owner cannot hand the record to someone else
  EXPECT_EQ(api->patch(path + "/sleepann0000001", {{"user", bob.id}}, ann.token).status, 404);
  EXPECT_EQ(server->record("sleep_records", "sleepann0000001")->at("user"), ann.id);

  // expired or forged tokens are guests, with or without the Bearer scheme
  const std::string expired = server->issueToken(ann.id, std::chrono::seconds(-10));
  EXPECT_EQ(api->get(path, {}, expired).body["totalItems"], 0);
  EXPECT_EQ(api->get(path, {}, ann.token + "x").body["totalItems"], 0);
  EXPECT_EQ(api->get(path, {}, "Bearer " + ann.token).body["totalItems"], 1);

  // users: others are hidden without a shared group and never writable; creating users over the API is locked
  EXPECT_EQ(api->get(records("users") + "/" + ann.id, {}, bob.token).status, 404);
  EXPECT_EQ(api->get(records("users") + "/" + ann.id).status, 404);
  const Json userList = api->get(records("users"), {}, bob.token).body;
  ASSERT_EQ(userList["items"].size(), 1u);
  EXPECT_EQ(userList["items"][0]["id"], bob.id);
  EXPECT_TRUE(server->createUser("ann@example.com", "x").is_null());
  EXPECT_EQ(api->patch(records("users") + "/" + ann.id, {{"name", "x"}}, bob.token).status, 404);
  EXPECT_EQ(api->post(records("users"), {{"email", "c@example.com"}}).status, 403);
  EXPECT_EQ(api->patch(records("users") + "/" + ann.id, {{"email", "new@example.com"}}, ann.token).status, 400);
}

TEST_F(Records, FaultsCountersAndInFlight) {
  const auto ann = makeUser("ann@example.com");
  server->setFault("PATCH", "/api/collections/*/records/*", DevServer::Fault{503, {}, {}, 1});
  server->putRecord("topics", {{"id", "topic0000000001"}, {"user", ann.id}});
  const Reply failed = api->patch(records("topics") + "/topic0000000001", {{"name", "x"}}, ann.token);
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.body["status"], 503);
  EXPECT_EQ(api->patch(records("topics") + "/topic0000000001", {{"name", "x"}}, ann.token).status, 200);  // used up

  // A write whose answer is lost: it lands, the client sees the error.
  DevServer::Fault lostAnswer{500, {}, {}, 1};
  lostAnswer.afterHandling = true;
  server->setFault("PATCH", "/api/collections/*/records/*", lostAnswer);
  EXPECT_EQ(api->patch(records("topics") + "/topic0000000001", {{"name", "landed"}}, ann.token).status, 500);
  EXPECT_EQ(server->record("topics", "topic0000000001").value()["name"], "landed");

  server->setFault("GET", "/api/health", DevServer::Fault{0, std::chrono::milliseconds(300), {}, -1});
  server->resetCounters();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { EXPECT_EQ(api->get("/api/health").status, 200); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(server->requestCount("GET", "/api/health"), 4);
  EXPECT_EQ(server->maxInFlight("GET", "/api/health"), 4);
  EXPECT_EQ(server->requestCount("*", "/api/collections/**"), 0);
  server->clearFaults();
  EXPECT_EQ(api->get("/api/health").body["message"], "API is healthy.");
}

TEST_F(Records, SecondServerCannotTakeThePort) {
  DevServer other(DevServer::Options{.port = server->port()});
  EXPECT_FALSE(other.start());
}

TEST_F(Records, ManifestIsSettable) {
  const Reply def = api->get("/latest.json");
  EXPECT_EQ(def.body, Json({{"build", 1}, {"version", "1.0.0"}, {"url", "https://example.invalid/pellmoor"}}));
  server->setLatestManifest({{"build", 7}, {"url", "https://example.invalid/p7"}});
  EXPECT_EQ(api->get("/latest.json").body["build"], 7);
}

}  // namespace
}  // namespace pm::devserver::test

namespace pm::devserver::test {
namespace {

TEST(Lifecycle, StopRightAfterStartReturns) {
  for (int i = 0; i < 20; ++i) {
    DevServer s;
    ASSERT_TRUE(s.start());
    s.stop();
    EXPECT_FALSE(s.isRunning());
    EXPECT_FALSE(s.start());  // one run per object
  }
}

}  // namespace
}  // namespace pm::devserver::test
