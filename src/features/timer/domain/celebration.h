#pragma once

#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace pm {

// A small generator whose sequence is fixed by its seed on every platform and compiler: SplitMix64,
// with doubles made from the top 53 bits (no library distribution, whose output differs between
// standard libraries).
class SeededRandom {
 public:
  explicit SeededRandom(quint64 seed) : _state(seed) {}
  quint64 nextBits();
  // In [0, 1).
  double nextDouble();
  // In [0, bound), bound > 0.
  int nextInt(int bound);
  bool nextBool();

 private:
  quint64 _state;
};

// One confetti piece of the level-up dialog; positions and speeds are fractions of the window.
struct ConfettiParticle {
  double startX = 0;
  double startY = 0;
  double speedX = 0;
  double speedY = 0;
  double size = 0;
  double angle = 0;
  double spin = 0;
  quint32 color = 0;
  bool rectangle = false;
  bool operator==(const ConfettiParticle&) const = default;
};

inline constexpr quint64 kConfettiSeed = 42;
inline constexpr int kConfettiCount = 80;

// The pieces drawn from a generator in the fixed order of their fields.
std::vector<ConfettiParticle> makeConfetti(SeededRandom& rng, int count = kConfettiCount);
// Built once from kConfettiSeed and shared by every level-up.
const std::vector<ConfettiParticle>& confettiParticles();
// The common opacity at animation value t: 1, fading out over the last 30 %.
double confettiOpacity(double t);

// The session time as fractions of the daily target before and with the session; none when the target
// is not above 0.
struct GoalFractions {
  double before = 0;
  double after = 0;
};
std::optional<GoalFractions> goalFractions(int todaySeconds, int sessionSeconds, int targetSeconds);
inline bool goalReached(const std::optional<GoalFractions>& f) { return f && f->before < 1 && f->after >= 1; }

// Stopped sessions from this length on earn the celebration.
inline constexpr int kCelebrationMinSeconds = 300;
// Whether a newly computed level is announced, given the level last shown (0: none yet).
inline bool levelRiseToAnnounce(int lastSeen, int level) { return lastSeen > 0 && level > lastSeen; }

// Particles sent into the goal bar: 1.2 a minute plus 3, from 4 to 90.
int celebrationParticleCount(int seconds);
// The bar's fill at flight value x: rests at `before` until 45 %, eases to `after` by 92 %.
double celebrationFillAt(double x, const std::optional<GoalFractions>& f);
// The fractional part of sin(n × 127.1 + 311.7) × 43758.5453, in [0, 1).
double flightHash(int n);
// The quadratic curve a-b-c at a parameter that starts slow and ends slow.
QPointF flightBezier(QPointF a, QPointF b, QPointF c, double x);

// One particle of the flight at a moment.
struct FlightParticle {
  enum class Phase { waiting, flying, landed } phase = Phase::waiting;
  QPointF head;
  QPointF tail;
  QPointF landing;
  double radius = 0;
  double twinkle = 0;
  double flash = 0;  // the landing flash, 1 on landing fading to 0
};

struct FlightInputs {
  double t = 0;
  QPointF origin;
  QRectF target;
  double from = 0;  // clamped before
  double to = 0;    // clamped after
  int count = 0;
  double boxHeight = 0;
};
// Nothing is drawn at t ≤ 0 or once the fade reaches 0.
double flightFade(double t);
std::vector<FlightParticle> flightParticles(const FlightInputs& in);

}  // namespace pm
