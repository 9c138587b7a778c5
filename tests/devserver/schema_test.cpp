// The schema file drives the server: typed fields with PocketBase's casts, filters and sorts limited to the
// collection's fields, `fields` paths into expansions, and the batch route.
#include "devserver_fixture.h"

#include "schema.h"

namespace pm::devserver::test {
namespace {

class SchemaRules : public DevServerTest {};

TEST_F(SchemaRules, NullTakesTheZeroValueAndFormTextTheFieldsType) {
  const auto ann = makeUser("ann@example.com");
  const Reply json = api->post(records("sessions"),
                               {{"user", ann.id},
                                {"lat", nullptr},
                                {"mode", nullptr},
                                {"completed", nullptr},
                                {"duration", "90"},
                                {"started_at", "2026-03-01T10:00:00+01:00"},
                                {"unknown", 1}},
                               ann.token);
  ASSERT_EQ(json.status, 200) << json.raw;
  EXPECT_EQ(json.body["lat"], 0);
  EXPECT_EQ(json.body["mode"], "");
  EXPECT_EQ(json.body["completed"], false);
  EXPECT_EQ(json.body["duration"], 90);
  EXPECT_EQ(json.body["started_at"], "2026-03-01 09:00:00.000Z");
  EXPECT_EQ(json.body["topic_id"], "");  // never sent: the zero value too
  EXPECT_FALSE(json.body.contains("unknown"));

  const Reply form = api->multipart(
      "POST", records("topics"),
      {{"user", ann.id, "", ""}, {"color_value", "12.5", "", ""}, {"is_active", "true", "", ""}}, ann.token);
  ASSERT_EQ(form.status, 200) << form.raw;
  EXPECT_EQ(form.body["color_value"], 12.5);
  EXPECT_EQ(form.body["is_active"], true);

  const Reply badDate =
      api->post(records("sessions"), {{"user", ann.id}, {"started_at", "yesterday"}}, ann.token);
  EXPECT_EQ(badDate.status, 400);
  EXPECT_EQ(badDate.body["data"]["started_at"]["code"], "validation_invalid_date");
}

TEST_F(SchemaRules, UnknownFieldsInFilterOrSortAnswer400) {
  const auto ann = makeUser("ann@example.com");
  struct Case {
    const char* key;
    const char* value;
    int status;
  };
  for (const Case& c :
       std::vector<Case>{{"filter", "duration > 5", 200},
                         {"filter", "nope = 1", 400},
                         {"filter", "duration > 5 || nope = 1", 400},
                         // relation paths are not followed in a client's filter (PocketBase joins them)
                         {"filter", "user.name = 'Ann'", 400},
                         {"sort", "-started_at,duration", 200},
                         {"sort", "-nope", 400},
                         {"sort", "@random", 200}}) {
    const Reply r = api->get(records("sessions"), {{c.key, c.value}}, ann.token);
    EXPECT_EQ(r.status, c.status) << c.key << "=" << c.value << " " << r.raw;
    if (c.status == 400) {
      EXPECT_EQ(r.body["data"], Json::object());
    }
  }
}

TEST_F(SchemaRules, FieldsReachIntoExpansionsAndCutExcerpts) {
  const auto ann = makeUser("ann@example.com", "Ann Example");
  server->putRecord("topics", {{"id", "topic0000000001"},
                               {"user", ann.id},
                               {"name", "<b>Linear</b>   algebra and more"},
                               {"color_value", 3}});
  const Reply r =
      api->get(records("topics") + "/topic0000000001",
               {{"expand", "user"}, {"fields", "id,name:excerpt(10,true),expand.user.name"}}, ann.token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body, Json({{"id", "topic0000000001"},
                          {"name", "Linear alg..."},
                          {"expand", {{"user", {{"name", "Ann Example"}}}}}}));
  const Reply all = api->get(records("topics") + "/topic0000000001",
                             {{"expand", "user"}, {"fields", "*,expand.user.id"}}, ann.token);
  EXPECT_EQ(all.body["color_value"], 3);
  EXPECT_EQ(all.body["expand"]["user"], Json({{"id", ann.id}}));
}

TEST_F(SchemaRules, BatchRunsRecordWritesWithTheCallersAuth) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  const Reply done = api->post(
      "/api/batch",
      {{"requests",
        {{{"method", "POST"},
          {"url", records("topics")},
          {"body", {{"id", "topic0000000001"}, {"user", ann.id}, {"name", "A"}}}},
         {{"method", "PATCH"}, {"url", records("topics") + "/topic0000000001"}, {"body", {{"name", "B"}}}},
         {{"method", "PUT"},
          {"url", records("topics")},
          {"body", {{"id", "topic0000000002"}, {"user", ann.id}}}},
         {{"method", "PUT"},
          {"url", records("topics")},
          {"body", {{"id", "topic0000000002"}, {"name", "C"}}}}}}},
      ann.token);
  ASSERT_EQ(done.status, 200) << done.raw;
  ASSERT_EQ(done.body.size(), 4u);
  EXPECT_EQ(done.body[1]["body"]["name"], "B");
  EXPECT_EQ(done.body[3]["body"]["name"], "C");
  EXPECT_EQ(server->record("topics", "topic0000000002")->at("name"), "C");

  // another user's record fails the update rule: the batch names the request that failed
  const Reply refused = api->post(
      "/api/batch",
      {{"requests",
        {{{"method", "PATCH"}, {"url", records("topics") + "/topic0000000001"}, {"body", {{"name", "X"}}}}}}},
      bob.token);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["message"], "Batch transaction failed.");
  EXPECT_EQ(refused.body["data"]["requests"]["0"]["response"]["status"], 404);
  EXPECT_EQ(server->record("topics", "topic0000000001")->at("name"), "B");
  // only record writes
  EXPECT_EQ(
      api->post("/api/batch", {{"requests", {{{"method", "GET"}, {"url", records("topics")}}}}}, ann.token)
          .status,
      400);
}

TEST_F(SchemaRules, BatchIsOneTransactionAndSendsItsEventsOnceCommitted) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  server->putRecord("topics", {{"id", "topicbob0000001"}, {"user", bob.id}, {"name", "Bob's"}});
  server->putRecord("topics", {{"id", "topicann0000001"}, {"user", ann.id}, {"name", "Old"}});
  const std::string png("\x89PNG\r\n\x1a\n\0\1\2", 11);
  const Reply up = api->multipart("PATCH", records("users") + "/" + ann.id,
                                  {{"avatar", png, "me.png", "application/octet-stream"}}, ann.token);
  ASSERT_EQ(up.status, 200) << up.raw;
  const std::string avatar = "/api/files/users/" + ann.id + "/" + up.body["avatar"].get<std::string>();
  SseReader sse(server->baseUrl());
  ASSERT_EQ(api->post("/api/realtime",
                      {{"clientId", sse.clientId()}, {"subscriptions", {"topics/*", "users/*"}}}, ann.token)
                .status,
            204);

  // a create, an update, a delete and a file cleared, then one the rules refuse: none of them stays
  const Json create{{"method", "POST"},
                    {"url", records("topics")},
                    {"body", {{"id", "topicnew0000001"}, {"user", ann.id}}}};
  const Json update{
      {"method", "PATCH"}, {"url", records("topics") + "/topicann0000001"}, {"body", {{"name", "New"}}}};
  const Json erase{{"method", "DELETE"}, {"url", records("topics") + "/topicann0000001"}};
  const Json clearAvatar{
      {"method", "PATCH"}, {"url", records("users") + "/" + ann.id}, {"body", {{"avatar", nullptr}}}};
  const Json refused{
      {"method", "PATCH"}, {"url", records("topics") + "/topicbob0000001"}, {"body", {{"name", "X"}}}};
  const Reply failed =
      api->post("/api/batch", {{"requests", {create, update, clearAvatar, erase, refused}}}, ann.token);
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body["data"]["requests"]["4"]["response"]["status"], 404);
  EXPECT_FALSE(server->record("topics", "topicnew0000001"));
  ASSERT_TRUE(server->record("topics", "topicann0000001"));
  EXPECT_EQ(server->record("topics", "topicann0000001")->at("name"), "Old");
  EXPECT_EQ(server->record("users", ann.id)->at("avatar"), up.body["avatar"]);
  EXPECT_EQ(api->get(avatar).status, 200);
  EXPECT_TRUE(sse.quiet("topics/*"));
  EXPECT_TRUE(sse.quiet("users/*"));
  // a write that fails validation undoes the batch too
  const Json invalid{
      {"method", "POST"}, {"url", records("topics")}, {"body", {{"id", "bad id"}, {"user", ann.id}}}};
  EXPECT_EQ(api->post("/api/batch", {{"requests", {create, invalid}}}, ann.token).status, 400);
  EXPECT_FALSE(server->record("topics", "topicnew0000001"));

  // committed: every write stays and its event goes out
  const Reply done = api->post("/api/batch", {{"requests", {create, update, clearAvatar}}}, ann.token);
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(server->record("topics", "topicann0000001")->at("name"), "New");
  for (const char* action : {"create", "update"}) {
    const auto e = sse.next("topics/*");
    ASSERT_TRUE(e) << action;
    EXPECT_EQ(e->json()["action"], action);
  }
  ASSERT_TRUE(sse.next("users/*"));
  EXPECT_EQ(api->get(avatar).status, 404);
  // the server goes on taking writes after both
  EXPECT_EQ(api->post(records("topics"), {{"user", ann.id}}, ann.token).status, 200);
}

TEST(SchemaFile, RefusesRulesThatDoNotParseOrNameUnknownFields) {
  const auto collection = [](const char* rule) {
    return Json::array(
        {Json{{"name", "notes"},
              {"id", "pbc_1"},
              {"fields", {{{"name", "id"}, {"type", "text"}}, {{"name", "owner"}, {"type", "text"}}}},
              {"listRule", rule}}});
  };
  std::string error;
  EXPECT_TRUE(Schema::parse(collection("owner = @request.auth.id"), error)) << error;
  EXPECT_FALSE(Schema::parse(collection("owner = "), error));
  EXPECT_FALSE(Schema::parse(collection("ownr = @request.auth.id"), error));
  EXPECT_NE(error.find("ownr"), std::string::npos);
  const auto locked =
      Schema::parse(Json::array({Json{{"name", "notes"}, {"id", "pbc_1"}, {"listRule", nullptr}}}), error);
  ASSERT_TRUE(locked);
  EXPECT_FALSE(locked->find("notes")->rule(Op::List));
  EXPECT_FALSE(locked->find("notes")->rule(Op::View));  // absent: locked as well
}

}  // namespace
}  // namespace pm::devserver::test
