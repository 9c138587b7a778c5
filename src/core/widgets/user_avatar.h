#pragma once

#include "core/domain/focus_mode.h"
#include "core/domain/tracking_category.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace pm {

class ImageCache;
class ProviderContainer;

// What an avatar shows: an image (or initials on a background), a focus-mode ring and a status badge.
struct AvatarLook {
  QString imageUrl;  // empty for none
  QString initials;
  double radius = 20;
  std::optional<QColor> background;
  std::optional<TrackingCategory> status;
  std::optional<FocusMode> focusMode;

  bool operator==(const AvatarLook&) const = default;
};

namespace avatar_geometry {
// How far a badge reaches past the avatar's square (lower right, and the excluded mark upper left).
inline constexpr double kBadgeOverlap = 2;
// 0.14 of the radius within 2 … 4 for blocus and holidays; 0 without a ring.
double ringWidth(double radius, std::optional<FocusMode> mode);
std::optional<QColor> ringColor(std::optional<FocusMode> mode);
double innerRadius(double radius, std::optional<FocusMode> mode);
// 1.1 of the avatar's radius within 11 … 22.
double badgeDiameter(double avatarRadius);
// The badge's box for an avatar centred at `centre`: its lower right corner 2 past the avatar's.
QRectF badgeRect(QPointF centre, double avatarRadius);
}  // namespace avatar_geometry

// Paints the avatar centred at `centre`; `image` is the loaded image of look.imageUrl (null while
// loading or after a failure, which leaves the circle empty).
void paintUserAvatar(QPainter& painter, QPointF centre, const AvatarLook& look, const QPixmap& image);
// The category's disc with its first tier glyph, for an avatar of the given radius.
void paintStatusBadge(QPainter& painter, const QRectF& box, TrackingCategory category);

// The status badge on its own: a disc of badgeDiameter(radius).
class AvatarStatusBadge : public QWidget {
  Q_OBJECT
 public:
  AvatarStatusBadge(TrackingCategory category, double avatarRadius, QWidget* parent = nullptr);
  TrackingCategory category() const { return _category; }
  double diameter() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TrackingCategory _category;
  double _radius;
};

// A circular avatar of twice the radius. The widget keeps a margin of kBadgeOverlap on every side so
// that the badge may reach past the circle. Images come from the container's image cache.
class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit UserAvatar(AvatarLook look, QWidget* parent = nullptr, ProviderContainer* container = nullptr);
  const AvatarLook& look() const { return _look; }
  void setLook(AvatarLook look);
  // The image shown now (null for none).
  QPixmap image() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AvatarLook _look;
  std::shared_ptr<ImageCache> _cache;
};

}  // namespace pm
