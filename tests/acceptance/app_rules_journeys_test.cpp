// The app categories screen walked as its users do: from the screen-time dot to the rules, a rule added
// and edited, and what the server then holds.
#include "acceptance_fixture.h"

#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/presentation/app_rules_list.h"

#include <QLineEdit>
#include <QTest>

namespace pm::test {
namespace {

class AppRulesJourneys : public Journey {
 protected:
  RuleRow* row(const QString& pattern) const {
    for (QWidget* w : visibleAll(QStringLiteral("ruleRow")))
      if (auto* r = qobject_cast<RuleRow*>(w); r && r->rule().pattern == pattern) return r;
    return nullptr;
  }
  bool serverHasRule(const QString& user, const std::string& pattern, const std::string& type) const {
    for (const auto& r : recordsOf("app_category_rules", user))
      if (r.value("pattern", "") == pattern && r.value("match_type", "") == type) return true;
    return false;
  }
};

TEST_F(AppRulesJourneys, ASignedInUserEditsARuleOnTheCategoriesScreen) {
  writeTrackerWeek();  // the screen-time screen offers "Manage categories" under a period's usage
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));
  // The screen-time dot, once its progress is there, opens the screen-time page.
  CategoryDot* dot = nullptr;
  ASSERT_TRUE(until([&] {
    QWidget* slot = visible(QStringLiteral("dot:/home/screen-time"));
    dot = slot ? slot->findChild<CategoryDot*>() : nullptr;
    return dot && dot->isVisible();
  })) << "no screen-time dot";
  click(dot);
  // Screen time starts off: turned on through its set-up first.
  clickOn(QStringLiteral("enableButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("CategorySetupScreen")); })) << "no set-up";
  clickOn(QStringLiteral("setupFinish"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("manageCategoriesButton")); }));
  clickOn(QStringLiteral("manageCategoriesButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("appCategoryScreen")); }));
  // The first start wrote the default categories and their rules.
  ASSERT_TRUE(until([&] { return !visibleAll(QStringLiteral("ruleRow")).isEmpty(); }));

  // A new rule: contains "slack", in the first category.
  clickOn(QStringLiteral("addRule"));
  clickOn(QStringLiteral("matchTypeContains"));
  type(QStringLiteral("rulePattern"), QStringLiteral("slack"));
  clickOn(QStringLiteral("saveRule"));
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("ruleSheet")) && row(QStringLiteral("slack")); }));
  ASSERT_TRUE(until([&] { return serverHasRule(ann, "slack", "contains"); }))
      << "the new rule is not on the server";

  // Edited: a regular expression instead.
  // The list may be rebuilding after the server's echo of the rule: look until the row is back.
  RuleRow* slack = nullptr;
  ASSERT_TRUE(until([&] { return (slack = row(QStringLiteral("slack"))) != nullptr; }));
  click(slack, QPoint(slack->width() - 4, 4));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("ruleSheet")); }));
  clickOn(QStringLiteral("matchTypeRegex"));
  auto* field = qobject_cast<QLineEdit*>(visible(QStringLiteral("rulePattern")));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("slack"));
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("^(slack|teams)"));
  clickOn(QStringLiteral("saveRule"));
  ASSERT_TRUE(
      until([&] { return !shows(QStringLiteral("ruleSheet")) && row(QStringLiteral("^(slack|teams)")); }));
  EXPECT_FALSE(row(QStringLiteral("slack")));
  ASSERT_TRUE(until([&] { return serverHasRule(ann, "^(slack|teams)", "regex"); }))
      << "the edited rule is not on the server";
  settle();
  screenshot();
}

}  // namespace
}  // namespace pm::test
