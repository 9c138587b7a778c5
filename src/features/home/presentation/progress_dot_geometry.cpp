#include "features/home/presentation/progress_dot_geometry.h"

#include "core/domain/limit_color.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pm {

namespace {

constexpr Argb kBlack = 0xFF000000;
constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kFlameFrom = 0xFFFF9800;
constexpr Argb kFlameTo = 0xFFFF5722;

}  // namespace

double dotProgress(double progress) { return std::isfinite(progress) && progress > 0 ? progress : 0.0; }

int overflowTier(double progress) {
  const double p = dotProgress(progress);
  if (p < 1) return 0;
  return int(std::min(std::floor(p), 4.0));
}

double dotRadius(int tier, double size) { return (1 + 0.2 * tier) * size / 2; }

double dotRingRadius(int tier, double size) {
  return (dotRadius(tier, size) + dotRadius(tier + 1, size)) / 2;
}

double dotStrokeWidth(double size) { return 0.08 * size; }

double dotLevelMargin(const DotInputs& in) { return in.level ? 0.13 * in.size : 0.0; }

double dotBoxSide(const DotInputs& in) {
  return 2 * (dotRadius(overflowTier(in.progress) + 1, in.size) + dotLevelMargin(in));
}

Argb dotDrawingColor(const DotInputs& in) {
  return in.limit ? limitColor(dotProgress(in.progress)) : in.color;
}

Argb dotTierColor(Argb drawing, int k) {
  return blendArgb(drawing, kBlack, std::min(0.3 * std::max(k, 0), 0.9));
}

std::optional<int> dotLevelTier(const DotInputs& in) {
  if (!in.tracked || !in.level) return std::nullopt;
  return LevelTierX::index(in.level->tier);
}

double dotArcFraction(double progress) {
  const double v = dotProgress(progress);
  return std::clamp(v - std::floor(v), 0.0, 1.0);
}

int ornamentCount(int tierIndex) {
  static constexpr int counts[] = {0, 3, 5, 7, 9};
  return counts[std::clamp(tierIndex, 0, 4)];
}

QList<DotOrnament> dotOrnaments(int tierIndex, double size, double outer) {
  const int f = std::clamp(tierIndex, 0, 4);
  const int count = ornamentCount(f);
  const double g = 0.05 * size * (0.8 + 0.1 * f);
  const double radius = outer + 0.04 * size;
  QList<DotOrnament> out;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * i / count - std::numbers::pi / 2;
    out << DotOrnament{QPointF(radius * std::cos(angle), radius * std::sin(angle)), angle,
                       i == 0 && f == 4 ? 1.3 * g : g};
  }
  return out;
}

QPainterPath ornamentPath(std::optional<TrackingCategory> category, double g) {
  QPainterPath path;
  if (!category) {
    path.addEllipse(QPointF(0, 0), 0.65 * g, 0.65 * g);
    return path;
  }
  switch (*category) {
    case TrackingCategory::study:
      path.moveTo(g, 0);
      path.lineTo(0, 0.7 * g);
      path.lineTo(-g, 0);
      path.lineTo(0, -0.7 * g);
      path.closeSubpath();
      break;
    case TrackingCategory::sleep: {
      const double outer = 1.2 * g;
      const double inner = 0.42 * outer;
      for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        const double r = k % 2 == 0 ? outer : inner;
        const QPointF p(r * std::cos(a), r * std::sin(a));
        if (k == 0) path.moveTo(p);
        else path.lineTo(p);
      }
      path.closeSubpath();
      break;
    }
    case TrackingCategory::sport: {
      QPainterPath line;
      line.moveTo(-0.75 * g, 0);
      line.lineTo(0.75 * g, 0);
      QPainterPathStroker stroker;
      stroker.setWidth(0.7 * g);
      stroker.setCapStyle(Qt::RoundCap);
      path = stroker.createStroke(line);
      break;
    }
    case TrackingCategory::screenTime:
      path.addRoundedRect(QRectF(-0.75 * g, -0.75 * g, 1.5 * g, 1.5 * g), 0.4 * g, 0.4 * g);
      break;
  }
  return path;
}

DotFrame dotFrame(const DotInputs& in, double v) {
  v = dotProgress(v);
  const int t = overflowTier(v);
  const double s = in.size;
  const Argb drawing = dotDrawingColor(in);
  DotFrame frame;
  frame.stroke = dotStrokeWidth(s);
  frame.ornamentColor = drawing;
  if (const auto tier = dotLevelTier(in)) {
    for (const DotOrnament& o : dotOrnaments(*tier, s, dotRadius(t + 1, s))) {
      QTransform place;
      place.translate(o.center.x(), o.center.y());
      place.rotateRadians(o.angle);
      frame.ornaments.addPath(place.map(ornamentPath(in.category, o.glyph)));
    }
  }
  if (!in.tracked) {
    frame.outline = DotFrame::Ring{dotRadius(t, s), drawing, 0.12};
    return frame;
  }
  if (v >= 1) {
    const Argb base = dotTierColor(drawing, t - 1);
    frame.disc = DotFrame::Disc{dotRadius(t, s), blendArgb(base, kWhite, 0.18), base};
  }
  frame.track = DotFrame::Ring{dotRingRadius(t, s), dotTierColor(drawing, t), v >= 1 ? 0.2 : 0.15};
  const double f = dotArcFraction(v);
  if (f > 0) frame.arc = DotFrame::Arc{dotRingRadius(t, s), dotTierColor(drawing, t), f * 360};
  return frame;
}

IconGlyph dotCenterIcon(const DotInputs& in) {
  if (const auto tier = dotLevelTier(in); tier && in.category)
    return TrackingCategoryX::tierIcon(*in.category, *tier);
  return in.icon;
}

double dotIconSize(const DotInputs& in) { return dotRadius(overflowTier(in.progress), in.size); }

DotTint dotIconTint(const DotInputs& in) {
  if (in.tracked && dotProgress(in.progress) >= 1) return {kWhite, 1};
  if (!in.tracked) return {dotDrawingColor(in), 0.35};
  return {dotDrawingColor(in), 1};
}

double flameStrength(int streak) {
  if (streak <= 0) return 0;
  return std::clamp(std::log(double(streak) + 1) / std::log(8.0), 0.0, 1.0);
}

double flameSize(int streak, double diameter) {
  const double s = flameStrength(streak);
  return std::clamp((0.18 + 0.22 * s) * diameter, 10.0, std::max(10.0, 0.42 * diameter));
}

Argb flameColor(int streak) { return blendArgb(kFlameFrom, kFlameTo, flameStrength(streak)); }

std::optional<QRectF> flameRect(const DotInputs& in) {
  if (in.streak <= 0) return std::nullopt;
  const double side = dotBoxSide(in);
  const double size = flameSize(in.streak, 2 * dotRadius(overflowTier(in.progress) + 1, in.size));
  return QRectF(side - size, 0, size, size);
}

std::optional<DotBubble> dotBubble(const DotInputs& in) {
  if (!in.title && !in.subtitle) return std::nullopt;
  DotBubble b;
  b.color = dotDrawingColor(in);
  b.icon = dotCenterIcon(in);
  b.title = in.title;
  QStringList lines;
  if (in.subtitle) lines << *in.subtitle;
  if (in.level)
    lines << LevelTierX::displayName(in.level->tier) + QStringLiteral(" - Level ") +
                 QString::number(in.level->level);
  if (!lines.isEmpty()) b.detail = lines.join(QLatin1Char('\n'));
  b.percent = int(std::lround(std::min(dotProgress(in.progress) * 100, 2.0e9)));
  b.vertical = in.level.has_value();
  b.enabled = in.tracked;
  return b;
}

}  // namespace pm
