// Journeys through the group avatars: who studies with the user, seen in the open study panel.
#include "acceptance_fixture.h"

#include "features/timer/presentation/floating_avatars.h"

#include <QAbstractButton>

namespace pm::test {
namespace {

using devserver::Json;

class GroupAvatarJourneys : public Journey {};

TEST_F(GroupAvatarJourneys, AGroupMemberStudyingFloatsInThePanelAndATapLinksThem) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));

  // Bob, in a group with Ann, studies on his own computer.
  const std::string bob =
      server->createUser("bob@example.com", "secret-pass-1", "Bob")["id"].get<std::string>();
  server->putRecord("groups", {{"id", "grpjourney00001"},
                               {"name", "Thesis club"},
                               {"created_by", ann.toStdString()},
                               {"invite_code", "QRS234"}});
  server->putRecord("group_members",
                    {{"group_id", "grpjourney00001"}, {"user_id", ann.toStdString()}, {"is_admin", true}});
  server->putRecord("group_members", {{"group_id", "grpjourney00001"}, {"user_id", bob}});
  server->putRecord("timer_state", {{"user", bob},
                                    {"status", "running"},
                                    {"elapsed_seconds", 1500},
                                    {"mood", "reading"},
                                    {"published_at_epoch", time.clock().nowSecs()}});

  QAbstractButton* action = studyAction();
  ASSERT_TRUE(action);
  click(action);
  ASSERT_TRUE(until([&] { return studyAction() && studyAction()->text() == QStringLiteral("Stop"); }));

  // Ann and Bob float in the open panel.
  FloatingAvatars* cloud = nullptr;
  const QString bobId = QString::fromStdString(bob);
  ASSERT_TRUE(until([&] {
    cloud = qobject_cast<FloatingAvatars*>(visible(QStringLiteral("floatingAvatars")));
    return cloud && cloud->items().size() == 2 && cloud->items()[1].userId == bobId;
  })) << "Bob is not in the panel";
  EXPECT_EQ(cloud->items()[1].mood, QStringLiteral("reading"));

  // A tap on Bob links Ann to him: the server holds it and the panel draws it.
  pass(std::chrono::milliseconds(500), std::chrono::milliseconds(50));
  click(cloud, cloud->centreOf(bobId)->toPoint());
  ASSERT_TRUE(until([&] { return server->records("study_links").size() == 1; })) << "no link on the server";
  const Json link = server->records("study_links").front();
  EXPECT_EQ(link.value("from_user", std::string()), ann.toStdString());
  EXPECT_EQ(link.value("to_user", std::string()), bob);
  ASSERT_TRUE(until([&] { return cloud->inputs().links.size() == 1 && cloud->inputs().links[0].mine; }))
      << "the panel does not draw the link";
  screenshot();
}

}  // namespace
}  // namespace pm::test
