// Providers and actions of two and more signed-in users on one development server, on virtual time.
#include "core/services/pb_client.h"
#include "sync/timer_sync_service.h"
#include "core/store/settings_keys.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/application/study_links.h"
#include "features/group/application/studying_group_members_provider.h"
#include "group_server_fixture.h"

#include <set>

namespace pm::test {
namespace {

class GroupProvidersTest : public GroupServerTest {
 protected:
  void SetUp() override {
    GroupServerTest::SetUp();
    ann = signIn("ann@example.com", "Ann");
    bob = signIn("bob@example.com", "Bob");
    group = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
    putMember(group, bob.id);
  }
  void TearDown() override {
    containers.clear();
    ann = bob = GroupUser{};  // the clients close their connections, so the server stops at once
    GroupServerTest::TearDown();
  }
  ProviderContainer& containerOf(const GroupUser& user) {
    containers.push_back(std::make_unique<ProviderContainer>(
        std::vector<Override>{pbClientProvider.overrideWithValue(user.pb)}));
    return *containers.back();
  }
  template <typename P>
  auto valueOf(ProviderContainer& c, const P& provider) {
    return c.read(provider).value().value_or(typename P::Element::Data{});
  }
  // B's timer as the timer-state sync publishes it.
  RemoteTimerState running(qint64 publishedAgo = 0) {
    RemoteTimerState state;
    state.status = QStringLiteral("running");
    state.mode = QStringLiteral("chrono");
    state.elapsedSeconds = 30;
    state.publishedAtEpoch = time.clock().nowSecs() - publishedAgo;
    state.mood = QStringLiteral("calm");
    return state;
  }

  VirtualTime time;
  GroupUser ann, bob;
  QString group;
  std::vector<std::unique_ptr<ProviderContainer>> containers;
};

TEST_F(GroupProvidersTest, StudyingMembersFollowRealtimeAndTheTwentySecondTimer) {
  ProviderContainer& a = containerOf(ann);
  auto watching = a.listen(studyingGroupMembersProvider, [](const auto&) {});
  // A's own timer-state sync runs on the same client; stopping it must not end the members' subscription.
  auto annSync = TimerSyncService::create(ann.pb, [](const RemoteTimerState&, bool) {});
  runSync(annSync->start());
  ASSERT_TRUE(waitUntil([&] { return a.read(studyingGroupMembersProvider).hasData(); }));
  EXPECT_TRUE(valueOf(a, studyingGroupMembersProvider).empty());
  runSync(annSync->stop());

  auto bobSync = TimerSyncService::create(bob.pb, [](const RemoteTimerState&, bool) {});
  runSync(bobSync->start());
  bobSync->publish(running());
  time.advance(TimerSyncService::kDebounce);
  // By realtime: no virtual time passes.
  ASSERT_TRUE(waitUntil([&] { return valueOf(a, studyingGroupMembersProvider).size() == 1; }));
  const GroupMember b = valueOf(a, studyingGroupMembersProvider)[0];
  EXPECT_EQ(b.userId, bob.id);
  EXPECT_EQ(b.sessionElapsedSec, 30);
  EXPECT_EQ(b.mood, QStringLiteral("calm"));
  EXPECT_EQ(a.read(studyingMemberStatusProvider).value(bob.id), TrackingCategory::study);

  // By the timer alone: a state 12 hours old sends no event when it ages past the limit.
  bobSync->publish(running(43'190));
  time.advance(TimerSyncService::kDebounce);
  ASSERT_TRUE(waitUntil([&] {
    const auto m = valueOf(a, studyingGroupMembersProvider);
    return m.size() == 1 && m[0].sessionElapsedSec == 43'190 + 30;
  }));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(valueOf(a, studyingGroupMembersProvider).size(), 1u);
  time.advance(kStudyingMembersRefresh);
  ASSERT_TRUE(waitUntil([&] { return valueOf(a, studyingGroupMembersProvider).empty(); }));
  runSync(bobSync->stop());
}

TEST_F(GroupProvidersTest, SignedOutNothingIsWatched) {
  const GroupUser nobody = guest();
  ProviderContainer& c = containerOf(nobody);
  const int timersBefore = time.clock().pendingTimers();
  auto watching = c.listen(studyingGroupMembersProvider, [](const auto&) {});
  auto links = c.listen(studyLinksProvider, [](const auto&) {});
  EXPECT_TRUE(runSync(c.future(studyingGroupMembersProvider)).empty());
  EXPECT_TRUE(runSync(c.future(studyLinksProvider)).empty());
  EXPECT_EQ(runSync(c.future(groupLevelsInfoProvider)), GroupLevelsInfo{});
  EXPECT_EQ(time.clock().pendingTimers(), timersBefore);
  EXPECT_FALSE(nobody.pb->realtime().isConnected());
  server.resetCounters();
  runSync(c.read(linkActionsProvider)->toggle(bob.id));
  runSync(c.read(linkActionsProvider)->pruneAbsent({}, false));
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(GroupProvidersTest, PerUserValuesRebuildWhenTheUserSignsIn) {
  const GroupUser later = guest();
  ProviderContainer& c = containerOf(later);
  auto auth = c.listen(authStateProvider, [](const auto&) {});
  auto links = c.listen(studyLinksProvider, [](const auto&) {});
  EXPECT_TRUE(runSync(c.future(studyLinksProvider)).empty());
  server.putRecord("study_links", {{"from_user", s(ann.id)}, {"to_user", s(bob.id)}});

  // The same client signs in as Bob: the links are Bob's now, without anyone invalidating them.
  later.pb->authStore().save(bob.pb->authStore().token(), bob.pb->authStore().record());
  ASSERT_TRUE(waitUntil([&] { return valueOf(c, studyLinksProvider).size() == 1; }));
  later.pb->authStore().clear();
  ASSERT_TRUE(waitUntil([&] { return c.read(studyLinksProvider).hasData() && valueOf(c, studyLinksProvider).empty(); }));
}

TEST_F(GroupProvidersTest, MembershipEventsDuringAFetchCauseOneMoreFetch) {
  ProviderContainer& a = containerOf(ann);
  a.notifier(selectedGroupIdProvider).select(group);
  auto watching = a.listen(groupMembersProvider, [](const auto&) {});
  ASSERT_TRUE(waitUntil([&] { return valueOf(a, groupMembersProvider).size() == 2; }));

  devserver::DevServer::Fault slow;
  slow.delay = std::chrono::milliseconds(300);
  server.setFault("GET", "/api/collections/group_members/records", slow);
  server.resetCounters();
  putMember(group, QStringLiteral("carl00000000001"));
  ASSERT_TRUE(
      waitUntil([&] { return server.requestCount("GET", "/api/collections/group_members/records") == 1; }));
  putMember(group, QStringLiteral("dora00000000001"));
  putMember(group, QStringLiteral("emil00000000001"));
  putMember(QStringLiteral("grpother0000001"),
            QStringLiteral("fred00000000001"));  // another group: no refresh
  ASSERT_TRUE(waitUntil([&] { return valueOf(a, groupMembersProvider).size() == 5; }));
  ASSERT_TRUE(
      waitUntil([&] { return server.requestCount("GET", "/api/collections/group_members/records") >= 2; }));
  ASSERT_TRUE(waitForBackendCalls());
  // A later member's event comes after any fetch the burst caused: it causes one fetch of its own, or,
  // arriving while a third fetch for the burst is under way, a fourth.
  putMember(group, QStringLiteral("gina00000000001"));
  ASSERT_TRUE(waitUntil([&] { return valueOf(a, groupMembersProvider).size() == 6; }));
  ASSERT_TRUE(waitForBackendCalls());
  // One fetch after the burst, and the later member's.
  EXPECT_EQ(server.requestCount("GET", "/api/collections/group_members/records"), 2 + 1);
}

TEST_F(GroupProvidersTest, ActionsJoinSelectLeaveAndReportFailures) {
  ProviderContainer& a = containerOf(ann);
  ProviderContainer& b = containerOf(bob);
  const GroupUser cid = signIn("cid@example.com", "Cid");
  ProviderContainer& c = containerOf(cid);

  // Nothing selected: empty lists and no subscription.
  auto watching = c.listen(groupMembersProvider, [](const auto&) {});
  EXPECT_TRUE(runSync(c.future(groupMembersProvider)).empty());
  EXPECT_TRUE(runSync(c.future(groupRulesProvider)).empty());
  EXPECT_TRUE(runSync(c.future(groupProgressProvider)).empty());
  EXPECT_FALSE(cid.pb->realtime().isConnected());

  auto& actions = c.notifier(groupActionsProvider);
  EXPECT_FALSE(runSync(actions.join(QStringLiteral("ZZZZZZ"))));
  const auto joined = runSync(actions.join(QStringLiteral("  abc234 ")));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->id, group);
  EXPECT_EQ(c.read(selectedGroupIdProvider), group);
  EXPECT_EQ(store::settingsText(*store::settingsBox(), QString::fromLatin1(settings_keys::selectedGroupId)),
            group);
  EXPECT_EQ(runSync(c.future(groupMembersProvider)).size(), 3u);
  EXPECT_EQ(runSync(c.future(groupProgressProvider)).size(), 3u);
  EXPECT_FALSE(c.read(iAmGroupAdminProvider));

  // Only admins set goals: the refusal ends the action failed.
  runSync(actions.upsertRule(GroupRule{
      {}, group, QStringLiteral("study"), QStringLiteral("min_minutes_per_day"), 30, QStringLiteral("day")}));
  EXPECT_TRUE(c.read(groupActionsProvider).hasError());
  auto& annActions = a.notifier(groupActionsProvider);
  a.notifier(selectedGroupIdProvider).select(group);
  runSync(annActions.upsertRule(GroupRule{
      {}, group, QStringLiteral("study"), QStringLiteral("min_minutes_per_day"), 30, QStringLiteral("day")}));
  EXPECT_TRUE(a.read(groupActionsProvider).hasData());
  EXPECT_EQ(runSync(a.future(groupRulesProvider)).size(), 1u);
  auto adminWatch = a.listen(iAmGroupAdminProvider, [](bool) {});
  EXPECT_TRUE(waitUntil([&] { return a.read(iAmGroupAdminProvider); }));
  EXPECT_EQ(runSync(a.future(groupGlimpseProvider(group))).memberCount, 3);

  // A leave the server refuses ends failed and keeps the selection.
  devserver::DevServer::Fault broken;
  broken.status = 500;
  server.setFault("DELETE", "/api/collections/group_members/**", broken);
  runSync(actions.leave(group));
  EXPECT_TRUE(c.read(groupActionsProvider).hasError());
  EXPECT_EQ(c.read(selectedGroupIdProvider), group);
  server.clearFaults();

  // Leaving clears the selection; the group stays for the others. Removing a member needs an admin.
  runSync(actions.leave(group));
  EXPECT_TRUE(c.read(groupActionsProvider).hasData());
  EXPECT_FALSE(c.read(selectedGroupIdProvider));
  EXPECT_TRUE(server.record("groups", s(group)));
  b.notifier(selectedGroupIdProvider).select(group);
  const auto members = runSync(b.future(groupMembersProvider));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_THROW(runSync(b.notifier(groupActionsProvider).removeMember(members[0].id)), ClientResponseError);
  EXPECT_TRUE(b.read(groupActionsProvider).hasError());

  // Create selects the new group, delete clears the selection.
  const auto created = runSync(annActions.create(QStringLiteral("Second")));
  ASSERT_TRUE(created);
  EXPECT_EQ(a.read(selectedGroupIdProvider), created->id);
  EXPECT_EQ(runSync(a.future(myGroupsProvider)).size(), 2u);
  runSync(annActions.deleteGroup(created->id));
  EXPECT_FALSE(a.read(selectedGroupIdProvider));
  EXPECT_EQ(runSync(a.future(myGroupsProvider)).size(), 1u);
}

TEST_F(GroupProvidersTest, ExclusionCheckWritesAndRefreshes) {
  ProviderContainer& a = containerOf(ann);
  a.notifier(selectedGroupIdProvider).select(group);
  auto members = runSync(a.future(groupMembersProvider));
  auto progress = runSync(a.future(groupProgressProvider));
  ASSERT_EQ(progress.size(), 2u);
  // Nobody has studied all week. A daily goal saved today excludes nobody; a week later the first of
  // the weakest goes.
  const auto saveGoal = [&](int daysAgo, std::string id) {
    const QString created =
        time.clock().now().addDays(-daysAgo).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz'Z'"));
    devserver::Json record = {{"group_id", s(group)}, {"category", "study"}, {"type", "min_minutes_per_day"},
                              {"target_value", 30},   {"period", "day"},     {"created", s(created)}};
    if (!id.empty()) record["id"] = id;
    return server.putRecord("group_rules", record).value("id", std::string());
  };
  const std::string goal = saveGoal(0, {});
  auto rules = runSync(a.future(groupRulesProvider));
  ASSERT_EQ(rules.size(), 1u);
  runSync(a.notifier(groupActionsProvider).runExclusionCheck(members, progress, rules));
  members = runSync(a.future(groupMembersProvider));
  EXPECT_FALSE(members[0].excluded || members[1].excluded);

  saveGoal(8, goal);
  a.invalidate(groupRulesProvider);
  rules = runSync(a.future(groupRulesProvider));
  runSync(a.notifier(groupActionsProvider).runExclusionCheck(members, progress, rules));
  members = runSync(a.future(groupMembersProvider));
  EXPECT_EQ(members[0].excluded, true);
  EXPECT_TRUE(members[0].excludedSince);
}

TEST_F(GroupProvidersTest, ToggleAndPruneLinks) {
  const GroupUser cid = signIn("cid@example.com", "Cid");
  const GroupUser dan = signIn("dan@example.com", "Dan");
  for (const GroupUser* u : {&cid, &dan}) putMember(group, u->id);
  ProviderContainer& a = containerOf(ann);
  auto& links = *a.read(linkActionsProvider);
  auto watching = a.listen(studyLinksProvider, [](const auto&) {});
  const std::map<std::string, std::string> names{
      {s(ann.id), "ann"}, {s(bob.id), "bob"}, {s(cid.id), "cid"}, {s(dan.id), "dan"}};
  // "ann>bob cid>ann", sorted.
  const auto serverLinks = [&] {
    std::vector<std::string> out;
    for (const auto& r : server.records("study_links"))
      out.push_back(names.at(r.value("from_user", "")) + ">" + names.at(r.value("to_user", "")));
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const auto& l : out) joined += (joined.empty() ? "" : " ") + l;
    return joined;
  };
  int made = 0;  // older links first, as the server orders them
  const auto put = [&](const GroupUser& from, const GroupUser& to) {
    const std::string created =
        QStringLiteral("2026-01-01 00:00:%1.000Z").arg(++made, 2, 10, QLatin1Char('0')).toStdString();
    server.putRecord("study_links", {{"from_user", s(from.id)}, {"to_user", s(to.id)}, {"created", created}});
  };
  // The provider has caught up with the server.
  const auto settled = [&] {
    return waitUntil([&] {
      std::set<std::string> onServer, seen;
      for (const auto& r : server.records("study_links"))
        if (r.value("from_user", "") == s(ann.id) || r.value("to_user", "") == s(ann.id))
          onServer.insert(r.value("id", ""));
      if (!a.read(studyLinksProvider).hasData()) return false;
      for (const StudyLink& l : valueOf(a, studyLinksProvider)) seen.insert(s(l.id));
      return seen == onServer;
    });
  };
  const auto clear = [&] {
    for (const auto& r : server.records("study_links"))
      server.removeRecord("study_links", r["id"].get<std::string>());
  };

  // A link towards me is removed rather than mirrored.
  put(bob, ann);
  ASSERT_TRUE(settled());
  runSync(links.toggle(bob.id));
  EXPECT_EQ(serverLinks(), "");

  // Two outgoing links, oldest first: a third replaces the oldest; toggling a linked user unlinks.
  put(ann, bob);
  put(ann, cid);
  ASSERT_TRUE(settled());
  runSync(links.toggle(dan.id));
  EXPECT_EQ(serverLinks(), "ann>cid ann>dan");
  ASSERT_TRUE(settled());
  runSync(links.toggle(cid.id));
  EXPECT_EQ(serverLinks(), "ann>dan");

  // Me or nobody: nothing is written (the list itself may still refresh from the last change).
  server.resetCounters();
  runSync(links.toggle(ann.id));
  runSync(links.toggle(QString()));
  EXPECT_EQ(server.requestCount("POST", "/api/collections/study_links/**") +
                server.requestCount("DELETE", "/api/collections/study_links/**"),
            0);

  // Pruning: only the absent ones, then every link touching me in either direction.
  clear();
  put(ann, bob);
  put(cid, ann);
  put(bob, dan);
  ASSERT_TRUE(settled());
  runSync(links.pruneAbsent({bob.id}, true));
  EXPECT_EQ(serverLinks(), "ann>bob bob>dan");
  ASSERT_TRUE(settled());
  runSync(links.pruneAbsent({bob.id}, false));
  EXPECT_EQ(serverLinks(), "bob>dan");

  // Two toggles at once both see the same two links; still two outgoing links afterwards.
  clear();
  put(ann, bob);
  put(ann, cid);
  ASSERT_TRUE(settled());
  auto first = links.toggle(dan.id);
  const GroupUser eve = signIn("eve@example.com", "Eve");
  putMember(group, eve.id);
  auto second = links.toggle(eve.id);
  runSync(std::move(first));
  runSync(std::move(second));
  EXPECT_EQ(count("study_links", [&](const auto& r) { return r.value("from_user", "") == s(ann.id); }), 2);
}

}  // namespace
}  // namespace pm::test
