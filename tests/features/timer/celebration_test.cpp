// The celebrations' arithmetic: the seeded generator, the confetti drawn from it, the goal fractions,
// the particle count, the bar's fill and where the particles land.
#include "features/timer/domain/celebration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pm {
namespace {

TEST(SeededRandomTest, GivesTheSameSequenceEverywhere) {
  // Pinned to values computed apart from this code: any change of generator or mapping shows here.
  SeededRandom rng(42);
  EXPECT_EQ(rng.nextBits(), 0xbdd732262feb6e95ULL);
  EXPECT_EQ(rng.nextBits(), 0x28efe333b266f103ULL);
  SeededRandom again(42);
  EXPECT_DOUBLE_EQ(again.nextDouble(), 0.7415648787718233);
  EXPECT_DOUBLE_EQ(again.nextDouble(), 0.1599103928769201);
  // The mapping stays inside [0, 1) and the small helpers inside their ranges.
  SeededRandom wide(7);
  for (int i = 0; i < 10'000; ++i) {
    const double d = wide.nextDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    const int k = wide.nextInt(6);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 6);
  }
}

TEST(SeededRandomTest, ConfettiIsDrawnInFieldOrderAndSharedByEveryLevelUp) {
  const auto& confetti = confettiParticles();
  ASSERT_EQ(confetti.size(), 80u);
  const ConfettiParticle& first = confetti.front();
  EXPECT_DOUBLE_EQ(first.startX, 0.7415648787718233);
  EXPECT_DOUBLE_EQ(first.startY, -0.04797311786307603);
  EXPECT_DOUBLE_EQ(first.speedX, -0.08855954789794454);
  EXPECT_DOUBLE_EQ(first.speedY, 0.5065144299141825);
  EXPECT_DOUBLE_EQ(first.size, 6.30424134832197);
  EXPECT_DOUBLE_EQ(first.angle, 5.455237893837965);
  EXPECT_DOUBLE_EQ(first.spin, -2.252758450302525);
  EXPECT_EQ(first.color, 0xFFFF9800u);
  EXPECT_FALSE(first.rectangle);
  EXPECT_EQ(&confettiParticles(), &confetti);
  SeededRandom rng(kConfettiSeed);
  EXPECT_EQ(makeConfetti(rng), confetti);
  for (const ConfettiParticle& p : confetti) {
    ASSERT_GE(p.startY, -0.3);
    ASSERT_LE(p.startY, 0.0);
    ASSERT_GE(p.size, 6.0);
    ASSERT_LT(p.size, 14.0);
  }
  EXPECT_DOUBLE_EQ(confettiOpacity(0.5), 1.0);
  EXPECT_DOUBLE_EQ(confettiOpacity(0.85), 0.5);
  EXPECT_DOUBLE_EQ(confettiOpacity(1.0), 0.0);
}

TEST(CelebrationTest, ParticleCountGrowsWithTheSessionBetweenItsBounds) {
  const std::pair<int, int> cases[] = {{0, 4},      {60, 4},     {300, 9},   {1'800, 39},
                                       {4'349, 89}, {4'350, 90}, {7'200, 90}};
  for (auto [seconds, count] : cases) EXPECT_EQ(celebrationParticleCount(seconds), count) << seconds;
}

TEST(CelebrationTest, GoalFractionsAndTheFillOverTheFlight) {
  EXPECT_FALSE(goalFractions(600, 300, 0));
  EXPECT_FALSE(goalFractions(600, 300, -60));
  const auto f = goalFractions(600, 300, 3'600);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->before, 600.0 / 3'600);
  EXPECT_DOUBLE_EQ(f->after, 900.0 / 3'600);
  EXPECT_FALSE(goalReached(f));
  EXPECT_TRUE(goalReached(GoalFractions{0.95, 1.05}));
  EXPECT_TRUE(goalReached(GoalFractions{0.5, 1.0}));
  EXPECT_FALSE(goalReached(GoalFractions{1.2, 1.4}));  // met earlier today

  // Rests at before until 45 %, eases to after by 92 %, halfway at the middle of that span.
  const struct { double x, fill; } fills[] = {{0, 0.25}, {0.45, 0.25}, {0.685, 0.5}, {0.92, 0.75}, {1, 0.75}};
  for (auto c : fills) EXPECT_NEAR(celebrationFillAt(c.x, GoalFractions{0.25, 0.75}), c.fill, 1e-12) << c.x;
  EXPECT_EQ(celebrationFillAt(0.7, std::nullopt), 0.0);
}

TEST(CelebrationTest, LevelRiseIsAnnouncedOnlyAboveAnEarlierLevel) {
  EXPECT_FALSE(levelRiseToAnnounce(0, 6));  // first check ever: recorded only
  EXPECT_TRUE(levelRiseToAnnounce(4, 6));
  EXPECT_FALSE(levelRiseToAnnounce(6, 6));
  EXPECT_FALSE(levelRiseToAnnounce(6, 5));
}

TEST(CelebrationTest, FlightParticlesLeaveTheTimeAndLandInTheBarsNewPart) {
  FlightInputs in;
  in.origin = {100, 60};
  in.target = QRectF(20, 200, 200, 12);
  in.from = 0.25;
  in.to = 0.5;
  in.count = 9;
  in.boxHeight = 300;
  in.t = 0;
  EXPECT_TRUE(flightParticles(in).empty());
  in.t = 0.5;
  auto mid = flightParticles(in);
  ASSERT_EQ(mid.size(), 9u);
  for (const FlightParticle& p : mid) {
    EXPECT_GE(p.landing.x(), 20 + 200 * 0.25 - 1e-9);
    EXPECT_LE(p.landing.x(), 20 + 200 * 0.5 + 1e-9);
    EXPECT_NEAR(p.landing.y(), 206, 12 * 0.2 + 1e-9);
  }
  // A particle sets off from the origin and is landed well before the end.
  in.t = 0.3 * flightHash(41) - 0.01;
  EXPECT_EQ(flightParticles(in)[0].phase, FlightParticle::Phase::waiting);
  in.t = 0.3 * flightHash(41) + 0.01;
  const FlightParticle leaving = flightParticles(in)[0];
  EXPECT_EQ(leaving.phase, FlightParticle::Phase::flying);
  EXPECT_NEAR(leaving.tail.x(), 100, 1e-9);
  EXPECT_NEAR(leaving.tail.y(), 60, 1e-9);
  in.t = 0.95;
  for (const FlightParticle& p : flightParticles(in)) EXPECT_EQ(p.phase, FlightParticle::Phase::landed);
  EXPECT_DOUBLE_EQ(flightFade(0.9), 1.0);
  EXPECT_NEAR(flightFade(1.0), 0.0, 1e-12);  // faded out at the end

  // Goal met earlier today: they land at the bar's right end.
  in.t = 0.5;
  in.from = 1;
  in.to = 1;
  for (const FlightParticle& p : flightParticles(in)) {
    EXPECT_GE(p.landing.x(), 220 - 1e-9);
    EXPECT_LE(p.landing.x(), 220 + 200 * 0.02 + 1e-9);
  }
  // The curve starts and ends at its end points.
  EXPECT_EQ(flightBezier({0, 0}, {5, 5}, {10, 0}, 0), QPointF(0, 0));
  const QPointF end = flightBezier({0, 0}, {5, 5}, {10, 0}, 1);
  EXPECT_NEAR(end.x(), 10, 1e-9);
  EXPECT_NEAR(end.y(), 0, 1e-9);
}

}  // namespace
}  // namespace pm
