// The home screen walked as its user does: each category dot and each group card opens its page and
// the home button comes back; the avatar opens the profile sheet, where a picture chosen in the file
// dialog and a new name reach the server; the settings button opens the settings.
#include "acceptance_fixture.h"

#include "core/widgets/user_avatar.h"
#include "features/home/presentation/group_list_section.h"
#include "features/home/presentation/progress_dot.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace pm::test {
namespace {

class HomeJourneys : public Journey {
 protected:
  void backHome() {
    clickOn(QStringLiteral("homeButton"));
    ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); })) << "not back home";
  }
  QWidget* card(const QString& name) const {
    // A card paints its name: the one it shows is asked for.
    for (QWidget* w : visibleAll(QStringLiteral("homeGroupEntry")))
      if (auto* c = qobject_cast<GroupCard*>(w); c && c->shownName() == name) return w;
    return nullptr;
  }
  void createGroup(const QString& name) {
    clickOn(QStringLiteral("homeCreateGroup"));
    type(QStringLiteral("groupName"), name);
    QTest::keyClick(visible(QStringLiteral("groupName")), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return !shows(QStringLiteral("CreateGroupSheet")) && card(name); }))
        << "no card for " << name.toStdString();
  }
};

TEST_F(HomeJourneys, EachDotAndGroupCardOpensItsPageAndTheProfileTakesAPicture) {
  startApp();
  signInAsNewUser();
  ASSERT_TRUE(shows(QStringLiteral("HomeScreen")));
  EXPECT_TRUE(shows(QStringLiteral("homeAppBar")));
  EXPECT_TRUE(shows(QStringLiteral("PlanningWeekPreview")));

  // The four dots beside the home button.
  const std::pair<QString, QString> dots[] = {
      {QStringLiteral("dot:/home/study"), QStringLiteral("StudyCategoryDetail")},
      {QStringLiteral("dot:/home/screen-time"), QStringLiteral("screenTimeCategoryDetail")},
      {QStringLiteral("dot:/home/sleep"), QStringLiteral("sleepCategoryDetail")},
      {QStringLiteral("dot:/home/sport"), QStringLiteral("sportCategoryDetail")},
  };
  for (const auto& [slotName, page] : dots) {
    CategoryDot* dot = nullptr;
    ASSERT_TRUE(until([&] {
      QWidget* slot = visible(slotName);
      dot = slot ? slot->findChild<CategoryDot*>() : nullptr;
      return dot && dot->isVisible();
    })) << "no "
        << slotName.toStdString();
    click(dot);
    ASSERT_TRUE(until([&] { return shows(page); })) << page.toStdString() << " did not open";
    backHome();
  }

  // Two groups of mine, each card opening its group.
  createGroup(QStringLiteral("Chem crew"));
  createGroup(QStringLiteral("Night owls"));
  for (const QString& name : {QStringLiteral("Chem crew"), QStringLiteral("Night owls")}) {
    ASSERT_TRUE(until([&] { return card(name) != nullptr; }));
    click(card(name));
    ASSERT_TRUE(until([&] { return shows(QStringLiteral("GroupDetailScreen")); })) << name.toStdString();
    ASSERT_TRUE(until([&] { return visibleTexts().contains(name); })) << name.toStdString();
    backHome();
  }
  ASSERT_TRUE(until([&] { return card(QStringLiteral("Chem crew")) && card(QStringLiteral("Night owls")); }));
  ASSERT_TRUE(until([&] {
    for (QWidget* w : visibleAll(QStringLiteral("homeGroupEntry")))
      if (auto* c = qobject_cast<GroupCard*>(w); c && c->countLine() == QStringLiteral("1 member"))
        return true;
    return false;
  })) << "no member count on the cards";

  // The profile: a picture from the file dialog and a new name.
  QImage picture(96, 96, QImage::Format_RGB32);
  picture.fill(QColor(0x2E7D32));
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("pellmoor-journey-avatar.png"));
  ASSERT_TRUE(picture.save(path, "PNG"));
  clickOn(QStringLiteral("homeAvatar"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("EditProfileSheet")); }));
  clickOn(QStringLiteral("profileAvatar"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("imageFileDialog")); })) << "no file dialog";
  auto* dialog = qobject_cast<QFileDialog*>(visible(QStringLiteral("imageFileDialog")));
  ASSERT_TRUE(dialog);
  auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(fileName);
  // The person goes to the picture's folder, then names the file.
  dialog->setDirectory(QFileInfo(path).absolutePath());
  settle();
  fileName->setFocus();
  QTest::keyClicks(fileName, QFileInfo(path).fileName());
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_TRUE(buttons);
  QPushButton* open = nullptr;
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) open = qobject_cast<QPushButton*>(b);
  ASSERT_TRUE(until([&] { return open && open->isEnabled(); })) << fileName->text().toStdString();
  click(open);
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("imageFileDialog")); }))
      << fileName->text().toStdString() << " | "
      << dialog->selectedFiles().join(QLatin1Char(',')).toStdString();
  auto* name = qobject_cast<QLineEdit*>(visible(QStringLiteral("profileName")));
  ASSERT_TRUE(name);
  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("Annie"));
  clickOn(QStringLiteral("profileSave"));
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  ASSERT_TRUE(until([&] {
    for (const auto& r : server->records("users"))
      if (QString::fromStdString(r.value("id", std::string())) == ann)
        return r.value("name", std::string()) == "Annie" && !r.value("avatar", std::string()).empty();
    return false;
  })) << "the profile did not reach the server";
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("EditProfileSheet")); }));
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("pmSheetScrim")); }));
  // The new picture from the server in the app bar.
  ASSERT_TRUE(until([&] {
    auto* avatar = qobject_cast<UserAvatar*>(visible(QStringLiteral("homeAvatar")));
    return avatar && !avatar->image().isNull();
  })) << "the new picture does not show";
  screenshot();
  QFile::remove(path);

  // The app bar's settings button opens the settings, where the profile tile has the new name.
  clickOn(QStringLiteral("homeSettingsButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("SettingsScreen")); })) << "no settings";
  EXPECT_TRUE(until([&] { return visibleTexts().contains(QStringLiteral("Annie")); }));
}

}  // namespace
}  // namespace pm::test
