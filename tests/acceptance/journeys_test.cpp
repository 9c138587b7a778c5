// The journeys of Pellmoor's users through the assembled app. Each starts from a desktop of its own
// (folders, keyring, notification service, development server) and ends with a screenshot under the
// build folder's acceptance-shots/.
#include "acceptance_fixture.h"

#include "host_shell.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QTest>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

bool anyContains(const QStringList& texts, const QString& part) {
  for (const QString& t : texts)
    if (t.contains(part)) return true;
  return false;
}

std::string shown(const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }

TEST_F(Journey, ANewUserSignsInAndArrivesHome) {
  startApp();
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Pellmoor"));
  EXPECT_EQ(trayToolTip(), QStringLiteral("Pellmoor"));
  signInAsNewUser();
  EXPECT_EQ(browser.opened, 1);
  // The account is the browser's person, and the keyring holds the sign-in.
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  EXPECT_FALSE(ann.isEmpty());
  EXPECT_TRUE(wallet->value(QStringLiteral("pellmoor"), QStringLiteral("pb_auth")).has_value());
  // Home: the study panel idle, the day strip empty; the tray and the title as before.
  QAbstractButton* action = studyAction();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), QStringLiteral("Start"));
  EXPECT_TRUE(shows(QStringLiteral("todayTimeline")));
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Pellmoor"));
  EXPECT_EQ(trayToolTip(), QStringLiteral("Pellmoor"));
  EXPECT_EQ(trayStatusLine(), QStringLiteral("Pellmoor"));
  screenshot();
}

}  // namespace
}  // namespace pm::test
