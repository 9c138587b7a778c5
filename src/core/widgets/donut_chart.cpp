#include "core/widgets/donut_chart.h"

#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <numbers>

namespace pm {
namespace {

double toDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// An arc on the circle of radius r around c, from `start` clockwise over `sweep` (radians, screen angles).
QPainterPath arcPath(QPointF c, double r, double start, double sweep) {
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  QPainterPath path;
  path.arcMoveTo(box, -toDegrees(start));
  path.arcTo(box, -toDegrees(start), -toDegrees(sweep));
  return path;
}

QPixmap roundedIcon(const QByteArray& bytes, qreal dpr) {
  QImage img = QImage::fromData(bytes);
  if (img.isNull()) return {};
  const int side = int(std::ceil(16 * dpr));
  img = img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPixmap out(side, side);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, side, side), 4 * dpr, 4 * dpr);
  p.setClipPath(clip);
  p.drawImage(0, 0, img);
  p.end();
  out.setDevicePixelRatio(dpr);
  return out;
}

}  // namespace

DonutChart::DonutChart(QList<ChartSegment> segments, Options options, QWidget* parent)
    : QWidget(parent), _segments(std::move(segments)), _options(std::move(options)),
      _grow(new GrowIn(this, [this] { update(); })) {
  setObjectName(QStringLiteral("pmDonut"));
  setMouseTracking(true);
  setFixedSize(sizeHint());
}

DonutChart::~DonutChart() { removeBubble(); }

QSize DonutChart::sizeHint() const {
  const int s = int(std::ceil(_options.size));
  return {s, s};
}

void DonutChart::setSegments(QList<ChartSegment> segments) {
  removeBubble();
  _segments = std::move(segments);
  _arcs.clear();
  update();
}

void DonutChart::setCenterTexts(std::optional<QString> title, std::optional<QString> subtitle) {
  _options.centerTitle = std::move(title);
  _options.centerSubtitle = std::move(subtitle);
  update();
}

void DonutChart::showEvent(QShowEvent*) { _grow->start(); }

void DonutChart::paintEvent(QPaintEvent*) {
  const double side = _options.size;
  _arcs = layoutDonut(_segments, side, _grow->value());
  if (!(segmentSum(_segments) > 0)) return;  // an empty square

  const ThemeColors& colors = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(side / 2, side / 2);
  const DonutRings rings = donutRings(side, donutDepth(_segments));

  QPen track(withAlpha(colors.surfaceContainerHighest, 0.5), rings.ringWidth, Qt::SolidLine, Qt::FlatCap);
  p.setPen(track);
  p.setBrush(Qt::NoBrush);
  const double r0 = rings.middleRadius(0);
  p.drawEllipse(c, r0, r0);

  for (const DonutArc& arc : _arcs) {
    const QColor color = arc.ghost ? withAlpha(arc.segment->color, 0.35) : arc.segment->color;
    p.setPen(QPen(color, rings.ringWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arcPath(c, arc.outer - rings.ringWidth / 2, arc.start, arc.sweep + kArcOverlap));
  }

  // Centre texts.
  const AppTheme& theme = AppTheme::current();
  const QFont titleFont = theme.font(TextStyle::titleMedium);
  const QFont subFont = theme.font(TextStyle::bodySmall);
  const QFontMetricsF tm(titleFont), sm(subFont);
  const bool hasTitle = _options.centerTitle.has_value(), hasSub = _options.centerSubtitle.has_value();
  const double h = (hasTitle ? tm.height() : 0) + (hasSub ? sm.height() : 0);
  double y = side / 2 - h / 2;
  const double innerWidth = 2 * rings.hole;
  if (hasTitle) {
    p.setFont(titleFont);
    p.setPen(colors.onSurface);
    p.drawText(QRectF(c.x() - innerWidth / 2, y, innerWidth, tm.height()), Qt::AlignCenter,
               tm.elidedText(*_options.centerTitle, Qt::ElideRight, innerWidth));
    y += tm.height();
  }
  if (hasSub) {
    p.setFont(subFont);
    p.setPen(colors.onSurfaceVariant);
    p.drawText(QRectF(c.x() - innerWidth / 2, y, innerWidth, sm.height()), Qt::AlignCenter,
               sm.elidedText(*_options.centerSubtitle, Qt::ElideRight, innerWidth));
  }
}

void DonutChart::mouseMoveEvent(QMouseEvent* event) {
  showFor(hitTest(event->position()), event->globalPosition().toPoint());
}

void DonutChart::mousePressEvent(QMouseEvent* event) {
  showFor(hitTest(event->position()), event->globalPosition().toPoint());
}

void DonutChart::leaveEvent(QEvent*) { removeBubble(); }

void DonutChart::showFor(const ChartSegment* segment, QPoint globalPos) {
  if (!segment) {
    removeBubble();
    return;
  }
  if (_bubble && segment == _shown) return;  // stays where it first appeared
  removeBubble();
  QWidget* win = window();
  if (!win || win == this) return;

  const double total = segmentSum(_segments);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  if (segment->iconBytes && !segment->iconBytes->isEmpty()) {
    const QPixmap icon = roundedIcon(*segment->iconBytes, devicePixelRatioF());
    if (!icon.isNull()) {
      auto* l = new QLabel(content);
      l->setObjectName(QStringLiteral("pmBubbleAppIcon"));
      l->setPixmap(icon);
      l->setFixedSize(16, 16);
      row->addWidget(l);
    }
  }
  row->addWidget(new InfoBubbleContent(
      {segment->color, std::nullopt, segment->label, segment->detail, percentOf(segment->value, total), false},
      content));

  InfoBubble* bubble = openBubbleIn(win, content, segment->color);
  const int m = InfoBubble::kShadow;
  const QSizeF frame(bubble->width() - 2 * m, bubble->height() - 2 * m);
  const QPointF pos = pointerBubblePosition(QPointF(win->mapFromGlobal(globalPos)), frame, QSizeF(win->size()));
  bubble->move(QPoint(int(std::lround(pos.x())) - m, int(std::lround(pos.y())) - m));
  bubble->raise();
  bubble->show();
  _bubble = bubble;
  _shown = segment;
}

void DonutChart::removeBubble() {
  if (_bubble) {
    _bubble->hide();
    _bubble->deleteLater();
  }
  _bubble = nullptr;
  _shown = nullptr;
}

}  // namespace pm
