#include "devserver_fixture.h"

#include "rules.h"

#include <set>

namespace pm::devserver::test {
namespace {

constexpr const char* kGroup = "grp000000000001";
constexpr const char* kCode = "ABC234";
constexpr const char* kPublic = "public000000001";

// Ann creates a group, Bob joins it by its code, Cid stays outside. Each has a session (Ann's with a place) and
// Bob links to Ann.
class GroupRules : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    ann = makeUser("ann@example.com", "Ann");
    bob = makeUser("bob@example.com", "Bob");
    cid = makeUser("cid@example.com", "Cid");
    ok(api->post(records("groups"), {{"id", kGroup}, {"name", "Study"}, {"created_by", ann.id}, {"invite_code", kCode}}, ann.token));
    annMember = ok(api->post(records("group_members"), {{"group_id", kGroup}, {"user_id", ann.id}, {"is_admin", true}}, ann.token));
    bobMember = ok(api->post(records("group_members"), {{"group_id", kGroup}, {"user_id", bob.id}, {"invite_code", kCode}}, bob.token));
    goal = ok(api->post(records("group_rules"),
                        {{"group_id", kGroup}, {"category", "study"}, {"type", "min_minutes_per_day"}, {"target_value", 60}, {"period", "day"}},
                        ann.token));
    annSession = ok(api->post(records("sessions"), {{"user", ann.id}, {"lat", 50.8}, {"lon", 4.4}, {"location_id", "loc000000000001"}}, ann.token));
    ok(api->post(records("sessions"), {{"user", bob.id}, {"lat", 1.5}}, bob.token));
    ok(api->post(records("sessions"), {{"user", cid.id}}, cid.token));
    link = ok(api->post(records("study_links"), {{"from_user", bob.id}, {"to_user", ann.id}}, bob.token));
  }

  std::string ok(const Reply& r) {
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body.value("id", std::string());
  }
  std::set<std::string> listed(const std::string& coll, const User& who, const std::string& filter = {}) {
    const Reply r = api->get(records(coll), {{"perPage", "1000"}, {"filter", filter}}, who.token);
    EXPECT_EQ(r.status, 200) << coll << " " << r.raw;
    std::set<std::string> ids;
    for (const auto& item : r.body["items"]) ids.insert(item["id"].get<std::string>());
    return ids;
  }

  User ann, bob, cid;
  std::string annMember, bobMember, goal, annSession, link;
};

TEST_F(GroupRules, OutsiderSeesNothingOfTheGroup) {
  const struct {
    const char* coll;
    std::string id;
  } records_[] = {{"groups", kGroup}, {"group_members", annMember}, {"group_members", bobMember}, {"group_rules", goal},
                  {"sessions", annSession}, {"users", ann.id}, {"users", bob.id}, {"study_links", link}};
  for (const auto& [coll, id] : records_) {
    EXPECT_EQ(listed(coll, cid).count(id), 0u) << coll;
    EXPECT_EQ(api->get(records(coll) + "/" + id, {}, cid.token).status, 404) << coll;
    EXPECT_EQ(api->get(records(coll) + "/" + id, {}, bob.token).status, 200) << coll;  // a member sees all of it
  }
  EXPECT_EQ(listed("sessions", cid).size(), 1u);  // its own
  EXPECT_EQ(listed("users", cid), std::set<std::string>{cid.id});
  // a filter naming a member's records does not widen the list
  EXPECT_TRUE(listed("sessions", cid, "user = '" + ann.id + "'").empty());
  EXPECT_TRUE(listed("group_members", cid, "group_id = '" + std::string(kGroup) + "'").empty());

  // the group is found by its exact code alone, by anyone signed in
  EXPECT_EQ(listed("groups", cid, "invite_code = \"" + std::string(kCode) + "\""), std::set<std::string>{kGroup});
  EXPECT_TRUE(listed("groups", cid, "invite_code = \"ABC235\"").empty());
  EXPECT_TRUE(listed("groups", cid, "invite_code = \"" + std::string(kCode) + "\" || name != ''").empty());
  EXPECT_TRUE(listed("groups", cid, "invite_code != ''").empty());
  EXPECT_EQ(api->get(records("groups"), {{"filter", "invite_code = \"ABC234\""}}).body["totalItems"], 0);  // a guest
}

TEST_F(GroupRules, RefusedCreatesAnswer400) {
  const struct {
    const char* what;
    const char* coll;
    Json body;
    const User& who;
  } cases[] = {
      {"joining without the code", "group_members", {{"group_id", kGroup}, {"user_id", cid.id}}, cid},
      {"joining with another code", "group_members", {{"group_id", kGroup}, {"user_id", cid.id}, {"invite_code", "ABC235"}}, cid},
      {"joining with the code in lower case", "group_members", {{"group_id", kGroup}, {"user_id", cid.id}, {"invite_code", "abc234"}}, cid},
      {"joining as admin", "group_members", {{"group_id", kGroup}, {"user_id", cid.id}, {"invite_code", kCode}, {"is_admin", true}}, cid},
      {"joining twice", "group_members", {{"group_id", kGroup}, {"user_id", bob.id}, {"invite_code", kCode}}, bob},
      {"joining for someone else", "group_members", {{"group_id", kGroup}, {"user_id", cid.id}}, ann},
      {"joining a missing group", "group_members", {{"group_id", "grp000000000009"}, {"user_id", cid.id}}, cid},
      {"a goal by a member", "group_rules", {{"group_id", kGroup}, {"category", "sleep"}, {"target_value", 400}, {"period", "day"}}, bob},
      {"a goal by an outsider", "group_rules", {{"group_id", kGroup}, {"category", "sleep"}, {"target_value", 400}, {"period", "day"}}, cid},
      {"a second goal of a kind", "group_rules", {{"group_id", kGroup}, {"category", "study"}, {"target_value", 30}, {"period", "day"}}, ann},
      {"a goal of 0 minutes", "group_rules", {{"group_id", kGroup}, {"category", "sleep"}, {"target_value", 0}, {"period", "day"}}, ann},
      {"a goal without a target", "group_rules", {{"group_id", kGroup}, {"category", "sleep"}, {"period", "day"}}, ann},
      {"a group of someone else", "groups", {{"name", "X"}, {"created_by", ann.id}, {"invite_code", "XYZ234"}}, cid},
      {"a group with a taken code", "groups", {{"name", "X"}, {"created_by", cid.id}, {"invite_code", kCode}}, cid},
      {"a group with a code of 5", "groups", {{"name", "X"}, {"created_by", cid.id}, {"invite_code", "XYZ23"}}, cid},
      {"a group with an I in its code", "groups", {{"name", "X"}, {"created_by", cid.id}, {"invite_code", "XYZ23I"}}, cid},
      {"a group without a code", "groups", {{"name", "X"}, {"created_by", cid.id}}, cid},
      {"a link to an outsider", "study_links", {{"from_user", ann.id}, {"to_user", cid.id}}, ann},
      {"a link to oneself", "study_links", {{"from_user", ann.id}, {"to_user", ann.id}}, ann},
      {"a link from someone else", "study_links", {{"from_user", bob.id}, {"to_user", ann.id}}, ann},
  };
  for (const auto& c : cases) EXPECT_EQ(api->post(records(c.coll), c.body, c.who.token).status, 400) << c.what;

  // the right code lets Cid in, and the code is not kept; the public group needs none, the creator neither
  const Reply joined = api->post(records("group_members"), {{"group_id", kGroup}, {"user_id", cid.id}, {"invite_code", kCode}}, cid.token);
  ASSERT_EQ(joined.status, 200) << joined.raw;
  EXPECT_FALSE(joined.body.contains("invite_code"));
  EXPECT_FALSE(server->record("group_members", joined.body["id"].get<std::string>())->contains("invite_code"));
  EXPECT_EQ(api->post(records("group_members"), {{"group_id", kPublic}, {"user_id", cid.id}}, cid.token).status, 200);
  EXPECT_EQ(api->post(records("study_links"), {{"from_user", cid.id}, {"to_user", ann.id}}, cid.token).status, 200);
}

TEST_F(GroupRules, UpdatesAndDeletesWithinEachOnesRights) {
  const std::string annPath = records("group_members") + "/" + annMember, bobPath = records("group_members") + "/" + bobMember;
  const std::string goalPath = records("group_rules") + "/" + goal;
  const struct {
    const char* what;
    Reply (*send)(Api&, const std::string&, const std::string&);
    std::string path;
    const User& who;
    int status;
  } cases[] = {
      {"Bob making himself admin",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"is_admin", true}}, t);
       },
       bobPath, bob, 404},
      {"Bob moving his membership",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"group_id", kPublic}}, t);
       },
       bobPath, bob, 404},
      {"Bob changing a field beside them",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"excluded", true}, {"joined_at", "x"}}, t);
       },
       annPath, bob, 404},
      {"Bob removing Ann", [](Api& a, const std::string& p, const std::string& t) { return a.del(p, t); },
       annPath, bob, 404},
      {"Bob changing the goal",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"target_value", 10}}, t);
       },
       goalPath, bob, 404},
      {"Bob deleting the goal",
       [](Api& a, const std::string& p, const std::string& t) { return a.del(p, t); }, goalPath, bob, 404},
      {"Ann changing the goal's kind",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"period", "week"}}, t);
       },
       goalPath, ann, 404},
      {"Ann setting the goal to 0",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"target_value", 0}}, t);
       },
       goalPath, ann, 400},
      {"Cid excluding Ann",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"excluded", true}}, t);
       },
       annPath, cid, 404},
      {"Bob deleting the group",
       [](Api& a, const std::string& p, const std::string& t) { return a.del(p, t); },
       records("groups") + "/" + kGroup, bob, 404},
      {"Ann renaming the group",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"name", "x"}}, t);
       },
       records("groups") + "/" + kGroup, ann, 403},
      {"Bob changing a link",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"to_user", "usr000000000009"}}, t);
       },
       records("study_links") + "/" + link, bob, 403},
      {"Cid deleting a link", [](Api& a, const std::string& p, const std::string& t) { return a.del(p, t); },
       records("study_links") + "/" + link, cid, 404},
      {"Bob excluding Ann",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"excluded", true}, {"excluded_since", "2026-03-01T10:00:00"}, {"reinstate_votes+", 1}}, t);
       },
       annPath, bob, 200},
      {"Ann changing the goal's target",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"target_value", 90}}, t);
       },
       goalPath, ann, 200},
      {"Ann making Bob admin",
       [](Api& a, const std::string& p, const std::string& t) {
         return a.patch(p, {{"is_admin", true}}, t);
       },
       bobPath, ann, 200},
  };
  for (const auto& c : cases) EXPECT_EQ(c.send(*api, c.path, c.who.token).status, c.status) << c.what;
  EXPECT_EQ(server->record("group_members", annMember)->at("excluded"), true);
  EXPECT_EQ(server->record("group_rules", goal)->at("target_value"), 90);

  // an admin now, Bob may remove Ann; Ann, at the other end, may remove Bob's link
  EXPECT_EQ(api->del(records("study_links") + "/" + link, ann.token).status, 204);
  EXPECT_EQ(api->del(annPath, bob.token).status, 204);
  EXPECT_EQ(api->del(records("groups") + "/" + kPublic, ann.token).status, 404);
}

TEST_F(GroupRules, CoordinatesAndEmailsStayWithTheirOwner) {
  auto byId = [&](const Reply& r, const std::string& id) {
    for (const auto& item : r.body["items"])
      if (item["id"] == id) return item;
    return Json();
  };
  const Reply bobSees = api->get(records("sessions"), {{"perPage", "100"}}, bob.token);
  ASSERT_EQ(bobSees.body["totalItems"], 2) << bobSees.raw;
  const Json annSeenByBob = byId(bobSees, annSession);
  for (const char* hidden : {"lat", "lon", "location_id"}) EXPECT_FALSE(annSeenByBob.contains(hidden)) << hidden;
  EXPECT_FALSE(api->get(records("sessions") + "/" + annSession, {}, bob.token).body.contains("lat"));
  EXPECT_EQ(api->get(records("sessions") + "/" + annSession, {}, ann.token).body["lat"], 50.8);

  // a filter or sort on a hidden field cannot tell what it holds
  EXPECT_EQ(listed("sessions", bob, "lat > 10"), std::set<std::string>{});
  EXPECT_EQ(listed("sessions", bob, "location_id = ''").count(annSession), 1u);
  EXPECT_EQ(listed("sessions", ann, "lat > 10"), std::set<std::string>{annSession});
  const Reply byLat = api->get(records("sessions"), {{"sort", "lat"}}, bob.token);
  EXPECT_EQ(byLat.body["items"][0]["id"], annSession);  // read as absent: before Bob's 1.5

  // e-mails: to self only, in lists, views and expansions
  const Reply users = api->get(records("users"), {}, bob.token);
  EXPECT_EQ(users.body["totalItems"], 2);
  EXPECT_FALSE(byId(users, ann.id).contains("email"));
  EXPECT_EQ(byId(users, bob.id)["email"], bob.email);
  EXPECT_TRUE(listed("users", bob, "email ~ 'ann'").empty());
  const Reply members = api->get(records("group_members"), {{"expand", "user_id"}}, bob.token);
  EXPECT_EQ(byId(members, annMember)["expand"]["user_id"]["name"], "Ann");
  EXPECT_FALSE(byId(members, annMember)["expand"]["user_id"].contains("email"));
}

TEST_F(GroupRules, RealtimeReachesMembersOnly) {
  SseReader bobStream(server->baseUrl()), cidStream(server->baseUrl());
  for (auto* s : {&bobStream, &cidStream})
    ASSERT_EQ(api->post("/api/realtime", {{"clientId", s->clientId()}, {"subscriptions", {"sessions/*", "group_members/*"}}},
                        s == &bobStream ? bob.token : cid.token).status, 204);

  ok(api->post(records("sessions"), {{"user", ann.id}, {"lat", 3.0}}, ann.token));
  const auto seen = bobStream.next("sessions/*");
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->json()["record"].contains("lat"));
  EXPECT_TRUE(cidStream.quiet("sessions/*"));

  // once Cid joins, the next session reaches Cid too (and Bob hears of the new member)
  ok(api->post(records("group_members"), {{"group_id", kGroup}, {"user_id", cid.id}, {"invite_code", kCode}}, cid.token));
  EXPECT_TRUE(bobStream.next("group_members/*"));
  ok(api->post(records("sessions"), {{"user", ann.id}}, ann.token));
  EXPECT_TRUE(cidStream.next("sessions/*"));
  EXPECT_TRUE(bobStream.next("sessions/*"));

  // leaving: the delete of the membership still reaches the one who left, later sessions do not
  ASSERT_EQ(api->del(records("group_members") + "/" + bobMember, bob.token).status, 204);
  const auto left = bobStream.next("group_members/*");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->json()["action"], "delete");
  ok(api->post(records("sessions"), {{"user", ann.id}}, ann.token));
  EXPECT_TRUE(cidStream.next("sessions/*"));
  EXPECT_TRUE(bobStream.quiet("sessions/*"));

  // the memberships a deleted group takes along are announced to its members as they were
  while (cidStream.next("group_members/*", 200)) {
  }
  ASSERT_EQ(api->del(records("groups") + "/" + kGroup, ann.token).status, 204);
  std::set<std::string> gone;
  while (const auto e = cidStream.next("group_members/*", 1000)) gone.insert(e->json()["record"]["user_id"].get<std::string>());
  EXPECT_EQ(gone, (std::set<std::string>{ann.id, cid.id}));
  EXPECT_TRUE(bobStream.quiet("group_members/*"));
}

TEST_F(GroupRules, DeletesTakeWhatGoesWithThem) {
  // a user going takes their memberships and links; the group keeps its other member
  ASSERT_EQ(api->del(records("users") + "/" + bob.id, bob.token).status, 204);
  EXPECT_FALSE(server->record("group_members", bobMember));
  EXPECT_FALSE(server->record("study_links", link));
  EXPECT_TRUE(server->record("groups", kGroup));

  // deleting the group takes its memberships and goals
  ok(api->post(records("group_members"), {{"group_id", kGroup}, {"user_id", cid.id}, {"invite_code", kCode}}, cid.token));
  ASSERT_EQ(api->del(records("groups") + "/" + kGroup, ann.token).status, 204);
  EXPECT_TRUE(server->records("group_members").empty());
  EXPECT_TRUE(server->records("group_rules").empty());

  // the last member leaving takes the group; the public group stays when emptied
  ok(api->post(records("groups"), {{"id", "grp000000000002"}, {"created_by", ann.id}, {"invite_code", "QRS789"}}, ann.token));
  const std::string only = ok(api->post(records("group_members"), {{"group_id", "grp000000000002"}, {"user_id", ann.id}, {"is_admin", true}}, ann.token));
  ok(api->post(records("group_rules"), {{"group_id", "grp000000000002"}, {"category", "sport"}, {"target_value", 60}, {"period", "week"}}, ann.token));
  const std::string pub = ok(api->post(records("group_members"), {{"group_id", kPublic}, {"user_id", ann.id}}, ann.token));
  ASSERT_EQ(api->del(records("group_members") + "/" + only, ann.token).status, 204);
  EXPECT_FALSE(server->record("groups", "grp000000000002"));
  EXPECT_TRUE(server->records("group_rules").empty());
  EXPECT_EQ(api->del(records("group_members") + "/" + pub, ann.token).status, 204);
  EXPECT_TRUE(server->record("groups", kPublic));

  // a user alone in a group takes it along
  ok(api->post(records("groups"), {{"id", "grp000000000003"}, {"created_by", cid.id}, {"invite_code", "QRS788"}}, cid.token));
  ok(api->post(records("group_members"), {{"group_id", "grp000000000003"}, {"user_id", cid.id}}, cid.token));
  ASSERT_EQ(api->del(records("users") + "/" + cid.id, cid.token).status, 204);
  EXPECT_FALSE(server->record("groups", "grp000000000003"));
}

TEST_F(GroupRules, PublicGroupIsSharedAndHasNoCreator) {
  const auto pub = server->record("groups", kPublic);
  ASSERT_TRUE(pub);
  EXPECT_EQ(pub->at("created_by"), "");
  EXPECT_FALSE(pub->at("name").get<std::string>().empty());
  EXPECT_TRUE(isInviteCode(pub->at("invite_code").get<std::string>()));
  // its members see each other's figures, never their places
  ok(api->post(records("group_members"), {{"group_id", kPublic}, {"user_id", cid.id}}, cid.token));
  ok(api->post(records("group_members"), {{"group_id", kPublic}, {"user_id", ann.id}}, ann.token));
  EXPECT_EQ(listed("sessions", cid).count(annSession), 1u);
  EXPECT_FALSE(api->get(records("sessions") + "/" + annSession, {}, cid.token).body.contains("lat"));
  EXPECT_EQ(listed("groups", cid), std::set<std::string>{kPublic});
}

TEST(PublicGroup, KeepsItsCodeAcrossRestarts) {
  TempDir dir("pellmoor-public-group");
  std::string code;
  {
    DevServer first(DevServer::Options{.dataDir = dir.path});
    ASSERT_TRUE(first.start());
    code = first.record("groups", kPublic)->at("invite_code").get<std::string>();
  }
  DevServer second(DevServer::Options{.dataDir = dir.path});
  ASSERT_TRUE(second.start());
  EXPECT_EQ(second.record("groups", kPublic)->at("invite_code"), code);
  EXPECT_EQ(second.records("groups").size(), 1u);
}

}  // namespace
}  // namespace pm::devserver::test
