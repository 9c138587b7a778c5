// Journeys through the settings screen and invitation links: the data export through the save dialog,
// and a link to join a group that arrives while the app runs.
#include "acceptance_fixture.h"

#include "core/di/provider_container.h"
#include "features/group/application/deep_link_service.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

namespace pm::test {
namespace {

class SettingsJourneys : public Journey {
 protected:
  QFileDialog* saveDialog() const {
    for (QWidget* w : visibleAll(QStringLiteral("exportFileDialog")))
      if (auto* d = qobject_cast<QFileDialog*>(w)) return d;
    return nullptr;
  }
};

TEST_F(SettingsJourneys, ExportsThroughTheSaveDialogAndTakesAnInvitationWhileRunning) {
  startApp();
  signInAsNewUser();
  quitApp();
  // The settings screen opened by a link at launch.
  startApp({QStringLiteral("pellmoor://settings")});
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("SettingsScreen")); })) << "no settings screen";
  settle();
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Ann")));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("ann@example.com")));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Locations")));
  // The sheet asks the desktop for a position: the location module loads then. This desktop has no
  // position source, and the sheet says so.
  clickOn(QStringLiteral("locationsTile"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("locationUnavailable")); }))
      << "no answer about location";
  EXPECT_FALSE(logs.contains(QStringLiteral("[geolocation]"))) << logs.lines().join('\n').toStdString();
  QTest::keyClick(visible(QStringLiteral("LocationsSheet")), Qt::Key_Escape);
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("LocationsSheet")); })) << "the sheet stayed";

  clickOn(QStringLiteral("dataTile"));
  clickOn(QStringLiteral("exportTile"));
  ASSERT_TRUE(until([&] { return saveDialog() != nullptr; })) << "no save dialog";
  QFileDialog* dialog = saveDialog();
  EXPECT_EQ(dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1),
            QStringLiteral("wendmarsh_export.json"));
  const QString path = QDir::homePath() + QStringLiteral("/my-export.json");
  dialog->selectFile(path);
  static_cast<QDialog*>(dialog)->accept();  // the Save button
  ASSERT_TRUE(until([&] { return visibleTexts().contains(QStringLiteral("Exported to ") + path); }))
      << visibleTexts().join(QStringLiteral(" | ")).toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("{\n  \"schemaVersion\": 2,\n  \"sessions\": ["));

  // Bob's group, and his link opened while Pellmoor runs: the running app takes it.
  server->createUser("bob@example.com", "secret-pass-1", "Bob");
  server->putRecord(
      "groups",
      {{"id", "grpbob000000001"}, {"name", "Bob's group"}, {"created_by", "x"}, {"invite_code", "BCD234"}});
  startAgain({QStringLiteral("pellmoor://join/bcd234")});
  ASSERT_TRUE(until([&] {
    const auto invite = rootContainer().read(pendingInviteStateProvider);
    return invite && invite->group.name == QStringLiteral("Bob's group") && !invite->alreadyMember;
  })) << "the link did not reach the running app";
  screenshot();
}

}  // namespace
}  // namespace pm::test
