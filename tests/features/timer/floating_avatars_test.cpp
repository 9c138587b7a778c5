// The studying-now avatars: the physics on its own, the items, the link strokes and the view.
#include "core/theme/app_theme.h"
#include "features/timer/presentation/floating_avatars.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pm::test {
namespace {

constexpr double W = 400;
constexpr double H = 300;

// A body at rest at a pixel position, without wandering.
FloatingBody still(double x, double y, double heading = 0) {
  FloatingBody b;
  b.pos = {x / W, y / H};
  b.heading = heading;
  return b;
}

TEST(FloatingPhysics, SeedsComeFromTheKeyAlone) {
  EXPECT_EQ(fnv1a(QString()), 2166136261u);
  EXPECT_EQ(fnv1a(QStringLiteral("a")), 0xe40c292cu);
  EXPECT_EQ(fnv1a(QStringLiteral("foobar")), 0xbf9cf968u);
  const FloatingBody a = FloatingPhysics::seeded(QStringLiteral("user000000000001"));
  EXPECT_EQ(a, FloatingPhysics::seeded(QStringLiteral("user000000000001")));
  EXPECT_NE(a.pos, FloatingPhysics::seeded(QStringLiteral("user000000000002")).pos);
  for (const char* key : {"me", "a", "user000000000001", "zz"}) {
    const FloatingBody b = FloatingPhysics::seeded(QString::fromLatin1(key));
    EXPECT_GE(b.pos.x(), 0.2);
    EXPECT_LE(b.pos.x(), 0.8);
    EXPECT_GE(b.pos.y(), 0.2);
    EXPECT_LE(b.pos.y(), 0.8);
    EXPECT_NEAR(std::hypot(b.vel.x(), b.vel.y()), 12, 1e-9);
    EXPECT_NEAR(std::hypot(b.drift.x(), b.drift.y()), 1, 1e-9);
    EXPECT_GE(b.turnRate, -0.75);
    EXPECT_LE(b.turnRate, 0.75);
  }
}

TEST(FloatingPhysics, OneStepOfForces) {
  const double dt = 0.01;
  struct Case {
    const char* what;
    FloatingBody a, b;
    std::vector<std::pair<QString, QString>> links;
    double ax;  // expected x velocity of a after the step (wander pointing along y: heading π/2)
  };
  const double up = M_PI / 2;
  const Case cases[] = {
      {"50 apart are pushed apart",
       still(100, 100, up),
       still(150, 100, up),
       {},
       -(1 - 50.0 / 68) * 900 * dt},
      {"68 apart do not meet", still(100, 100, up), still(168, 100, up), {}, 0},
      {"a link of 200 pulls", still(100, 100, up), still(300, 100, up), {{"a", "b"}}, (200 - 100) * 3 * dt},
      {"a link of 100 does nothing", still(100, 100, up), still(200, 100, up), {{"a", "b"}}, 0},
      {"coincident bodies push along x", still(100, 100, up), still(100, 100, up), {}, 900 * dt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FloatingPhysics physics;
    physics.bodies()[QStringLiteral("a")] = c.a;
    physics.bodies()[QStringLiteral("b")] = c.b;
    physics.step(dt, W, H, c.links);
    EXPECT_NEAR(physics.find(QStringLiteral("a"))->vel.x(), c.ax, 1e-6);
    // The wander adds 6 per second squared along the heading.
    EXPECT_NEAR(physics.find(QStringLiteral("a"))->vel.y(), 6 * dt, 1e-6);
  }
}

TEST(FloatingPhysics, DragSpeedLimitEdgesAndAnAreaWithoutSize) {
  FloatingPhysics physics;
  FloatingBody fast = still(200, 150, M_PI / 2);
  fast.vel = {2000, 0};
  physics.bodies()[QStringLiteral("a")] = fast;
  physics.step(0.01, W, H, {});
  // Drag of 0.6 at speed, then held to 600.
  EXPECT_NEAR(
      std::hypot(physics.find(QStringLiteral("a"))->vel.x(), physics.find(QStringLiteral("a"))->vel.y()), 600,
      1e-6);

  // Against the right edge: stops 26 from it and turns back.
  FloatingBody edge = still(W - 27, 150, M_PI / 2);
  edge.vel = {300, 0};
  physics.bodies()[QStringLiteral("a")] = edge;
  EXPECT_TRUE(physics.step(0.05, W, H, {}));
  const FloatingBody* a = physics.find(QStringLiteral("a"));
  EXPECT_NEAR(a->pos.x() * W, W - 26, 1e-9);
  EXPECT_LT(a->vel.x(), 0);

  // Slow bodies feel twice the drag.
  FloatingBody slow = still(200, 150, M_PI / 2);
  slow.vel = {20, 0};
  physics.bodies()[QStringLiteral("a")] = slow;
  physics.step(0.01, W, H, {});
  EXPECT_NEAR(physics.find(QStringLiteral("a"))->vel.x(), 20 - 1.2 * 20 * 0.01, 1e-9);

  // No size, no time or no body: no step.
  const FloatingBody before = *physics.find(QStringLiteral("a"));
  EXPECT_FALSE(physics.step(0.01, 0, H, {}));
  EXPECT_FALSE(physics.step(0.01, W, -1, {}));
  EXPECT_FALSE(physics.step(0, W, H, {}));
  EXPECT_EQ(*physics.find(QStringLiteral("a")), before);
  FloatingPhysics none;
  EXPECT_FALSE(none.step(0.01, W, H, {}));
}

TEST(FloatingPhysics, KicksAndScatter) {
  FloatingPhysics physics;
  physics.bodies()[QStringLiteral("me")] = still(100, 100);
  physics.bodies()[QStringLiteral("b")] = still(200, 100);
  physics.bodies()[QStringLiteral("c")] = still(100, 100);
  physics.kickPair(QStringLiteral("me"), QStringLiteral("b"), 90, W, H);
  EXPECT_EQ(physics.find(QStringLiteral("me"))->vel, QPointF(90, 0));
  EXPECT_EQ(physics.find(QStringLiteral("b"))->vel, QPointF(-90, 0));
  physics.kickPair(QStringLiteral("me"), QStringLiteral("nobody"), 90, W, H);  // nothing
  EXPECT_EQ(physics.find(QStringLiteral("me"))->vel, QPointF(90, 0));
  physics.pushOthersAway(QStringLiteral("me"), W, H);
  EXPECT_EQ(physics.find(QStringLiteral("me"))->vel, QPointF(90, 0));
  EXPECT_EQ(physics.find(QStringLiteral("b"))->vel, QPointF(-90 + 220, 0));
  EXPECT_EQ(physics.find(QStringLiteral("c"))->vel, QPointF(220, 0));  // coincident: along x
}

TEST(FloatingAvatarsItems, TextsMarksAndOrder) {
  FloatingAvatarsInputs in;
  GroupMember a;
  a.userId = QStringLiteral("a");
  a.username = QStringLiteral("ann");
  a.sessionElapsedSec = 30;
  a.mood = QStringLiteral("focused");
  GroupMember b;
  b.userId = QStringLiteral("b");
  b.username = QStringLiteral("bo");
  b.sessionElapsedSec = 0;
  in.members = {a, b};
  in.secondsByUser = {{QStringLiteral("a"), 3 * 3600 + 59}, {QStringLiteral("me1"), 4000}};
  in.excludedUserIds = {QStringLiteral("b")};
  auto items = floatingItems(in);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].sessionText, QStringLiteral("0m"));  // 30 seconds: no whole minute yet
  EXPECT_EQ(items[0].todayText, QStringLiteral("3h"));
  EXPECT_EQ(items[0].mood, QStringLiteral("focused"));
  EXPECT_FALSE(items[0].excluded);
  EXPECT_EQ(items[1].sessionText, QString());  // 0 seconds: no session time
  EXPECT_EQ(items[1].todayText, QString());
  EXPECT_TRUE(items[1].excluded);

  in.me = AppUser{.id = QStringLiteral("me1"), .email = QStringLiteral("me@example.com")};
  in.myElapsedSeconds = 125 * 60;
  in.myMood = QStringLiteral("tired");
  in.focusMode = FocusMode::blocus;
  in.excludedUserIds.insert(QStringLiteral("me1"));
  items = floatingItems(in);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, QStringLiteral("me"));
  EXPECT_TRUE(items[0].isMe);
  EXPECT_EQ(items[0].sessionText, QStringLiteral("2h 5m"));
  EXPECT_EQ(items[0].todayText, QStringLiteral("1h 6m"));
  EXPECT_EQ(items[0].mood, QStringLiteral("tired"));
  EXPECT_FALSE(items[0].excluded);  // never the user
  EXPECT_EQ(items[0].look.status, TrackingCategory::study);
  EXPECT_EQ(items[0].look.focusMode, FocusMode::blocus);
  EXPECT_EQ(items[0].look.radius, 26);
}

TEST(FloatingAvatarsLinks, StrokeByTierLevelAndOwner) {
  struct Case {
    const char* what;
    std::optional<int> level;
    bool mine;
    bool dashed, glow;
    double width, opacity;
  };
  const Case cases[] = {
      {"no shared group", std::nullopt, false, true, false, 1.5, 0.35},
      {"no shared group, mine", std::nullopt, true, true, true, 2.7, 0.65},
      {"bronze 3", 3, false, true, false, 1.5 + 0.36, 0.35},
      {"silver 5", 5, false, false, false, 1.5 + 0.7 + 0.6, 0.48},
      {"platinum 20", 20, false, false, true, 1.5 + 2.1 + 2.4, 0.74},
      {"diamond 40, mine", 40, true, false, true, 1.5 + 2.8 + 3.6 + 1.2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvatarLink link{QStringLiteral("a"), QStringLiteral("b"),
                    c.level ? std::optional<CategoryLevel>(
                                  CategoryLevel{.level = *c.level, .tier = LevelTierX::forLevel(*c.level)})
                            : std::nullopt,
                    c.mine};
    const LinkStroke s = linkStroke(link);
    EXPECT_EQ(s.dashed, c.dashed);
    EXPECT_EQ(s.glow, c.glow);
    EXPECT_NEAR(s.width, c.width, 1e-9);
    EXPECT_NEAR(s.opacity, c.opacity, 1e-9);
    if (s.glow) {
      EXPECT_NEAR(s.glowWidth, s.width + 4, 1e-9);
      EXPECT_NEAR(s.glowOpacity, c.mine ? 0.5 : 0.35, 1e-9);
    }
  }
}

class FloatingAvatarsView : public ::testing::Test {
 protected:
  FloatingAvatarsView() { view.resize(420, 360); }
  static GroupMember member(const char* id, const char* name) {
    GroupMember m;
    m.userId = QString::fromLatin1(id);
    m.username = QString::fromLatin1(name);
    m.activeStatus = TrackingCategory::study;
    return m;
  }
  VirtualTime time;
  ProviderContainer container;
  FloatingAvatars view{nullptr, &container};
};

TEST_F(FloatingAvatarsView, TicksOnTheClockTapsAndLinkKicks) {
  QStringList toggled;
  view.setOnToggleLink([&](const QString& id) { toggled << id; });
  view.show();
  // Nobody: no body, no step.
  time.advance(Millis(200));
  EXPECT_TRUE(view.physics().empty());

  FloatingAvatarsInputs in;
  in.me = AppUser{.id = QStringLiteral("me1"), .email = QStringLiteral("me@example.com")};
  in.members = {member("b1", "bea")};
  view.setInputs(in);
  ASSERT_TRUE(view.centreOf(QStringLiteral("me")));
  const QPointF start = *view.centreOf(QStringLiteral("b1"));
  EXPECT_EQ(start, QPointF(FloatingPhysics::seeded(QStringLiteral("b1")).pos.x() * 420,
                           FloatingPhysics::seeded(QStringLiteral("b1")).pos.y() * 360));
  time.advance(Millis(500));
  EXPECT_NE(*view.centreOf(QStringLiteral("b1")), start);  // drifting on virtual time

  // A tap on the other person toggles a link; on oneself it scatters and toggles nothing.
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.centreOf(QStringLiteral("b1"))->toPoint());
  EXPECT_EQ(toggled, QStringList{QStringLiteral("b1")});
  const QPointF before = view.physics().find(QStringLiteral("b1"))->vel;
  view.tapAt(*view.centreOf(QStringLiteral("me")));
  EXPECT_EQ(toggled.size(), 1);
  EXPECT_NEAR(std::hypot(view.physics().find(QStringLiteral("b1"))->vel.x() - before.x(),
                         view.physics().find(QStringLiteral("b1"))->vel.y() - before.y()),
              220, 1e-6);

  // A new link kicks both ends 90 toward each other; its removal 90 apart.
  auto speedGain = [&](const std::vector<AvatarLink>& links) {
    const QPointF a0 = view.physics().find(QStringLiteral("me"))->vel;
    FloatingAvatarsInputs next = view.inputs();
    next.links = links;
    view.setInputs(next);
    const QPointF a1 = view.physics().find(QStringLiteral("me"))->vel;
    const QPointF toB = *view.centreOf(QStringLiteral("b1")) - *view.centreOf(QStringLiteral("me"));
    return QPointF::dotProduct(a1 - a0, toB / std::hypot(toB.x(), toB.y()));
  };
  EXPECT_NEAR(speedGain({AvatarLink{QStringLiteral("me1"), QStringLiteral("b1"), std::nullopt, true}}), 90,
              1e-6);
  // The same pair the other way round is the same link: no kick.
  EXPECT_NEAR(speedGain({AvatarLink{QStringLiteral("b1"), QStringLiteral("me1"), std::nullopt, false}}), 0,
              1e-6);
  EXPECT_NEAR(speedGain({}), -90, 1e-6);

  // Someone who stops loses the body; coming back starts from the seed.
  FloatingAvatarsInputs alone = view.inputs();
  alone.members.clear();
  view.setInputs(alone);
  EXPECT_FALSE(view.centreOf(QStringLiteral("b1")));
  view.setInputs(in);
  EXPECT_EQ(*view.physics().find(QStringLiteral("b1")), FloatingPhysics::seeded(QStringLiteral("b1")));
}

TEST_F(FloatingAvatarsView, CloudWithLinksInBothThemes) {
  FloatingAvatarsInputs in;
  in.me = AppUser{.id = QStringLiteral("me1"), .email = QStringLiteral("mia@example.com")};
  in.myElapsedSeconds = 47 * 60;
  in.myMood = QStringLiteral("deep work on chapter 4");
  in.focusMode = FocusMode::blocus;
  const char* names[][2] = {{"b1", "bea"}, {"c1", "cal"}, {"d1", "dov"}, {"e1", "eli"}, {"f1", "fay"}};
  for (auto& n : names) {
    GroupMember m = member(n[0], n[1]);
    m.sessionElapsedSec = 1500;
    in.members.push_back(m);
    in.secondsByUser.insert(m.userId, 7300);
  }
  in.members[1].mood = QStringLiteral("coffee first");
  in.members[2].focusMode = FocusMode::holidays;
  // Another person's mood of any length stays a small chip.
  in.members[3].mood = QStringLiteral("a very long mood that goes on and on ").repeated(8);
  in.secondsByUser.insert(QStringLiteral("me1"), 9000);
  in.excludedUserIds = {QStringLiteral("e1")};
  auto level = [](int n) { return CategoryLevel{.level = n, .tier = LevelTierX::forLevel(n)}; };
  in.links = {{QStringLiteral("me1"), QStringLiteral("b1"), level(22), true},
              {QStringLiteral("c1"), QStringLiteral("d1"), level(3), false},
              {QStringLiteral("d1"), QStringLiteral("f1"), level(36), false},
              {QStringLiteral("me1"), QStringLiteral("c1"), std::nullopt, true}};
  // Spread them out so the picture shows every mark.
  const QPointF places[] = {{0.5, 0.55}, {0.2, 0.3}, {0.78, 0.3}, {0.75, 0.75}, {0.2, 0.78}, {0.45, 0.15}};
  const QString out = QStringLiteral(PM_GALLERY_OUT);
  QDir().mkpath(out);
  for (const auto& [brightness, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                         std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, brightness);
    FloatingAvatars cloud(nullptr, &container);
    cloud.resize(420, 360);
    cloud.setInputs(in);
    QStringList keys{QStringLiteral("me")};
    for (auto& n : names) keys << QString::fromLatin1(n[0]);
    for (int i = 0; i < keys.size(); ++i) cloud.physics().bodies()[keys[i]].pos = places[i];
    QPixmap shot(cloud.size());
    shot.fill(themeColors().surfaceContainerLow);
    {
      QPainter p(&shot);
      cloud.paintFrame(p);
    }
    ASSERT_TRUE(shot.save(out + QStringLiteral("/floating_avatars_") + name + QStringLiteral(".png")));
  }
  applyTheme(*qApp, Brightness::light);
}

}  // namespace
}  // namespace pm::test
