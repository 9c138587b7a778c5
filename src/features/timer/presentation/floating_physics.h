#pragma once

#include <QPointF>
#include <QSet>
#include <QString>

#include <map>
#include <utility>
#include <vector>

// The motion of the studying-now avatars, apart from any widget: bodies drift, wander, push each
// other apart, linked pairs pull together and the edges bounce them back.
namespace pm {

// 32-bit FNV-1a over the key's UTF-8 bytes: the same on every run (qHash is seeded per process).
quint32 fnv1a(const QString& key);

struct FloatingBody {
  QPointF pos;          // centre as fractions of the area's width and height
  QPointF vel;          // logical pixels per second
  QPointF drift;        // the first direction, a unit vector
  double heading = 0;   // radians: the direction of the wandering push
  double turnRate = 0;  // radians per second, −0.75 … 0.75

  bool operator==(const FloatingBody&) const = default;
};

class FloatingPhysics {
 public:
  static constexpr double kAvatarRadius = 26;
  static constexpr double kRepelDistance = 68;
  static constexpr double kRepelStrength = 900;
  static constexpr double kLinkRest = 100;
  static constexpr double kLinkStiffness = 3;
  static constexpr double kMaxSpeed = 600;
  static constexpr double kWander = 6;
  static constexpr double kMaxDt = 0.05;

  // A key's first state: always the same for the same key.
  static FloatingBody seeded(const QString& key);

  // The key's body, made from its seed the first time.
  FloatingBody& bodyFor(const QString& key);
  const FloatingBody* find(const QString& key) const;
  // Drops the bodies whose key is not in `keys`.
  void retain(const QSet<QString>& keys);
  bool empty() const { return _bodies.empty(); }
  const std::map<QString, FloatingBody>& bodies() const { return _bodies; }
  std::map<QString, FloatingBody>& bodies() { return _bodies; }

  // One step of dt seconds on a W × H area, links given as pairs of keys (from, to). Skipped while the
  // area has no size or dt is not above 0. True when any body's position changed.
  bool step(double dt, double width, double height, const std::vector<std::pair<QString, QString>>& links);

  // Pushes a toward b by k (apart when k < 0) and b the other way; nothing when either is missing.
  void kickPair(const QString& a, const QString& b, double k, double width, double height);
  // Every other body away from `key`'s at 220 per second.
  void pushOthersAway(const QString& key, double width, double height);

 private:
  std::map<QString, FloatingBody> _bodies;
};

}  // namespace pm
