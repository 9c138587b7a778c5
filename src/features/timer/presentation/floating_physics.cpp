#include "features/timer/presentation/floating_physics.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace pm {

namespace {

QPointF unitOr(QPointF v, double length) { return length > 0.001 ? v / length : QPointF(1, 0); }

double lengthOf(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

quint32 fnv1a(const QString& key) {
  quint32 hash = 2166136261u;
  for (const char c : key.toUtf8()) {
    hash ^= static_cast<quint8>(c);
    hash *= 16777619u;
  }
  return hash;
}

FloatingBody FloatingPhysics::seeded(const QString& key) {
  // The generator's raw output, not a distribution: the distributions differ between libraries.
  std::mt19937 generator(fnv1a(key));
  auto next = [&generator] { return static_cast<double>(generator()) / 4294967296.0; };
  const double r1 = next(), r2 = next(), r3 = next(), r4 = next(), r5 = next();
  constexpr double tau = 2 * std::numbers::pi;
  FloatingBody b;
  b.pos = {0.2 + 0.6 * r1, 0.2 + 0.6 * r2};
  b.drift = {std::cos(tau * r3), std::sin(tau * r3)};
  b.heading = tau * r4;
  b.turnRate = (r5 - 0.5) * 1.5;
  b.vel = b.drift * 12;
  return b;
}

FloatingBody& FloatingPhysics::bodyFor(const QString& key) {
  auto it = _bodies.find(key);
  if (it == _bodies.end()) it = _bodies.emplace(key, seeded(key)).first;
  return it->second;
}

const FloatingBody* FloatingPhysics::find(const QString& key) const {
  const auto it = _bodies.find(key);
  return it == _bodies.end() ? nullptr : &it->second;
}

void FloatingPhysics::retain(const QSet<QString>& keys) {
  std::erase_if(_bodies, [&keys](const auto& entry) { return !keys.contains(entry.first); });
}

bool FloatingPhysics::step(double dt, double width, double height,
                           const std::vector<std::pair<QString, QString>>& links) {
  if (!(width > 0) || !(height > 0) || !(dt > 0) || _bodies.empty()) return false;
  const size_t n = _bodies.size();
  std::vector<FloatingBody*> bodies;
  bodies.reserve(n);
  std::vector<QPointF> start;
  start.reserve(n);
  for (auto& [key, body] : _bodies) {
    bodies.push_back(&body);
    start.emplace_back(body.pos.x() * width, body.pos.y() * height);
  }

  for (size_t i = 0; i < n; ++i) {
    FloatingBody& b = *bodies[i];
    b.heading += b.turnRate * dt;
    const double drag = lengthOf(b.vel) >= 30 ? 0.6 : 1.2;
    QPointF a = -drag * b.vel + kWander * QPointF(std::cos(b.heading), std::sin(b.heading));
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const QPointF away = start[i] - start[j];
      const double d = lengthOf(away);
      if (d >= kRepelDistance) continue;
      a += unitOr(away, d) * (1 - d / kRepelDistance) * kRepelStrength;
    }
    b.vel += a * dt;
  }

  for (const auto& [from, to] : links) {
    const auto f = _bodies.find(from);
    const auto t = _bodies.find(to);
    if (f == _bodies.end() || t == _bodies.end() || f == t) continue;
    const QPointF pf(f->second.pos.x() * width, f->second.pos.y() * height);
    const QPointF pt(t->second.pos.x() * width, t->second.pos.y() * height);
    // Positions at the start of the step: the first pass changed only velocities.
    const QPointF between = pt - pf;
    const double d = lengthOf(between);
    if (d <= kLinkRest) continue;
    const QPointF pull = between / d * ((d - kLinkRest) * kLinkStiffness * dt);
    f->second.vel += pull;
    t->second.vel -= pull;
  }

  bool moved = false;
  const double mx = std::min(kAvatarRadius / width, 0.5);
  const double my = std::min(kAvatarRadius / height, 0.5);
  for (size_t i = 0; i < n; ++i) {
    FloatingBody& b = *bodies[i];
    const double speed = lengthOf(b.vel);
    if (speed > kMaxSpeed) b.vel *= kMaxSpeed / speed;
    if (b.vel.x() == 0 && b.vel.y() == 0) continue;
    double x = (start[i].x() + b.vel.x() * dt) / width;
    double y = (start[i].y() + b.vel.y() * dt) / height;
    if (x < mx || x > 1 - mx) {
      x = std::clamp(x, mx, 1 - mx);
      b.vel.setX(-b.vel.x());
    }
    if (y < my || y > 1 - my) {
      y = std::clamp(y, my, 1 - my);
      b.vel.setY(-b.vel.y());
    }
    const QPointF next(x, y);
    if (next != b.pos) moved = true;
    b.pos = next;
  }
  return moved;
}

void FloatingPhysics::kickPair(const QString& a, const QString& b, double k, double width, double height) {
  const auto ia = _bodies.find(a);
  const auto ib = _bodies.find(b);
  if (ia == _bodies.end() || ib == _bodies.end() || ia == ib) return;
  const QPointF between((ib->second.pos.x() - ia->second.pos.x()) * width,
                        (ib->second.pos.y() - ia->second.pos.y()) * height);
  const QPointF u = unitOr(between, lengthOf(between));
  ia->second.vel += u * k;
  ib->second.vel -= u * k;
}

void FloatingPhysics::pushOthersAway(const QString& key, double width, double height) {
  const auto me = _bodies.find(key);
  if (me == _bodies.end()) return;
  const QPointF centre(me->second.pos.x() * width, me->second.pos.y() * height);
  for (auto& [other, body] : _bodies) {
    if (other == key) continue;
    const QPointF away(body.pos.x() * width - centre.x(), body.pos.y() * height - centre.y());
    body.vel += unitOr(away, lengthOf(away)) * 220;
  }
}

}  // namespace pm
