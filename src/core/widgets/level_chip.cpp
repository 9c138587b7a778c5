#include "core/widgets/level_chip.h"

#include "core/widgets/chart_geometry.h"

#include <QPainter>

namespace pm {
namespace {

constexpr int kPadH = 10;
constexpr int kPadV = 6;
constexpr int kGlyph = 20;
constexpr int kGap = 8;
constexpr int kBarWidth = 52;

QFont tierFont() { return AppTheme::current().font(TextStyle::labelMedium, QFont::ExtraBold); }

}  // namespace

LevelChipView levelChipView(const CategoryLevel& level, TrackingCategory category) {
  const int tier = LevelTierX::index(level.tier);
  return {tier,
          LevelTierX::displayName(level.tier),
          TrackingCategoryX::tierIcon(category, tier).codePoint,
          level.level,
          level.progressToNext(),
          QColor::fromRgba(TrackingCategoryX::color(category))};
}

QString levelBubbleTitle(const LevelChipView& view) {
  return QStringLiteral("%1 - Level %2").arg(view.tierName).arg(view.level);
}

LevelChip::LevelChip(const CategoryLevel& level, TrackingCategory category, QWidget* parent)
    : LevelChip(levelChipView(level, category), parent) {}

LevelChip::LevelChip(LevelChipView view, QWidget* parent)
    : InfoOverlay(new LevelChipBody(view),
                  [view] {
                    return new InfoBubbleContent({view.color, IconRef::tier(view.glyph), levelBubbleTitle(view),
                                                  std::nullopt, int(std::lround(std::clamp(view.progressToNext, 0.0, 1.0) * 100)),
                                                  false});
                  },
                  {true, true, true, nullptr}, parent),
      _view(std::move(view)) {
  setObjectName(QStringLiteral("pmLevelChip"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

LevelChipBody::LevelChipBody(LevelChipView view, QWidget* parent) : QWidget(parent), _view(std::move(view)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LevelChipBody::sizeHint() const {
  const QFontMetrics fm(tierFont());
  const int textW = std::max(kBarWidth, fm.horizontalAdvance(_view.tierName));
  const int colH = fm.height() + 4 + 4;
  return {kPadH + kGlyph + kGap + textW + kPadH + 2, kPadV * 2 + std::max(kGlyph, colH)};
}

void LevelChipBody::paintEvent(QPaintEvent*) {
  const QColor c = _view.color;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(c, 0.35), 1));
  p.setBrush(withAlpha(c, 0.10));
  p.drawRoundedRect(box, 16, 16);

  paintTierGlyph(p, QRectF(kPadH, (height() - kGlyph) / 2.0, kGlyph, kGlyph), _view.glyph, c);

  const QFont f = tierFont();
  const QFontMetricsF fm(f);
  const double colH = fm.height() + 4 + 4;
  const double x = kPadH + kGlyph + kGap;
  const double y = (height() - colH) / 2.0;
  p.setFont(f);
  p.setPen(c);
  p.drawText(QPointF(x, y + fm.ascent()), _view.tierName);
  const QRectF track(x, y + fm.height() + 4, kBarWidth, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(c, 0.15));
  p.drawRoundedRect(track, 2, 2);
  const double f01 = std::clamp(_view.progressToNext, 0.0, 1.0);
  if (f01 > 0) {
    p.setBrush(c);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * f01, track.height()), 2, 2);
  }
}

}  // namespace pm
