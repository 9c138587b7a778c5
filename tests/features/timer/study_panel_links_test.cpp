// The study panel keeps the user's study links to people who study with the user: on a development
// server, with the user and two other members of one group.
#include "core/services/pb_client.h"
#include "features/group/application/study_links.h"
#include "features/group/application/studying_group_members_provider.h"
#include "features/timer/presentation/floating_avatars.h"
#include "study_panel_fixture.h"
#include "support/backend_test.h"

#include <QTest>

#include <set>

namespace pm::test {
namespace {

using devserver::Json;

class StudyPanelLinksTest : public StudyPanelTest, public TestBackend {
 protected:
  StudyPanelLinksTest() {
    EXPECT_TRUE(startServer());
    me = user("me@example.com");
    bob = user("bob@example.com");
    cid = user("cid@example.com");
    server.putRecord(
        "groups",
        {{"id", "grp000000000001"}, {"name", "Study"}, {"created_by", me}, {"invite_code", "ABC234"}});
    for (const std::string& u : {me, bob, cid})
      server.putRecord("group_members", {{"group_id", "grp000000000001"}, {"user_id", u}});
    pb = signIn("me@example.com");
  }
  ~StudyPanelLinksTest() override {
    // The panel and its providers go before the server they talk to.
    delete panel;
    panel = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    container.reset();
    drainBackgroundWrites();
    pb->realtime().disconnectAll();
    server.dropRealtimeConnections();
    // The unsubscriptions and the replies under way end before the client goes.
    endBackend();
  }

  std::string user(const std::string& email) { return addUser(email); }
  void link(const std::string& from, const std::string& to) {
    server.putRecord("study_links", {{"from_user", from}, {"to_user", to}});
  }
  // The user's timer state, running or not; its record id.
  std::string timerState(const std::string& who, const char* status, const std::string& id = {}) {
    Json record{{"user", who}, {"status", status}, {"published_at_epoch", time.clock().nowSecs()}};
    if (!id.empty()) record["id"] = id;
    return server.putRecord("timer_state", record).value("id", std::string());
  }
  bool studyingCount(std::size_t n) {
    return waitUntil([&] {
      settle();
      const auto studying = container->read(studyingGroupMembersProvider);
      return studying.hasData() && studying.value()->size() == n;
    });
  }
  // "from>to" of every link on the server, sorted, with the users' first letters.
  std::set<std::string> links() const {
    const auto name = [&](const std::string& id) {
      return id == me ? std::string("me") : id == bob ? std::string("bob") : std::string("cid");
    };
    std::set<std::string> out;
    for (const Json& r : server.records("study_links"))
      out.insert(name(r.value("from_user", "")) + ">" + name(r.value("to_user", "")));
    return out;
  }
  bool linksBecome(const std::set<std::string>& expected) {
    return waitUntil([&] {
      settle();
      return links() == expected;
    });
  }

  std::string me, bob, cid;
};

TEST_F(StudyPanelLinksTest, IdleNoLinkOfMineStaysRunningOnlyThoseToPeopleStudying) {
  link(me, bob);
  link(cid, me);
  link(bob, cid);
  show({pbClientProvider.overrideWithValue(pb)});
  // Idle: every link touching me goes; the others' links stay.
  ASSERT_TRUE(linksBecome({"bob>cid"}));

  timerState(bob, "running");
  ASSERT_TRUE(studyingCount(1));
  press();
  ASSERT_TRUE(timer().isRunning());
  ASSERT_TRUE(studyingCount(1));
  ASSERT_TRUE(waitForBackendCalls());  // the prunes for both lists have ended
  link(me, bob);
  link(me, cid);
  link(cid, me);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    const auto known = container->read(studyLinksProvider);
    return known.hasData() && known.value()->size() == 3;  // Bob>Cid is not mine to see
  }));
  // Cid starts: the list changes, and nobody of mine is missing from it.
  const std::string cidState = timerState(cid, "running");
  ASSERT_TRUE(studyingCount(2));
  // Cid stops: the links between Cid and me go, the one to Bob, who still studies, stays.
  timerState(cid, "idle", cidState);
  time.advance(kStudyingMembersRefresh);
  ASSERT_TRUE(studyingCount(1));
  ASSERT_TRUE(linksBecome({"me>bob", "bob>cid"}));

  // Stop: none of mine stays.
  press();
  drainBackgroundWrites();
  EXPECT_TRUE(linksBecome({"bob>cid"}));
}

TEST_F(StudyPanelLinksTest, AnotherMembersRunShowsInTheCloudAndATapLinksUsBoth) {
  show({pbClientProvider.overrideWithValue(pb),
        authStateProvider.overrideWithValue(std::optional<AppUser>(AppUser{
            QString::fromStdString(me), QStringLiteral("me@example.com"), QStringLiteral("Me"), {}}))});
  press();
  ASSERT_TRUE(timer().isRunning());
  panel->completeAnimation();
  settle();
  FloatingAvatars* cloud = panel->floatingAvatars();
  ASSERT_TRUE(cloud->isVisible());
  auto keys = [&] {
    QStringList out;
    for (const FloatingItem& item : cloud->items()) out << item.key;
    return out;
  };
  EXPECT_EQ(keys(), QStringList{QStringLiteral("me")});

  // Bob's timer runs on his own device.
  timerState(bob, "running");
  ASSERT_TRUE(studyingCount(1));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return keys() == QStringList({QStringLiteral("me"), QString::fromStdString(bob)});
  }));

  // A tap on Bob links me to him; my cloud draws the link and Bob's client sees it too.
  const QString bobId = QString::fromStdString(bob);
  QTest::mouseClick(cloud, Qt::LeftButton, {}, cloud->centreOf(bobId)->toPoint());
  ASSERT_TRUE(linksBecome({"me>bob"}));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    const auto& links = cloud->inputs().links;
    return links.size() == 1 && links[0].toUser == bobId && links[0].mine;
  }));
  ProviderContainer bobs({pbClientProvider.overrideWithValue(signIn("bob@example.com"))});
  const std::vector<StudyLink> seen = runSync(bobs.future(studyLinksProvider));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].fromUser, QString::fromStdString(me));
  EXPECT_EQ(seen[0].toUser, bobId);
}

}  // namespace
}  // namespace pm::test
