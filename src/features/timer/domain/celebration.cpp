#include "features/timer/domain/celebration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pm {

quint64 SeededRandom::nextBits() {
  _state += 0x9E3779B97F4A7C15ULL;
  quint64 z = _state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double SeededRandom::nextDouble() { return static_cast<double>(nextBits() >> 11) * 0x1.0p-53; }

int SeededRandom::nextInt(int bound) {
  return bound <= 1 ? 0 : static_cast<int>(nextBits() % static_cast<quint64>(bound));
}

bool SeededRandom::nextBool() { return (nextBits() >> 63) != 0; }

std::vector<ConfettiParticle> makeConfetti(SeededRandom& rng, int count) {
  static constexpr quint32 colors[] = {0xFF4CAF50, 0xFF2196F3, 0xFFFF9800,
                                       0xFFE91E63, 0xFF9C27B0, 0xFFFFEB3B};
  std::vector<ConfettiParticle> out;
  out.reserve(static_cast<std::size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) {
    ConfettiParticle p;
    // One draw each, in this order: the sequence is part of what makes every level-up look the same.
    p.startX = rng.nextDouble();
    p.startY = -0.3 * rng.nextDouble();
    p.speedX = (rng.nextDouble() - 0.5) * 0.4;
    p.speedY = 0.3 + 0.6 * rng.nextDouble();
    p.size = 6 + 8 * rng.nextDouble();
    p.angle = 2 * std::numbers::pi * rng.nextDouble();
    p.spin = (rng.nextDouble() - 0.5) * 8;
    p.color = colors[rng.nextInt(6)];
    p.rectangle = rng.nextBool();
    out.push_back(p);
  }
  return out;
}

const std::vector<ConfettiParticle>& confettiParticles() {
  static const std::vector<ConfettiParticle> particles = [] {
    SeededRandom rng(kConfettiSeed);
    return makeConfetti(rng);
  }();
  return particles;
}

double confettiOpacity(double t) { return t < 0.7 ? 1.0 : std::clamp(1 - (t - 0.7) / 0.3, 0.0, 1.0); }

std::optional<GoalFractions> goalFractions(int todaySeconds, int sessionSeconds, int targetSeconds) {
  if (targetSeconds <= 0) return std::nullopt;
  const double target = targetSeconds;
  return GoalFractions{todaySeconds / target, (static_cast<double>(todaySeconds) + sessionSeconds) / target};
}

int celebrationParticleCount(int seconds) {
  return std::clamp(static_cast<int>(std::floor(seconds * 1.2 / 60)) + 3, 4, 90);
}

double celebrationFillAt(double x, const std::optional<GoalFractions>& f) {
  if (!f) return 0;
  const double s = std::clamp((x - 0.45) / (0.92 - 0.45), 0.0, 1.0);
  return f->before + s * s * (3 - 2 * s) * (f->after - f->before);
}

double flightHash(int n) {
  const double v = std::sin(n * 127.1 + 311.7) * 43758.5453;
  return v - std::floor(v);
}

QPointF flightBezier(QPointF a, QPointF b, QPointF c, double x) {
  const double pi = std::numbers::pi;
  const double u = (x - 0.7 * (1 - std::cos(pi * x)) / pi) / (1 - 1.4 / pi);
  return (1 - u) * (1 - u) * a + 2 * (1 - u) * u * b + u * u * c;
}

double flightFade(double t) {
  if (t <= 0) return 0;
  return std::clamp(1 - (t - 0.9) / 0.1, 0.0, 1.0);
}

std::vector<FlightParticle> flightParticles(const FlightInputs& in) {
  std::vector<FlightParticle> out;
  if (flightFade(in.t) <= 0) return out;
  const double to = std::max(in.to, in.from + 0.02);
  const double H = in.boxHeight;
  const QRectF& r = in.target;
  out.reserve(static_cast<std::size_t>(std::max(0, in.count)));
  for (int i = 0; i < in.count; ++i) {
    FlightParticle p;
    const double delay = 0.3 * flightHash(i + 41);
    const double span = 0.45 + 0.17 * flightHash(i + 83);
    const double local = in.t - delay;
    const double g = std::fmod(i * 0.6180339887, 1.0);
    p.landing = QPointF(r.left() + r.width() * (in.from + g * (to - in.from)),
                        r.top() + r.height() / 2 + (flightHash(i + 11) - 0.5) * r.height() * 0.4);
    p.twinkle = 0.7 + 0.3 * std::sin((flightHash(i + 53) + in.t) * 7 * std::numbers::pi);
    p.radius = (0.18 + 0.14 * flightHash(i + 71)) * r.height();
    if (local / span <= 0) {
      out.push_back(p);
      continue;
    }
    const double progress = std::min(local / span, 1.0);
    if (progress < 1) {
      const double angle = 2 * std::numbers::pi * i / in.count + 1.2 * flightHash(i);
      const double distance = (0.5 + 0.9 * flightHash(i + 5)) * H;
      const QPointF control =
          in.origin + QPointF(std::cos(angle) * distance, std::sin(angle) * distance - 0.28 * H);
      p.phase = FlightParticle::Phase::flying;
      p.head = flightBezier(in.origin, control, p.landing, progress);
      p.tail = flightBezier(in.origin, control, p.landing, std::max(progress - 0.06, 0.0));
    } else {
      p.phase = FlightParticle::Phase::landed;
      const double since = std::clamp(local - span, 0.0, 1.0);
      p.flash = std::clamp(1 - 5 * since, 0.0, 1.0);
      p.head = p.landing;
      p.tail = p.landing;
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace pm
