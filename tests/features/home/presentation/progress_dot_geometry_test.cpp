// The progress dot's rules as values: tiers, radii, box, colours, ornaments, arc, flame and bubble.
#include "core/domain/limit_color.h"
#include "features/home/presentation/progress_dot.h"
#include "features/home/presentation/progress_dot_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pm;

namespace {

constexpr Argb kGreen = 0xFF4CAF50;
constexpr Argb kBlack = 0xFF000000;
constexpr double kInf = std::numeric_limits<double>::infinity();

DotInputs dot(double progress, bool tracked = true) {
  DotInputs in;
  in.progress = progress;
  in.color = kGreen;
  in.size = 30;
  in.icon = TrackingCategoryX::icon(TrackingCategory::study);
  in.tracked = tracked;
  in.category = TrackingCategory::study;
  return in;
}

Argb darker(double by) { return blendArgb(kGreen, kBlack, by); }

}  // namespace

TEST(ProgressDotGeometry, TiersAndRadii) {
  struct Row {
    double progress;
    int tier;
    double box;  // S = 30, no level
  };
  const Row rows[] = {
      {0, 0, 36},   {0.99, 0, 36}, {1.0, 1, 42},   {1.5, 1, 42},  {1.99, 1, 42},         {2.0, 2, 48},
      {4.0, 4, 60}, {7.25, 4, 60}, {-0.25, 0, 36}, {kInf, 0, 36}, {std::nan(""), 0, 36}, {-kInf, 0, 36},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(overflowTier(r.progress), r.tier) << r.progress;
    EXPECT_DOUBLE_EQ(dotBoxSide(dot(r.progress)), r.box) << r.progress;
  }
  EXPECT_DOUBLE_EQ(dotRadius(0, 30), 15);
  EXPECT_DOUBLE_EQ(dotRadius(2, 30), 21);
  EXPECT_DOUBLE_EQ(dotRingRadius(1, 30), 19.5);
  EXPECT_DOUBLE_EQ(dotStrokeWidth(25), 2);
  DotInputs leveled = dot(1.0);
  leveled.level = CategoryLevel::atLevel();
  EXPECT_DOUBLE_EQ(dotBoxSide(leveled), 2 * (21 + 3.9));  // the level margin 0.13·S on each side
}

TEST(ProgressDotGeometry, FramesAtTheListedValues) {
  struct Row {
    const char* name;
    double v;
    std::optional<Argb> discBottom;
    Argb track;
    double trackOpacity;
    double trackRadius;
    double arcDegrees;  // 0: no arc
  };
  const Row rows[] = {
      {"0: only the faint track", 0, std::nullopt, kGreen, 0.15, 16.5, 0},
      {"-0.25 drawn as 0", -0.25, std::nullopt, kGreen, 0.15, 16.5, 0},
      {"infinity drawn as 0", kInf, std::nullopt, kGreen, 0.15, 16.5, 0},
      {"NaN drawn as 0", std::nan(""), std::nullopt, kGreen, 0.15, 16.5, 0},
      {"0.25: a quarter arc", 0.25, std::nullopt, kGreen, 0.15, 16.5, 90},
      {"1.0: plain disc, darker track, no arc", 1.0, kGreen, darker(0.3), 0.2, 19.5, 0},
      {"1.5: half arc in the darker colour", 1.5, kGreen, darker(0.3), 0.2, 19.5, 180},
      {"2.0: disc 30 % darker", 2.0, darker(0.3), darker(0.6), 0.2, 22.5, 0},
      {"7.25: tier 4, 90 % toward black, quarter arc", 7.25, darker(0.9), darker(0.9), 0.2, 28.5, 90},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const DotFrame f = dotFrame(dot(r.v), r.v);
    EXPECT_DOUBLE_EQ(f.stroke, 2.4);
    EXPECT_FALSE(f.outline);
    ASSERT_EQ(f.disc.has_value(), r.discBottom.has_value());
    if (f.disc) {
      EXPECT_EQ(f.disc->bottom, *r.discBottom);
      EXPECT_EQ(f.disc->top, blendArgb(*r.discBottom, 0xFFFFFFFF, 0.18));
      EXPECT_DOUBLE_EQ(f.disc->radius, dotRadius(overflowTier(r.v), 30));
    }
    ASSERT_TRUE(f.track);
    EXPECT_EQ(f.track->color, r.track);
    EXPECT_DOUBLE_EQ(f.track->opacity, r.trackOpacity);
    EXPECT_DOUBLE_EQ(f.track->radius, r.trackRadius);
    ASSERT_EQ(f.arc.has_value(), r.arcDegrees > 0);
    if (f.arc) {
      EXPECT_DOUBLE_EQ(f.arc->sweepDegrees, r.arcDegrees);
      EXPECT_EQ(f.arc->color, r.track);
      EXPECT_DOUBLE_EQ(f.arc->radius, r.trackRadius);
    }
    EXPECT_TRUE(f.ornaments.isEmpty());
  }
}

TEST(ProgressDotGeometry, UntrackedDrawsAFaintOutlineOnly) {
  DotInputs in = dot(0, false);
  in.level = CategoryLevel::fromXp(100000);
  in.title = QStringLiteral("Study");
  const DotFrame f = dotFrame(in, 0);
  ASSERT_TRUE(f.outline);
  EXPECT_DOUBLE_EQ(f.outline->radius, 15);
  EXPECT_DOUBLE_EQ(f.outline->opacity, 0.12);
  EXPECT_FALSE(f.disc);
  EXPECT_FALSE(f.track);
  EXPECT_FALSE(f.arc);
  EXPECT_TRUE(f.ornaments.isEmpty());  // no level tier while untracked
  EXPECT_EQ(dotIconTint(in), (DotTint{kGreen, 0.35}));
  EXPECT_EQ(dotCenterIcon(in), in.icon);
  ASSERT_TRUE(dotBubble(in));
  EXPECT_FALSE(dotBubble(in)->enabled);
}

TEST(ProgressDotGeometry, IconTint) {
  EXPECT_EQ(dotIconTint(dot(0.5)), (DotTint{kGreen, 1}));
  EXPECT_EQ(dotIconTint(dot(1.0)), (DotTint{0xFFFFFFFF, 1}));
  EXPECT_EQ(dotIconTint(dot(kInf)), (DotTint{kGreen, 1}));
  EXPECT_DOUBLE_EQ(dotIconSize(dot(0.5)), 15);
  EXPECT_DOUBLE_EQ(dotIconSize(dot(1.5)), 18);
}

TEST(ProgressDotGeometry, LimitColours) {
  DotInputs in = dot(0.5);
  in.limit = true;
  EXPECT_EQ(dotDrawingColor(in), blendArgb(AppColors::green, AppColors::amber, 2.0 / 3.0));
  for (double p : {1.0, 1.7, 3.0}) {
    in.progress = p;
    EXPECT_EQ(dotDrawingColor(in), AppColors::red) << p;
  }
  in.progress = -1;
  EXPECT_EQ(dotDrawingColor(in), AppColors::green);
  in.limit = false;
  EXPECT_EQ(dotDrawingColor(in), kGreen);
  EXPECT_EQ(dotTierColor(kGreen, -2), kGreen);
  EXPECT_EQ(dotTierColor(kGreen, 7), darker(0.9));
}

TEST(ProgressDotGeometry, LevelOrnaments) {
  struct Row {
    LevelTier tier;
    int count;
  };
  const Row rows[] = {{LevelTier::bronze, 0},
                      {LevelTier::silver, 3},
                      {LevelTier::gold, 5},
                      {LevelTier::platinum, 7},
                      {LevelTier::diamond, 9}};
  for (const Row& r : rows) {
    DotInputs in = dot(0.5);
    in.level = CategoryLevel{10, 0, r.tier, 0, 100};
    const int f = LevelTierX::index(r.tier);
    EXPECT_EQ(dotLevelTier(in), f);
    EXPECT_DOUBLE_EQ(dotLevelMargin(in), 3.9);  // the lowest tier keeps the margin too
    EXPECT_EQ(ornamentCount(f), r.count);
    const QList<DotOrnament> list = dotOrnaments(f, 30, 18);
    ASSERT_EQ(list.size(), r.count);
    const double g = 0.05 * 30 * (0.8 + 0.1 * f);
    for (int i = 0; i < list.size(); ++i) {
      EXPECT_NEAR(std::hypot(list[i].center.x(), list[i].center.y()), 18 + 1.2, 1e-9);
      EXPECT_DOUBLE_EQ(list[i].glyph, i == 0 && f == 4 ? 1.3 * g : g);
    }
    if (!list.isEmpty()) {
      EXPECT_NEAR(list[0].center.x(), 0, 1e-9);  // 12 o'clock, then clockwise
      EXPECT_NEAR(list[0].center.y(), -19.2, 1e-9);
      EXPECT_GT(list[1].center.x(), 0);
    }
    EXPECT_EQ(dotFrame(in, 0.5).ornaments.isEmpty(), r.count == 0);
  }
  DotInputs in = dot(0.5);
  in.level = CategoryLevel{40, 0, LevelTier::diamond, 0, 100};
  EXPECT_EQ(dotCenterIcon(in), TrackingCategoryX::tierIcon(TrackingCategory::study, 4));
  in.category.reset();
  EXPECT_EQ(dotCenterIcon(in), in.icon);
}

TEST(ProgressDotGeometry, OrnamentGlyphShapes) {
  struct Row {
    std::optional<TrackingCategory> category;
    double width;   // along the axis
    double height;  // across it
  };
  const double g = 2;
  const Row rows[] = {
      {TrackingCategory::study, 2 * g, 1.4 * g},         // rhombus
      {TrackingCategory::sleep, 2.4 * g, 2.4 * g},       // four-pointed star, outer radius 1.2·g
      {TrackingCategory::sport, 2.2 * g, 0.7 * g},       // stroke of 1.5·g with round caps 0.7·g wide
      {TrackingCategory::screenTime, 1.5 * g, 1.5 * g},  // rounded square
      {std::nullopt, 1.3 * g, 1.3 * g},                  // circle
  };
  for (const Row& r : rows) {
    const QRectF b = ornamentPath(r.category, g).boundingRect();
    EXPECT_NEAR(b.width(), r.width, 0.05)
        << (r.category ? TrackingCategoryX::name(*r.category).toStdString() : "none");
    EXPECT_NEAR(b.height(), r.height, 0.05);
    EXPECT_NEAR(b.center().x(), 0, 1e-6);
  }
  // The star's inner corners lie at 0.42 of its outer radius.
  EXPECT_FALSE(ornamentPath(TrackingCategory::sleep, g).contains(QPointF(0.6 * g, 0.6 * g)));
}

TEST(ProgressDotGeometry, Flame) {
  EXPECT_DOUBLE_EQ(flameStrength(0), 0);
  EXPECT_NEAR(flameStrength(1), 1.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(flameStrength(7), 1);
  EXPECT_DOUBLE_EQ(flameStrength(400), 1);
  EXPECT_DOUBLE_EQ(flameSize(7, 36), 0.4 * 36);
  EXPECT_DOUBLE_EQ(flameSize(1, 60), (0.18 + 0.22 / 3) * 60);
  EXPECT_DOUBLE_EQ(flameSize(7, 12), 10);  // never below 10
  EXPECT_EQ(flameColor(1), blendArgb(0xFFFF9800, 0xFFFF5722, 1.0 / 3.0));
  EXPECT_EQ(flameColor(7), 0xFFFF5722u);
  DotInputs in = dot(0.5);
  EXPECT_FALSE(flameRect(in));
  in.streak = 7;
  EXPECT_EQ(flameRect(in), QRectF(36 - 14.4, 0, 14.4, 14.4));  // the box's top-right corner
}

TEST(ProgressDotGeometry, Bubble) {
  DotInputs in = dot(1.234);
  EXPECT_FALSE(dotBubble(in));
  in.title = QStringLiteral("Study");
  in.subtitle = QStringLiteral("2h 5m");
  std::optional<DotBubble> b = dotBubble(in);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->detail, QStringLiteral("2h 5m"));
  EXPECT_EQ(b->percent, 123);
  EXPECT_FALSE(b->vertical);
  EXPECT_TRUE(b->enabled);
  in.level = CategoryLevel{12, 0, LevelTier::gold, 0, 100};
  b = dotBubble(in);
  EXPECT_EQ(b->detail, QStringLiteral("2h 5m\nMaster - Level 12"));
  EXPECT_TRUE(b->vertical);
  EXPECT_EQ(b->icon, TrackingCategoryX::tierIcon(TrackingCategory::study, 2));
  in.subtitle.reset();
  in.title.reset();
  in.subtitle = QStringLiteral("only");
  in.level.reset();
  b = dotBubble(in);
  EXPECT_FALSE(b->title);
  EXPECT_EQ(b->detail, QStringLiteral("only"));
  for (double p : {-0.25, kInf}) {
    in.progress = p;
    EXPECT_EQ(dotBubble(in)->percent, 0) << p;
  }
  in.title = QStringLiteral("t");
  in.subtitle.reset();
  EXPECT_FALSE(dotBubble(in)->detail);
}

TEST(ProgressDotGeometry, CategoryDotInputs) {
  CategoryProgress p = CategoryProgress::untracked(TrackingCategory::screenTime);
  p.progress = 0.8;  // ignored while untracked
  DotInputs in = CategoryDot::inputsFor(p);
  EXPECT_DOUBLE_EQ(in.progress, 0);
  EXPECT_FALSE(in.tracked);
  EXPECT_TRUE(in.limit);
  EXPECT_EQ(in.title, QStringLiteral("Screen Time"));
  EXPECT_FALSE(in.subtitle);  // an empty label gives none
  EXPECT_DOUBLE_EQ(in.size, 30);
  p = CategoryProgress{TrackingCategory::sleep,    0.8, 3, {}, QStringLiteral("6h 12m"), true,
                       CategoryLevel::fromXp(500), {}};
  in = CategoryDot::inputsFor(p);
  EXPECT_DOUBLE_EQ(in.progress, 0.8);
  EXPECT_FALSE(in.limit);
  EXPECT_EQ(in.color, TrackingCategoryX::color(TrackingCategory::sleep));
  EXPECT_EQ(in.icon, TrackingCategoryX::icon(TrackingCategory::sleep));
  EXPECT_EQ(in.streak, 3);
  EXPECT_EQ(in.subtitle, QStringLiteral("6h 12m"));
  EXPECT_EQ(in.level, CategoryLevel::fromXp(500));
  EXPECT_EQ(in.category, TrackingCategory::sleep);
}
