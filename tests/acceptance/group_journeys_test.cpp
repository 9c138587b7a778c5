// A person creates a group from the home screen, sets its goals from the group page, sees them there and
// leaves again.
#include "acceptance_fixture.h"

#include "features/home/presentation/group_list_section.h"

#include <QPushButton>
#include <QTest>

namespace pm::test {
namespace {

class GroupJourneys : public Journey {
 protected:
  bool serverHas(const std::string& collection, const std::string& field, const std::string& value) const {
    for (const auto& r : server->records(collection))
      if (r.value(field, std::string()) == value) return true;
    return false;
  }
  // The name a home screen card shows (it paints it).
  static QString shownName(QWidget* card) {
    auto* c = qobject_cast<GroupCard*>(card);
    return c ? c->shownName() : QString();
  }
};

TEST_F(GroupJourneys, CreateAGroupSetItsGoalsAndOpenIt) {
  startApp();
  signInAsNewUser();
  clickOn(QStringLiteral("homeCreateGroup"));
  type(QStringLiteral("groupName"), QStringLiteral("Chem crew"));
  QTest::keyClick(visible(QStringLiteral("groupName")), Qt::Key_Return);
  ASSERT_TRUE(until([&] { return serverHas("groups", "name", "Chem crew"); }));
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("CreateGroupSheet")); }));

  // The home screen lists the group; its card opens the group's page.
  QWidget* entry = nullptr;
  ASSERT_TRUE(until([&] {
    for (QWidget* w : visibleAll(QStringLiteral("homeGroupEntry")))
      if (shownName(w) == QStringLiteral("Chem crew")) entry = w;
    return entry != nullptr;
  }));
  click(entry);
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("noGoalsCard")); }));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("No group goals yet")));

  // The creator sets a study goal from the card's settings sheet.
  clickOn(QStringLiteral("noGoalsCard"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("saveGoals")); }));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Group settings")));
  click(visibleAll(QStringLiteral("goalSwitch")).first());
  clickOn(QStringLiteral("saveGoals"));
  ASSERT_TRUE(until([&] { return serverHas("group_rules", "category", "study"); }));
  ASSERT_TRUE(until(
      [&] { return !shows(QStringLiteral("GroupSettingsSheet")) && shows(QStringLiteral("goalTile")); }));
  EXPECT_TRUE(shows(QStringLiteral("goalDetail")));
  EXPECT_FALSE(shows(QStringLiteral("noGoalsCard")));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Study / day")));
  // The page's fade-in and the sheet's slide-out run on real time.
  ASSERT_TRUE(
      until([&] { return !shows(QStringLiteral("pmSheetScrim")) && !shows(QStringLiteral("leavingPage")); }));
  ASSERT_TRUE(until([&] {
    QWidget* page = visible(QStringLiteral("GroupDetailScreen"));
    return page && !page->graphicsEffect();
  }));
  screenshot();

  // Leaving from the header's settings asks first, waits for the server and goes back home.
  clickOn(QStringLiteral("groupSettingsButton"));
  clickOn(QStringLiteral("leaveGroup"));
  clickOn(QStringLiteral("confirmAccept"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("homeGroups")) && !shows(QStringLiteral("GroupDetailScreen")); }));
  ASSERT_TRUE(until([&] { return !serverHas("groups", "name", "Chem crew"); }));
  ASSERT_TRUE(until([&] {
    for (QWidget* w : visibleAll(QStringLiteral("homeGroupEntry")))
      if (shownName(w) == QStringLiteral("Chem crew")) return false;
    return true;
  }));
}

}  // namespace
}  // namespace pm::test
