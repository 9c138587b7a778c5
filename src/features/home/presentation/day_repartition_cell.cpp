#include "features/home/presentation/day_repartition_cell.h"

#include "core/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

constexpr double kRadius = 8;
constexpr double kHatchStep = 9;

QColor withAlpha(QColor c, float alpha) {
  c.setAlphaF(alpha);
  return c;
}

double share(const RepartitionSlice& s) { return std::max(1.0, double(std::lround(s.minutes * 10))); }

}  // namespace

// ---- HatchPainter ----

QList<QLineF> HatchPainter::lines(QSizeF size) {
  QList<QLineF> out;
  const double h = size.height();
  for (double x = 0; x <= size.width() + h; x += kHatchStep) out << QLineF(x, 0, x - h, h);
  return out;
}

void HatchPainter::paint(QPainter& painter, const QRectF& box) const {
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  painter.translate(box.topLeft());
  painter.setPen(QPen(_color, 1.2));
  for (const QLineF& line : lines(box.size())) painter.drawLine(line);
  painter.restore();
}

// ---- DaySlice ----

std::optional<QColor> DaySlice::fill() const {
  if (!color) return std::nullopt;
  return withAlpha(*color, beforeToday ? 0.22f : 0.18f);
}

QColor DaySlice::labelColor() const {
  return withAlpha(color.value_or(Qt::transparent), beforeToday ? 0.7f : 0.95f);
}

bool DaySlice::labelFits(QSizeF size) { return size.height() >= 14 && size.width() >= 28; }

void DaySlice::paint(QPainter& painter, const QRectF& box, const QRectF& labelRoom) const {
  if (const auto f = fill()) painter.fillRect(box, *f);
  if (label && color && labelFits(box.size()) && !labelRoom.isEmpty()) {
    QFont font = AppTheme::current().font(TextStyle::labelSmall, QFont::DemiBold);
    font.setPixelSize(9);
    painter.save();
    painter.setFont(font);
    painter.setPen(labelColor());
    const QRectF room = labelRoom.adjusted(2, 0, -2, 0);
    painter.drawText(room, Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(*label, Qt::ElideRight, room.width()));
    painter.restore();
  }
  if (isExam) HatchPainter(withAlpha(examColor, 0.9f)).paint(painter, box);
}

// ---- DayRepartitionCell ----

DayRepartitionCell::DayRepartitionCell(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("DayRepartitionCell"));
  setMinimumSize(24, 24);
}

QList<DaySlice> DayRepartitionCell::daySlices(const Options& options) {
  QList<DaySlice> out;
  for (const RepartitionSlice& s : options.slices) {
    DaySlice d;
    d.isExam = s.isExam;
    d.isFree = s.topicId.isEmpty();
    d.beforeToday = options.beforeToday;
    d.examColor = options.examColor;
    if (!d.isFree) {
      const auto topic = options.topicsById.constFind(s.topicId);
      if (topic != options.topicsById.constEnd()) {
        d.color = QColor::fromRgba(quint32(topic->colorValue));
        d.label = topic->name;
      }
    }
    out << d;
  }
  return out;
}

QList<QRectF> DayRepartitionCell::sliceBands(const QList<RepartitionSlice>& slices, const QRectF& box) {
  double total = 0;
  for (const RepartitionSlice& s : slices) total += share(s);
  QList<QRectF> out;
  double y = box.top();
  for (const RepartitionSlice& s : slices) {
    const double h = box.height() * share(s) / total;
    out << QRectF(box.left(), y, box.width(), h);
    y += h;
  }
  return out;
}

bool DayRepartitionCell::dayNumberDimmed(const Options& options) {
  if (!options.beforeToday) return false;
  return std::none_of(options.slices.begin(), options.slices.end(),
                      [](const RepartitionSlice& s) { return s.isExam || !s.topicId.isEmpty(); });
}

QRectF DayRepartitionCell::labelRoom(const QRectF& slice, const QRectF& numberBand) {
  if (!slice.intersects(numberBand)) return slice;
  const QRectF above(slice.left(), slice.top(), slice.width(), std::max(0.0, numberBand.top() - slice.top()));
  const QRectF below(slice.left(), numberBand.bottom(), slice.width(),
                     std::max(0.0, slice.bottom() - numberBand.bottom()));
  const QRectF room = above.height() >= below.height() ? above : below;
  return room.height() >= 11 ? room : QRectF();
}

void DayRepartitionCell::paintEvent(QPaintEvent*) {
  // The slices' names and the day number are laid out anew at every paint: a repaint with the same
  // size and theme draws the picture kept from the last one.
  const ThemeColors& c = themeColors();
  const PaintKey key{size(), devicePixelRatioF(), c.surfaceContainerHigh.rgba(), c.onSurface.rgba(),
                     AppTheme::current().font(TextStyle::bodyMedium)};
  if (!(key == _paintKey)) {
    _paintKey = key;
    const qreal dpr = devicePixelRatioF();
    _picture = QPixmap(size() * dpr);
    _picture.setDevicePixelRatio(dpr);
    _picture.fill(Qt::transparent);
    QPainter p(&_picture);
    paintCell(p);
  }
  QPainter(this).drawPixmap(0, 0, _picture);
}

void DayRepartitionCell::paintCell(QPainter& p) const {
  const ThemeColors& c = themeColors();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  // A faint ground so an empty day still reads as a square.
  p.fillPath(shape, c.surfaceContainerHigh);

  QFont numberFont =
      AppTheme::current().font(TextStyle::bodyMedium, _options.highlighted ? QFont::Bold : QFont::Normal);
  numberFont.setPixelSize(13);
  const qreal numberHeight = QFontMetricsF(numberFont).height();
  const QRectF numberBand(box.left(), box.center().y() - numberHeight / 2, box.width(), numberHeight);
  if (!_options.slices.isEmpty()) {
    p.save();
    p.setClipPath(shape);
    const QList<DaySlice> slices = daySlices(_options);
    const QList<QRectF> bands = sliceBands(_options.slices, box);
    for (qsizetype i = 0; i < slices.size(); ++i)
      slices[i].paint(p, bands[i], labelRoom(bands[i], numberBand));
    p.restore();
  }

  if (_options.highlighted) {
    p.setPen(QPen(_options.borderColor, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
  }
  p.setFont(numberFont);
  p.setPen(dayNumberDimmed(_options) ? withAlpha(c.onSurface, 0.35f) : c.onSurface);
  p.drawText(box, Qt::AlignCenter, QString::number(_options.day.day()));
}

}  // namespace pm
