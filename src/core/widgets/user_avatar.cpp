#include "core/widgets/user_avatar.h"

#include "core/di/container_or.h"
#include "core/theme/app_theme.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/ui_helpers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pm {

namespace avatar_geometry {

double ringWidth(double radius, std::optional<FocusMode> mode) {
  if (!mode || *mode == FocusMode::normal) return 0;
  return std::clamp(0.14 * radius, 2.0, 4.0);
}

std::optional<QColor> ringColor(std::optional<FocusMode> mode) {
  if (!mode) return std::nullopt;
  switch (*mode) {
    case FocusMode::blocus: return QColor::fromRgba(0xFFE53935);
    case FocusMode::holidays: return QColor::fromRgba(0xFF039BE5);
    case FocusMode::normal: break;
  }
  return std::nullopt;
}

double innerRadius(double radius, std::optional<FocusMode> mode) { return radius - ringWidth(radius, mode); }

double badgeDiameter(double avatarRadius) { return std::clamp(1.1 * avatarRadius, 11.0, 22.0); }

QRectF badgeRect(QPointF centre, double avatarRadius) {
  const double d = badgeDiameter(avatarRadius);
  const QPointF corner = centre + QPointF(avatarRadius + kBadgeOverlap, avatarRadius + kBadgeOverlap);
  return {corner.x() - d, corner.y() - d, d, d};
}

}  // namespace avatar_geometry

void paintStatusBadge(QPainter& p, const QRectF& box, TrackingCategory category) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  constexpr double border = 1.5;
  p.setPen(Qt::NoPen);
  p.setBrush(themeColors().surface);
  p.drawEllipse(box);
  p.setBrush(QColor::fromRgba(TrackingCategoryX::color(category)));
  p.drawEllipse(box.adjusted(border, border, -border, -border));
  const double glyph = 0.6 * box.width();
  const QRectF glyphBox(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
  IconRef::of(TrackingCategoryX::tierIcon(category, 0)).paint(p, glyphBox, Qt::white);
  p.restore();
}

void paintUserAvatar(QPainter& p, QPointF centre, const AvatarLook& look, const QPixmap& image) {
  using namespace avatar_geometry;
  const ThemeColors& c = themeColors();
  const double r = look.radius;
  const double ring = ringWidth(r, look.focusMode);
  const double inner = r - ring;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (const std::optional<QColor> ringCol = ringColor(look.focusMode); ringCol && ring > 0) {
    p.setPen(QPen(*ringCol, ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r - ring / 2, r - ring / 2);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(look.background.value_or(c.primaryContainer));
  p.drawEllipse(centre, inner, inner);
  if (!look.imageUrl.isEmpty()) {
    // The image covers the circle; until it has loaded (or when it never does) the circle stays empty.
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
      QPainterPath clip;
      clip.addEllipse(centre, inner, inner);
      p.setClipPath(clip);
      const double side = 2 * inner;
      const double scale = std::max(side / image.width(), side / image.height());
      const QSizeF drawn(image.width() * scale, image.height() * scale);
      p.drawPixmap(QRectF(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image,
                   QRectF(image.rect()));
      p.setClipping(false);
    }
  } else {
    QFont font = AppTheme::current().font(TextStyle::bodyMedium, QFont::Bold, 0);
    font.setPixelSize(std::max(1, qRound(0.75 * inner)));
    p.setFont(font);
    p.setPen(look.background ? QColor(Qt::white) : c.onPrimaryContainer);
    p.drawText(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner), Qt::AlignCenter,
               look.initials);
  }
  p.restore();
  if (look.status) paintStatusBadge(p, badgeRect(centre, r), *look.status);
}

// AvatarStatusBadge

AvatarStatusBadge::AvatarStatusBadge(TrackingCategory category, double avatarRadius, QWidget* parent)
    : QWidget(parent), _category(category), _radius(avatarRadius) {
  setObjectName(QStringLiteral("avatarStatusBadge"));
  setFixedSize(sizeHint());
}

double AvatarStatusBadge::diameter() const { return avatar_geometry::badgeDiameter(_radius); }

QSize AvatarStatusBadge::sizeHint() const {
  const int side = qCeil(diameter());
  return {side, side};
}

void AvatarStatusBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double d = diameter();
  paintStatusBadge(p, QRectF((width() - d) / 2, (height() - d) / 2, d, d), _category);
}

// UserAvatar

UserAvatar::UserAvatar(AvatarLook look, QWidget* parent, ProviderContainer* container)
    : QWidget(parent), _look(std::move(look)), _cache(containerOr(container).read(imageCacheProvider)) {
  setObjectName(QStringLiteral("userAvatar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(_cache.get(), &ImageCache::changed, this, [this](const QString& url) {
    if (url.isEmpty() || url == _look.imageUrl) update();
  });
}

void UserAvatar::setLook(AvatarLook look) {
  if (look == _look) return;
  const bool resized = look.radius != _look.radius;
  _look = std::move(look);
  if (resized) updateGeometry();
  update();
}

QPixmap UserAvatar::image() const {
  return _look.imageUrl.isEmpty() ? QPixmap() : _cache->image(_look.imageUrl);
}

QSize UserAvatar::sizeHint() const {
  const int side = qCeil(2 * (_look.radius + avatar_geometry::kBadgeOverlap));
  return {side, side};
}

void UserAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintUserAvatar(p, QRectF(rect()).center(), _look, image());
}

}  // namespace pm
