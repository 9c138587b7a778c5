#include "core/store/box.h"
#include "core/theme/app_theme.h"
#include "features/onboarding/presentation/onboarding_steps.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pm {
namespace {

AppCategory category(const char* id, const char* name, quint32 color) {
  AppCategory c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.colorValue = color;
  return c;
}

AppCategoryRule rule(const char* id, const char* pattern, qint64 sortOrder) {
  AppCategoryRule r;
  r.id = QString::fromLatin1(id);
  r.categoryId = QStringLiteral("work");
  r.pattern = QString::fromLatin1(pattern);
  r.sortOrder = sortOrder;
  return r;
}

// The two 30-minute steppers, each given a value and clicked where it allows.
struct StepperCase {
  const char* step;
  int minutes;
  bool minusEnabled;
  bool plusEnabled;
  const char* shown;
};

class MinuteStepperTest : public ::testing::TestWithParam<StepperCase> {};

TEST_P(MinuteStepperTest, StepsByHalfHoursWithinItsBounds) {
  const StepperCase c = GetParam();
  std::vector<int> reported;
  auto report = [&](int minutes) { reported.push_back(minutes); };
  std::unique_ptr<QWidget> step;
  StepperTile* tile = nullptr;
  if (QLatin1String(c.step) == QLatin1String("sport")) {
    auto* sport = new SportSetupStep(c.minutes, report);
    tile = sport->tile();
    step.reset(sport);
  } else {
    auto* counts = new ScreenTimeCountsStep(c.minutes, {}, {}, report, nullptr);
    tile = counts->tile();
    step.reset(counts);
  }
  EXPECT_EQ(tile->valueText(), QString::fromUtf8(c.shown));
  EXPECT_EQ(tile->minusButton()->isEnabled(), c.minusEnabled);
  EXPECT_EQ(tile->plusButton()->isEnabled(), c.plusEnabled);

  QTest::mouseClick(tile->minusButton(), Qt::LeftButton);
  QTest::mouseClick(tile->plusButton(), Qt::LeftButton);
  std::vector<int> expected;
  if (c.minusEnabled) expected.push_back(c.minutes - 30);
  if (c.plusEnabled) expected.push_back(c.minutes + 30);
  EXPECT_EQ(reported, expected);
  // The owner shows the new value; the step alone does not.
  EXPECT_EQ(tile->valueText(), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Bounds, MinuteStepperTest,
                         ::testing::Values(StepperCase{"sport", 30, false, true, "30m"},
                                           StepperCase{"sport", 20, false, true, "20m"},
                                           StepperCase{"sport", 150, true, true, "2h 30m"},
                                           StepperCase{"sport", 1170, true, true, "19h 30m"},
                                           StepperCase{"sport", 1200, true, false, "20h"},
                                           StepperCase{"counts", 30, false, true, "30m"},
                                           StepperCase{"counts", 690, true, true, "11h 30m"},
                                           StepperCase{"counts", 720, true, false, "12h"},
                                           StepperCase{"counts", 750, true, false, "12h 30m"}));

TEST(SleepSetupStep, StepsEitherHourAroundTheClockAndShowsTheNightsLength) {
  std::vector<std::pair<int, int>> reported;
  SleepSetupStep step(23, 0, [&](int bedtime, int wake) { reported.emplace_back(bedtime, wake); });
  EXPECT_EQ(step.bedtimeTile()->valueText(), QStringLiteral("23:00"));
  EXPECT_EQ(step.wakeTile()->valueText(), QStringLiteral("00:00"));
  EXPECT_EQ(step.findChild<QLabel*>(QStringLiteral("subtitle"))->text(),
            QStringLiteral(
                "Set your usual bedtime and wake time. That\u2019s 1h of sleep \u2014 we\u2019ll use it as "
                "your nightly target."));
  for (StepperTile* tile : {step.bedtimeTile(), step.wakeTile()}) {
    EXPECT_TRUE(tile->minusButton()->isEnabled());
    EXPECT_TRUE(tile->plusButton()->isEnabled());
    QTest::mouseClick(tile->minusButton(), Qt::LeftButton);
    QTest::mouseClick(tile->plusButton(), Qt::LeftButton);
  }
  const std::vector<std::pair<int, int>> expected{{22, 0}, {0, 0}, {23, 23}, {23, 1}};
  EXPECT_EQ(reported, expected);

  EXPECT_EQ(SleepSetupStep::subtitleFor(23, 7)
                .section(QStringLiteral(" of sleep"), 0, 0)
                .section(QLatin1Char(' '), -1),
            QStringLiteral("8h"));
  EXPECT_TRUE(SleepSetupStep::subtitleFor(7, 7).contains(QStringLiteral("That\u2019s 0m of sleep")));
  EXPECT_TRUE(SleepSetupStep::subtitleFor(1, 23).contains(QStringLiteral("That\u2019s 22h of sleep")));
}

TEST(CategorySelectCard, ReportsTicksAndShowsOnlyTheSelectionItIsGiven) {
  std::vector<std::pair<QString, bool>> toggles;
  ScreenTimeFocusStep step({QStringLiteral("cat:games")}, {},
                           [&](const QString& key, bool ticked) { toggles.emplace_back(key, ticked); });
  auto* empty = step.card()->findChild<QLabel*>(QStringLiteral("empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text(), QStringLiteral("Categories appear once tracking has detected apps."));

  step.setCategories({category("work", "Work <b>", 0xFF2196F3), category("games", "Games", 0xFFF44336)});
  QApplication::processEvents();
  auto* work = step.card()->findChild<QCheckBox*>(QStringLiteral("cat:work"));
  auto* games = step.card()->findChild<QCheckBox*>(QStringLiteral("cat:games"));
  ASSERT_TRUE(work && games);
  EXPECT_EQ(work->text(), QStringLiteral("Work <b>"));
  EXPECT_FALSE(work->isChecked());
  EXPECT_TRUE(games->isChecked());

  QTest::mouseClick(work, Qt::LeftButton, {}, QPoint(8, work->height() / 2));
  QTest::mouseClick(games, Qt::LeftButton, {}, QPoint(8, games->height() / 2));
  const std::vector<std::pair<QString, bool>> expected{{QStringLiteral("cat:work"), true},
                                                       {QStringLiteral("cat:games"), false}};
  EXPECT_EQ(toggles, expected);
  EXPECT_FALSE(work->isChecked());
  EXPECT_TRUE(games->isChecked());

  step.setKeys({QStringLiteral("cat:work")});
  QApplication::processEvents();
  EXPECT_TRUE(step.card()->findChild<QCheckBox*>(QStringLiteral("cat:work"))->isChecked());
  EXPECT_FALSE(step.card()->findChild<QCheckBox*>(QStringLiteral("cat:games"))->isChecked());
}

class RulesStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.init(dir.path());
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    rules = store.openBox<AppCategoryRule>(QStringLiteral("app_category_rules"));
    rules->put(QStringLiteral("r1"), rule("r1", "code", 2));
    rules->put(QStringLiteral("r2"), rule("r2", "firefox", 1));
  }
  void TearDown() override { store.closeAll(); }

  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<store::Box<AppCategoryRule>> rules;
};

TEST_F(RulesStepTest, ListsThePatternsInRuleOrderAndFollowsTheBox) {
  ScreenTimeRulesStep step(store);
  EXPECT_EQ(step.patterns(), (QStringList{QStringLiteral("firefox"), QStringLiteral("code")}));
  rules->put(QStringLiteral("r3"), rule("r3", "<i>slack</i>", 0));
  rules->remove(QStringLiteral("r1"));
  EXPECT_EQ(step.patterns(), (QStringList{QStringLiteral("<i>slack</i>"), QStringLiteral("firefox")}));
  for (QLabel* label : step.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;  // the icon
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
}

TEST_F(RulesStepTest, RendersTheStepsInBothThemes) {
  const QList<AppCategory> categories{category("work", "Work", 0xFF2196F3),
                                      category("social", "Social", 0xFFE91E63),
                                      category("games", "Games", 0xFFFF9800)};
  const QString out = QStringLiteral(PM_GALLERY_OUT);
  QDir().mkpath(out);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, brightness);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* columns = new QHBoxLayout(&page);
    columns->setContentsMargins(32, 32, 32, 32);
    columns->setSpacing(40);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    left->addWidget(new SleepSetupStep(23, 7, nullptr));
    left->addWidget(new SportSetupStep(30, nullptr));
    left->addWidget(new ScreenTimeRulesStep(store));
    left->addStretch();
    right->addWidget(
        new ScreenTimeCountsStep(720, {QStringLiteral("cat:social")}, categories, nullptr, nullptr));
    right->addWidget(new ScreenTimeFocusStep({QStringLiteral("cat:work")}, categories, nullptr));
    right->addWidget(new ScreenTimeFocusStep({}, {}, nullptr));
    right->addStretch();
    page.resize(1100, page.sizeHint().height());
    page.show();
    QApplication::processEvents();
    const QString name = brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
    EXPECT_TRUE(page.grab().save(out + QStringLiteral("/onboarding-steps-") + name + QStringLiteral(".png")));
  }
  applyTheme(*qApp, Brightness::light);
}

}  // namespace
}  // namespace pm
