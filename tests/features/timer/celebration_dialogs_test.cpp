// The two celebration dialogs on virtual time: what they show as they run, how they close, and their
// pictures in both themes (written to <build>/gallery).
#include "core/theme/app_theme.h"
#include "features/timer/presentation/celebration_dialogs.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

class CelebrationDialogTest : public ::testing::Test {
 protected:
  CelebrationDialogTest() {
    window.resize(420, 720);
    window.setAutoFillBackground(true);
    window.show();
  }
  ~CelebrationDialogTest() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    applyTheme(*qApp, Brightness::light);
  }
  CelebrationDialog* celebrate(int seconds, std::optional<double> before, std::optional<double> after,
                               std::optional<QString> topic = std::nullopt) {
    const std::optional<QColor> color = topic ? std::optional<QColor>(QColor(0xFF2196F3)) : std::nullopt;
    auto* d = new CelebrationDialog(&window, seconds, std::move(topic), color, before, after, 3'600);
    d->open();
    return d;
  }
  void advance(int ms) {
    time.advance(Millis(ms));
    QApplication::processEvents();
  }
  void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void save(QWidget* w, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(w->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  QWidget window;
};

TEST_F(CelebrationDialogTest, FiveMinutesTowardAnHourCountUpFlyNineParticlesAndFillFromTenToFifteen) {
  QPointer<CelebrationDialog> d = celebrate(300, 600.0 / 3'600, 900.0 / 3'600, QStringLiteral("Maths"));
  EXPECT_EQ(d->timeText(), QStringLiteral("0m"));
  EXPECT_EQ(d->topicLine(), QStringLiteral("focused on Maths"));
  EXPECT_EQ(d->particleCount(), 9);
  EXPECT_FALSE(d->goalIsReached());
  EXPECT_EQ(d->shownGoalText(), QStringLiteral("10m / 1h"));
  advance(CelebrationDialog::kFlightStartMs);
  // Measured once laid out: from the time text into the goal bar.
  ASSERT_TRUE(d->flightOrigin());
  ASSERT_TRUE(d->flightTarget());
  EXPECT_LT(d->flightOrigin()->y(), d->flightTarget()->top());
  EXPECT_EQ(d->flightTarget()->height(), 12);
  advance(1'000);
  EXPECT_GT(d->particlesInFlight(), 0);
  advance(CelebrationDialog::kShowMs);
  EXPECT_EQ(d->timeText(), QStringLiteral("5m"));
  EXPECT_EQ(d->shownGoalText(), QStringLiteral("15m / 1h"));
  EXPECT_EQ(d->particlesInFlight(), 0);
  EXPECT_FALSE(d->badgeShown());
}

TEST_F(CelebrationDialogTest, TheBadgeShowsOnlyWhenThisSessionReachesTheGoalAndStays) {
  const struct {
    double before, after;
    bool badge;
  } cases[] = {{0.95, 1.05, true}, {1.2, 1.3, false}, {0.5, 0.9, false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.before);
    QPointer<CelebrationDialog> d = celebrate(600, c.before, c.after);
    advance(CelebrationDialog::kFlightStartMs + 1'000);
    EXPECT_FALSE(d->badgeShown());  // the bar still rests at before
    advance(1'300);
    EXPECT_EQ(d->badgeShown(), c.badge);
    advance(1'000);
    EXPECT_EQ(d->badgeShown(), c.badge);
    d->dismiss();
    settle();
  }
}

TEST_F(CelebrationDialogTest, WithoutAGoalThereIsNoBarAndNoParticle) {
  QPointer<CelebrationDialog> d = celebrate(300, std::nullopt, std::nullopt);
  EXPECT_FALSE(d->hasGoal());
  EXPECT_EQ(d->topicLine(), QStringLiteral("focus session done"));
  advance(CelebrationDialog::kSecondMeasureMs);
  EXPECT_FALSE(d->flightOrigin());
  EXPECT_EQ(d->particlesInFlight(), 0);
  EXPECT_EQ(d->fill(), 0.0);
}

TEST_F(CelebrationDialogTest, DialogsCloseOnTheirButtonATapAnywhereOrTheirTime) {
  for (bool levelUp : {false, true}) {
    const int lifetime = levelUp ? LevelUpDialog::kAutoCloseMs : CelebrationDialog::kAutoCloseMs;
    auto make = [&]() -> CelebrationOverlay* {
      if (levelUp) {
        auto* d = new LevelUpDialog(&window, CategoryLevel::fromXp(5'000));
        d->open();
        return d;
      }
      return celebrate(400, 0.1, 0.2);
    };
    SCOPED_TRACE(levelUp ? "level up" : "celebration");
    QPointer<CelebrationOverlay> d = make();
    d->repaint();
    QTest::mouseClick(d, Qt::LeftButton, {}, d->buttonRect().center().toPoint());
    settle();
    EXPECT_FALSE(d);

    d = make();
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));  // the barrier
    settle();
    EXPECT_FALSE(d);

    d = make();
    advance(lifetime - 10);
    settle();
    EXPECT_TRUE(d);
    advance(10);
    settle();
    EXPECT_FALSE(d);
  }
}

TEST_F(CelebrationDialogTest, LevelUpNamesTheTierAndLevelOverConfettiThatFadesOut) {
  QPointer<LevelUpDialog> d = new LevelUpDialog(&window, CategoryLevel::fromXp(100'000));
  d->open();
  EXPECT_EQ(d->levelLine(), LevelTierX::displayName(d->level().tier) + QStringLiteral(" - Level ") +
                                QString::number(d->level().level));
  advance(LevelUpDialog::kConfettiMs / 2);
  EXPECT_NEAR(d->confettiValue(), 0.5, 0.01);
  advance(LevelUpDialog::kConfettiMs);
  EXPECT_EQ(d->confettiValue(), 1.0);
  d->dismiss();
  settle();
}

TEST_F(CelebrationDialogTest, Gallery) {
  const std::pair<Brightness, QString> themes[] = {{Brightness::light, QStringLiteral("light")},
                                                   {Brightness::dark, QStringLiteral("dark")}};
  for (const auto& [brightness, name] : themes) {
    applyTheme(*qApp, brightness);
    // Mid-flight, with the goal reached by this session.
    QPointer<CelebrationDialog> c = celebrate(1'500, 0.8, 1.05, QStringLiteral("Organic chemistry"));
    advance(1'900);
    save(&window, QStringLiteral("celebration_flight_") + name);
    advance(1'500);
    save(&window, QStringLiteral("celebration_done_") + name);
    c->dismiss();
    settle();
    QPointer<LevelUpDialog> l = new LevelUpDialog(&window, CategoryLevel::fromXp(12'000));
    l->open();
    advance(900);
    save(&window, QStringLiteral("level_up_") + name);
    l->dismiss();
    settle();
  }
}

}  // namespace
}  // namespace pm::test
