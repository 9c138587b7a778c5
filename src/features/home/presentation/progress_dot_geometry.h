#pragma once

// What a progress dot draws, as values: the painter only turns them into strokes and fills, so the
// dot's rules are tested without painting.

#include "core/constants/colors.h"
#include "core/domain/category_level.h"
#include "core/domain/icon_glyph.h"
#include "core/domain/tracking_category.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace pm {

// The inputs of one dot.
struct DotInputs {
  double progress = 0;  // share of the target; above 1 is drawn as overflow tiers
  Argb color = 0;       // the category colour
  int streak = 0;       // 0: no flame
  double size = 30;     // base diameter
  IconGlyph icon;       // centre icon when no level is shown
  bool tracked = true;
  bool limit = false;  // a limit category: the colour comes from the limit scale
  std::optional<CategoryLevel> level;
  std::optional<TrackingCategory> category;
  std::optional<QString> title;
  std::optional<QString> subtitle;
  bool operator==(const DotInputs&) const = default;
};

inline constexpr int kDotAnimationMs = 600;

// The progress the dot draws: a negative or non-finite value counts as 0.
double dotProgress(double progress);
// 0 below 1, else the whole part capped at 4.
int overflowTier(double progress);
// r(T) = (1 + 0.2·T)·S/2; the outer radius is r(T + 1) and the ring lies halfway between.
double dotRadius(int tier, double size);
double dotRingRadius(int tier, double size);
double dotStrokeWidth(double size);
// 0.13·S when a level is shown, else 0.
double dotLevelMargin(const DotInputs& in);
// Side of the square the dot occupies: 2·(R + m) for the final progress.
double dotBoxSide(const DotInputs& in);
// The limit colour of the progress for a limit category, else the given colour.
Argb dotDrawingColor(const DotInputs& in);
// The drawing colour blended toward black by min(0.3·k, 0.9); k below 0 counts as 0.
Argb dotTierColor(Argb drawing, int k);
// The level's tier index, only for a tracked dot with a level.
std::optional<int> dotLevelTier(const DotInputs& in);
// The share of the current hundred percent the arc shows, 0..1.
double dotArcFraction(double progress);

// Ornaments: 0, 3, 5, 7 or 9 for tier indexes 0 to 4.
int ornamentCount(int tierIndex);
struct DotOrnament {
  QPointF center;    // from the dot's centre
  double angle = 0;  // radians, screen coordinates; the glyph's axis points outward
  double glyph = 0;  // glyph size g
};
// The ornaments around a dot of outer radius `outer`.
QList<DotOrnament> dotOrnaments(int tierIndex, double size, double outer);
// A category's ornament glyph of size g, its axis along +x, centred on the origin.
QPainterPath ornamentPath(std::optional<TrackingCategory> category, double g);

// One frame of the dot at the animated value v, everything centred on the origin.
struct DotFrame {
  struct Ring {
    double radius = 0;
    Argb color = 0;
    double opacity = 1;
  };
  struct Disc {
    double radius = 0;
    Argb top = 0;
    Argb bottom = 0;
  };
  struct Arc {
    double radius = 0;
    Argb color = 0;
    double sweepDegrees = 0;  // clockwise from 12 o'clock
  };
  double stroke = 0;
  QPainterPath ornaments;  // filled in ornamentColor at ornamentOpacity
  Argb ornamentColor = 0;
  double ornamentOpacity = 0.9;
  std::optional<Ring> outline;  // untracked: the only ring drawn
  std::optional<Disc> disc;
  std::optional<Ring> track;
  std::optional<Arc> arc;
};
DotFrame dotFrame(const DotInputs& in, double v);

// The centre icon: the level's tier icon when a level and a category are present.
IconGlyph dotCenterIcon(const DotInputs& in);
double dotIconSize(const DotInputs& in);
struct DotTint {
  Argb color = 0;
  double opacity = 1;
  bool operator==(const DotTint&) const = default;
};
// White on a tracked dot at 100 % and more, faded when untracked, else the drawing colour.
DotTint dotIconTint(const DotInputs& in);

// s = clamp(ln(streak + 1) / ln 8, 0, 1).
double flameStrength(int streak);
// clamp((0.18 + 0.22·s)·D, 10, max(10, 0.42·D)) with D = 2·R.
double flameSize(int streak, double diameter);
Argb flameColor(int streak);
// The flame's square in the box's top-right corner, box coordinates; none without a streak.
std::optional<QRectF> flameRect(const DotInputs& in);

// The information bubble: none without a title or a subtitle.
struct DotBubble {
  Argb color = 0;
  IconGlyph icon;
  std::optional<QString> title;
  std::optional<QString> detail;  // the subtitle and the level line, one per line
  int percent = 0;
  bool vertical = false;  // with a level line
  bool enabled = false;   // tracked dots only
};
std::optional<DotBubble> dotBubble(const DotInputs& in);

}  // namespace pm
