#include "features/screen_time/presentation/usage_charts.h"

#include "core/async/clock.h"
#include "core/widgets/bar_column_chart.h"
#include "core/widgets/chart_geometry.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pm {

namespace {
constexpr int kMoveSlop = 8;  // as far as a press may wander and still be a tap or a long press
constexpr int kStatGap = 16;
constexpr int kStatLineGap = 2;

// What a box layout gives items that share alike (equal stretch, or none stretching or expanding) in
// `space`, spacing taken off, in the layout's own fixed point: above their hints each gets an equal part
// (never below its hint), the rounding carried on from one to the next; short of the hints the overdraft
// is taken alike from each (never below its minimum); short of the minimums the largest give way first.
QList<int> boxShares(int space, const QList<int>& hints, const QList<int>& mins) {
  using Fixed = qint64;  // 1/256 of a pixel
  const auto round = [](Fixed v) { return v % 256 < 128 ? int(v / 256) : 1 + int(v / 256); };
  const int count = int(hints.size());
  QList<int> sizes(count, 0);
  QList<bool> done(count, false);
  int sumHints = 0, sumMins = 0;
  for (int i = 0; i < count; ++i) {
    sumHints += hints[i];
    sumMins += mins[i];
  }
  if (count == 0) return sizes;
  if (space < sumMins) {
    QList<int> sorted = mins;
    std::sort(sorted.begin(), sorted.end());
    int sum = 0, idx = 0, used = 0, current = 0;
    while (idx < count && used < space) {
      current = sorted[idx];
      used = sum + current * (count - idx);
      sum += current;
      ++idx;
    }
    --idx;
    const int deficit = used - space;
    const int items = count - idx;
    const int maxval = current - deficit / items;
    int rest = 0;
    for (int i = 0; i < count; ++i) {
      int maxv = maxval;
      rest += deficit % items;
      if (rest >= items) {
        --maxv;
        rest -= items;
      }
      sizes[i] = std::min(mins[i], maxv);
    }
    return sizes;
  }
  int n = count;
  if (space < sumHints) {
    int overdraft = sumHints - space;
    for (int i = 0; i < count; ++i)
      if (mins[i] >= hints[i]) {
        sizes[i] = hints[i];
        done[i] = true;
        --n;
      }
    bool finished = n == 0;
    while (!finished) {
      finished = true;
      const Fixed over = Fixed(overdraft) * 256;
      Fixed carried = 0;
      for (int i = 0; i < count; ++i) {
        if (done[i]) continue;
        carried += over / n;
        const int w = round(carried);
        sizes[i] = hints[i] - w;
        carried -= Fixed(w) * 256;
        if (sizes[i] < mins[i]) {
          done[i] = true;
          sizes[i] = mins[i];
          finished = false;
          overdraft -= hints[i] - mins[i];
          --n;
          break;
        }
      }
    }
    return sizes;
  }
  int left = space;
  int deficit = 0;
  do {
    deficit = 0;
    const Fixed share = Fixed(left) * 256;
    Fixed carried = 0;
    for (int i = 0; i < count; ++i) {
      if (done[i]) continue;
      carried += share / n;
      sizes[i] = round(carried);
      carried -= Fixed(sizes[i]) * 256;
      if (sizes[i] < hints[i]) deficit += hints[i] - sizes[i];
    }
    if (deficit > 0)
      for (int i = 0; i < count; ++i)
        if (!done[i] && sizes[i] < hints[i]) {
          sizes[i] = hints[i];
          done[i] = true;
          left -= hints[i];
          --n;
        }
  } while (n > 0 && deficit != 0);
  return sizes;
}
}  // namespace

// ---- BubbleTargets

BubbleTargets::BubbleTargets(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // hover opens a target's bubble
}

BubbleTargets::~BubbleTargets() = default;

bool BubbleTargets::targetPress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const int target = targetAt(event->position().toPoint());
  _pressed = target;
  _pressing = target >= 0;
  _longPressed = false;
  _longPressTimer.reset();
  if (target < 0) return false;
  _pressPos = event->globalPosition().toPoint();
  _longPressTimer = appClock().singleShot(Millis(InfoOverlay::kLongPressMs), [this] {
    _longPressTimer.reset();
    if (!_pressing) return;
    _longPressed = true;
    showBubble(_pressed, true);
  });
  return tapToggles(target);
}

bool BubbleTargets::targetRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const int target = _pressed;
  const bool wasTap = _pressing && !_longPressed;
  _pressed = -1;
  _pressing = false;
  _longPressTimer.reset();
  const bool toggles = target >= 0 && tapToggles(target);
  if (wasTap && toggles) {
    if (openTarget() == target) removeBubble();
    else showBubble(target, true);
  }
  // The pointer, held while it moved, may have come to rest over another target.
  if (event->buttons() == Qt::NoButton) hoverAt(targetAt(event->position().toPoint()));
  return toggles;
}

void BubbleTargets::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->buttons() == Qt::NoButton) {
    hoverAt(targetAt(pos));
  } else if (_pressing && (event->globalPosition().toPoint() - _pressPos).manhattanLength() > kMoveSlop) {
    _pressing = false;
    _longPressTimer.reset();
  }
  if (targetAt(pos) >= 0 || pointsAt(pos)) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  event->ignore();
}

void BubbleTargets::leaveEvent(QEvent*) {
  hoverAt(-1);
  unsetCursor();
}

void BubbleTargets::hoverAt(int target) {
  if (target == _hovered) return;
  if (_hovered >= 0 && openTarget() == _hovered) removeBubble();
  _hovered = target;
  if (target >= 0) showBubble(target, false);
}

void BubbleTargets::showBubble(int target, bool withBarrier) {
  if (target < 0 || openTarget() == target) return;
  const bool opened = _bubble.open(
      targetRect(target), [&] { return bubbleContent(target); }, withBarrier,
      [this](QPoint p) { return targetAt(p) == _bubbleTarget; });
  if (opened) _bubbleTarget = target;
}

void BubbleTargets::removeBubble() {
  _bubbleTarget = -1;
  _bubble.close();
}

// ---- UsageColumnChart

UsageColumnChart::UsageColumnChart(QList<BarColumn> columns, Options options, QWidget* parent)
    : BubbleTargets(parent),
      _columns(std::move(columns)),
      _options(std::move(options)),
      _grow(new GrowIn(this, [this] { layoutColumns(); })) {
  setObjectName(QStringLiteral("pmBarColumnChart"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(std::ceil(_options.height)));
  const double top = columnScaleTop(_columns, _options.target);
  _layout.resize(_columns.size());
  for (int i = 0; i < _columns.size(); ++i)
    _layout[i].stub =
        columnBar(segmentSum(_columns[i].segments), top, _options.height - kCaptionHeight, 1.0).stub;
  layoutColumns();
}

QSize UsageColumnChart::sizeHint() const {
  return {int(_columns.size()) * 30, int(std::ceil(_options.height))};
}

QColor UsageColumnChart::barColor() const { return _options.barColor.value_or(themeColors().primary); }

void UsageColumnChart::layoutColumns() {
  const double barArea = _options.height - kCaptionHeight;
  const double top = columnScaleTop(_columns, _options.target);
  const int n = int(_columns.size());
  for (int i = 0; i < n; ++i) {
    const int x0 = int(std::lround(double(width()) * i / n));
    const int x1 = int(std::lround(double(width()) * (i + 1) / n));
    Column& c = _layout[i];
    c.cell = QRect(x0, 0, x1 - x0, height());
    const ColumnBar bar = columnBar(segmentSum(_columns[i].segments), top, barArea, _grow->value());
    const double inner = c.cell.width() - 6.0;
    const double w = std::min(bar.width, std::max(1.0, inner));
    const int bx = int(std::lround(3 + (inner - w) / 2));
    const int bh = std::max(1, int(std::lround(bar.height)));
    c.bar = QRect(x0 + bx, int(std::lround(barArea)) - bh, int(std::lround(w)), bh);
  }
  update();
}

int UsageColumnChart::columnAt(QPoint pos) const {
  for (int i = 0; i < _layout.size(); ++i)
    if (_layout[i].cell.contains(pos)) return i;
  return -1;
}

int UsageColumnChart::targetAt(QPoint pos) const {
  for (int i = 0; i < _layout.size(); ++i)
    if (_layout[i].bar.contains(pos)) return i;
  return -1;
}

QRect UsageColumnChart::targetRect(int target) const {
  return target >= 0 && target < _layout.size() ? _layout[target].bar : QRect();
}

bool UsageColumnChart::tapToggles(int target) const { return !_columns[target].onTap; }

QWidget* UsageColumnChart::bubbleContent(int target) const {
  const BarColumn& col = _columns[target];
  const QColor color =
      col.highlighted ? barColor() : (col.segments.isEmpty() ? barColor() : col.segments.first().color);
  return new InfoBubbleContent({color, std::nullopt, col.bubbleTitle, col.bubbleDetail, std::nullopt, true});
}

bool UsageColumnChart::pointsAt(QPoint pos) const {
  const int column = columnAt(pos);
  return column >= 0 && _columns[column].onTap;
}

void UsageColumnChart::paintEvent(QPaintEvent*) {
  const ThemeColors& colors = themeColors();
  QPainter p(this);
  QFont normal = AppTheme::current().font(TextStyle::labelSmall, QFont::Normal, 0);
  normal.setPixelSize(9);
  QFont bold = AppTheme::current().font(TextStyle::labelSmall, QFont::Bold, 0);
  bold.setPixelSize(9);
  for (int i = 0; i < _columns.size(); ++i) {
    const BarColumn& c = _columns[i];
    const Column& at = _layout[i];
    // The caption along the bottom of the column.
    const QFont& f = c.highlighted ? bold : normal;
    p.setFont(f);
    p.setPen(c.highlighted ? barColor() : colors.onSurfaceVariant);
    const QRectF strip(at.cell.left(), at.cell.height() - kCaptionHeight, at.cell.width(), kCaptionHeight);
    p.drawText(strip, Qt::AlignCenter, QFontMetricsF(f).elidedText(c.label, Qt::ElideRight, at.cell.width()));

    // The bar: stacked parts, first on top, with rounded top corners; or a stub when it has nothing.
    p.save();
    p.translate(at.bar.topLeft());
    const QRectF r(0, 0, at.bar.width(), at.bar.height());
    p.setClipRect(r);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (at.stub) {
      p.setBrush(colors.surfaceContainerHighest);
      p.drawRoundedRect(r, 2, 2);
      p.restore();
      continue;
    }
    const QPainterPath shape = columnBarShape(r);
    p.setClipPath(shape, Qt::IntersectClip);
    const double total = segmentSum(c.segments);
    QList<int> flex;
    for (const auto& s : c.segments) flex.append(shareFlex(s.value, total));
    const QList<double> lengths = flexLengths(flex, r.height(), 0);
    double y = 0;
    for (int k = 0; k < lengths.size(); ++k) {
      const QColor color = c.segments[k].color;
      p.fillRect(QRectF(0, y, r.width(), lengths[k]), c.highlighted ? color : withAlpha(color, 0.7));
      y += lengths[k];
    }
    p.restore();
  }

  // The dashed target line over the bars.
  const double barArea = _options.height - kCaptionHeight;
  const auto y = targetLineY(_options.target, columnScaleTop(_columns, _options.target), barArea);
  if (!y) return;
  p.setClipRect(QRect(0, 0, width(), int(std::ceil(barArea)) + 1));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(_options.targetColor.value_or(QColor::fromRgba(kErrorRed)), 0.5), 1.2,
                Qt::SolidLine, Qt::FlatCap));
  for (const auto& [x0, x1] : dashSpans(width())) p.drawLine(QPointF(x0, *y), QPointF(x1, *y));
}

void UsageColumnChart::resizeEvent(QResizeEvent*) { layoutColumns(); }
void UsageColumnChart::showEvent(QShowEvent*) { _grow->start(); }

bool UsageColumnChart::columnPress(QMouseEvent* event) {
  const int column = columnAt(event->position().toPoint());
  _pressedColumn = column >= 0 && _columns[column].onTap && event->button() == Qt::LeftButton ? column : -1;
  return _pressedColumn >= 0;
}

// A bar that toggles its bubble takes the press; otherwise the column takes it when it has a tap.
void UsageColumnChart::mousePressEvent(QMouseEvent* event) {
  if (targetPress(event)) {
    _pressedColumn = -1;
    event->accept();
    return;
  }
  event->setAccepted(columnPress(event));
}

void UsageColumnChart::mouseDoubleClickEvent(QMouseEvent* event) { event->setAccepted(columnPress(event)); }

void UsageColumnChart::mouseReleaseEvent(QMouseEvent* event) {
  if (targetRelease(event)) {
    event->accept();
    return;
  }
  const int column = _pressedColumn;
  _pressedColumn = -1;
  if (column < 0 || event->button() != Qt::LeftButton ||
      !_layout[column].cell.contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  event->accept();
  // The tap may rebuild what holds this chart.
  const auto tap = _columns[column].onTap;
  tap();
}

// ---- UsageShareBar

UsageShareBar::UsageShareBar(QList<ChartSegment> segments, double height, QWidget* parent)
    : BubbleTargets(parent),
      _segments(std::move(segments)),
      _height(height),
      _grow(new GrowIn(this, [this] { layoutParts(); })) {
  setObjectName(QStringLiteral("pmSegmentedBar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(segmentSum(_segments) > 0 ? int(std::ceil(_height)) : 0);
  layoutParts();
}

QSize UsageShareBar::sizeHint() const {
  return {200, segmentSum(_segments) > 0 ? int(std::ceil(_height)) : 0};
}

void UsageShareBar::layoutParts() {
  const double total = segmentSum(_segments);
  _revealed = QRect(0, 0, int(std::lround(width() * _grow->value())), height());
  _parts.clear();
  if (total > 0) {
    QList<int> flex;
    for (const auto& s : _segments) flex.append(shareFlex(s.value, total));
    const QList<double> lengths = flexLengths(flex, width(), 2.0);
    double x = 0;
    for (double length : lengths) {
      const int x0 = int(std::lround(x));
      const int x1 = int(std::lround(x + length));
      _parts.append(QRect(x0, 0, std::max(1, x1 - x0), height()));
      x += length + 2.0;
    }
  }
  update();
}

int UsageShareBar::targetAt(QPoint pos) const {
  if (!_revealed.contains(pos)) return -1;
  for (int i = int(_parts.size()) - 1; i >= 0; --i)
    if (_parts[i].contains(pos)) return i;
  return -1;
}

QRect UsageShareBar::targetRect(int target) const {
  return target >= 0 && target < _parts.size() ? _parts[target] : QRect();
}

QWidget* UsageShareBar::bubbleContent(int target) const {
  const ChartSegment& s = _segments[target];
  return new InfoBubbleContent(
      {s.color, std::nullopt, s.label, s.detail, percentOf(s.value, segmentSum(_segments)), false});
}

void UsageShareBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double radius = _height / 3.0;
  for (int i = 0; i < _parts.size(); ++i) {
    const QRect shown = _parts[i] & _revealed;
    if (shown.isEmpty()) continue;
    p.save();
    p.setClipRect(shown);
    p.translate(_parts[i].topLeft());
    p.setBrush(_segments[i].color);
    p.drawRoundedRect(QRectF(0, 0, _parts[i].width(), _parts[i].height()), radius, radius);
    p.restore();
  }
}

void UsageShareBar::resizeEvent(QResizeEvent*) { layoutParts(); }
void UsageShareBar::showEvent(QShowEvent*) { _grow->start(); }
void UsageShareBar::mousePressEvent(QMouseEvent* event) { event->setAccepted(targetPress(event)); }
void UsageShareBar::mouseReleaseEvent(QMouseEvent* event) { event->setAccepted(targetRelease(event)); }

// ---- UsageStatsRow

UsageStatsRow::UsageStatsRow(QList<Cell> cells, QWidget* parent) : QWidget(parent), _cells(std::move(cells)) {
  setObjectName(QStringLiteral("usageStats"));
  QStringList spoken;
  for (const Cell& c : _cells) {
    spoken << c.label + QLatin1Char(' ') + c.value;
    if (c.range) spoken.last() += QLatin1Char(' ') + *c.range;
  }
  setAccessibleName(spoken.join(QStringLiteral(", ")));
}

const UsageStatsRow::Measures& UsageStatsRow::measures() const {
  // Layouts ask again and again while a page is built: the texts are measured once per font.
  const AppTheme& theme = AppTheme::current();
  const QFont label = theme.font(TextStyle::labelSmall).resolve(font());
  if (_measured && _measured->fonts[0] == label) return *_measured;
  Measures m{{label, theme.font(TextStyle::titleMedium, QFont::DemiBold).resolve(font()), label}, {}, {}};
  const auto hint = [](const QFont& f, const QString& text) {
    return QFontMetrics(f).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, text).size();
  };
  for (const Cell& c : _cells) {
    QList<QSize> hints{hint(m.fonts[0], c.label), hint(m.fonts[1], c.value)};
    int least = std::max(hints[0].width(), hints[1].width());
    if (c.range) {
      // An elided range asks for no width: it takes what the column has.
      hints.append(QSize(0, hint(m.fonts[2], c.range->section(QLatin1Char('\n'), 0, 0)).height()));
    }
    m.hints.append(hints);
    m.minWidths.append(least);
  }
  _measured = std::move(m);
  return *_measured;
}

int UsageStatsRow::cellHeight(int cell) const {
  int h = 0;
  for (const QSize& s : measures().hints[cell]) h += s.height();
  return h + kStatLineGap * int(measures().hints[cell].size() - 1);
}

QSize UsageStatsRow::sizeHint() const {
  const Measures& m = measures();
  int w = 0, h = 0;
  for (int i = 0; i < _cells.size(); ++i) {
    int cw = 0;
    for (const QSize& s : m.hints[i]) cw = std::max(cw, s.width());
    w += cw + (i > 0 ? kStatGap : 0);
    h = std::max(h, cellHeight(i));
  }
  return {w, h};
}

QSize UsageStatsRow::minimumSizeHint() const {
  const Measures& m = measures();
  int w = 0;
  for (int i = 0; i < _cells.size(); ++i) w += m.minWidths[i] + (i > 0 ? kStatGap : 0);
  return {w, sizeHint().height()};
}

QList<QList<UsageStatsRow::Line>> UsageStatsRow::lines() const {
  const Measures& m = measures();
  // The columns: each cell and, with two, an empty stretch where the third was (no gap before it).
  QList<int> widthHints;
  for (int i = 0; i < _cells.size(); ++i) {
    int cw = 0;
    for (const QSize& s : m.hints[i]) cw = std::max(cw, s.width());
    widthHints.append(cw);
  }
  QList<int> least = m.minWidths;
  if (_cells.size() < 3) {
    widthHints.append(0);
    least.append(0);
  }
  const int gaps = kStatGap * int(_cells.size() - 1);
  const QList<int> widths = boxShares(width() - gaps, widthHints, least);
  QList<QList<Line>> out;
  int x = 0;
  for (int i = 0; i < _cells.size(); ++i) {
    const Cell& c = _cells[i];
    QList<int> heights;
    for (const QSize& s : m.hints[i]) heights.append(s.height());
    const QList<int> shares = boxShares(height() - kStatLineGap * int(heights.size() - 1), heights, heights);
    QStringList texts{c.label, c.value};
    if (c.range)
      texts.append(QFontMetrics(m.fonts[2])
                       .elidedText(c.range->section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, widths[i]));
    QList<Line> cell;
    int y = 0;
    for (int k = 0; k < shares.size(); ++k) {
      cell.append(Line{QRect(x, y, widths[i], shares[k]), texts[k]});
      y += shares[k] + kStatLineGap;
    }
    out.append(cell);
    x += widths[i] + kStatGap;
  }
  return out;
}

void UsageStatsRow::paintEvent(QPaintEvent*) {
  const Measures& m = measures();
  const ThemeColors& colors = themeColors();
  QPainter p(this);
  const QList<QList<Line>> all = lines();
  for (const QList<Line>& cell : all)
    for (int k = 0; k < cell.size(); ++k) {
      p.setFont(m.fonts[k]);
      p.setPen(k == 1 ? colors.onSurface : colors.onSurfaceVariant);
      p.drawText(cell[k].rect, Qt::AlignLeft | Qt::AlignVCenter, cell[k].text);
    }
}

bool UsageStatsRow::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  // A range cut short shows whole.
  const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
  const QList<QList<Line>> all = lines();
  for (int i = 0; i < all.size(); ++i)
    if (_cells[i].range && all[i].size() > 2 && all[i][2].rect.contains(pos) &&
        all[i][2].text != *_cells[i].range) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), *_cells[i].range, this);
      return true;
    }
  QToolTip::hideText();
  event->ignore();
  return true;
}

}  // namespace pm
