#include "core/widgets/bar_column_chart.h"

#include "core/widgets/chart_geometry.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace pm {

// The bar: stacked parts, first on top, with rounded top corners; or a stub when the column has nothing.
class ColumnBarWidget : public QWidget {
 public:
  ColumnBarWidget(const BarColumn* column, bool stub) : _column(column), _stub(stub) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (_stub) {
      p.setBrush(themeColors().surfaceContainerHighest);
      p.drawRoundedRect(QRectF(rect()), 2, 2);
      return;
    }
    const QRectF r(rect());
    const QPainterPath shape = columnBarShape(r);
    p.setClipPath(shape);
    const double total = segmentSum(_column->segments);
    QList<int> flex;
    for (const auto& s : _column->segments) flex.append(shareFlex(s.value, total));
    const QList<double> lengths = flexLengths(flex, r.height(), 0);
    double y = 0;
    for (int i = 0; i < lengths.size(); ++i) {
      const QColor color = _column->segments[i].color;
      p.fillRect(QRectF(0, y, r.width(), lengths[i]), _column->highlighted ? color : withAlpha(color, 0.7));
      y += lengths[i];
    }
  }

 private:
  const BarColumn* _column;
  bool _stub;
};

// One column: bar area and caption; with onTap the whole column is one tap target.
class ColumnCell : public QWidget {
 public:
  ColumnCell(BarColumnChart* chart, int index) : QWidget(chart), _chart(chart), _index(index) {
    if (column().onTap) setCursor(Qt::PointingHandCursor);
  }
  const BarColumn& column() const { return _chart->_columns[_index]; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const BarColumn& c = column();
    QPainter p(this);
    QFont f = AppTheme::current().font(TextStyle::labelSmall, c.highlighted ? QFont::Bold : QFont::Normal, 0);
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(c.highlighted ? _chart->barColor() : themeColors().onSurfaceVariant);
    const QRectF strip(0, height() - kCaptionHeight, width(), kCaptionHeight);
    p.drawText(strip, Qt::AlignCenter, QFontMetricsF(f).elidedText(c.label, Qt::ElideRight, width()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (column().onTap && e->button() == Qt::LeftButton) e->accept();
    else e->ignore();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (column().onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
      auto tap = column().onTap;
      tap();
    }
  }

 private:
  BarColumnChart* _chart;
  int _index;
};

// The dashed target line, drawn over the bars and ignoring the pointer.
class TargetLineLayer : public QWidget {
 public:
  explicit TargetLineLayer(BarColumnChart* chart) : QWidget(chart), _chart(chart) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& o = _chart->_options;
    const double barArea = o.height - kCaptionHeight;
    const auto y = targetLineY(o.target, columnScaleTop(_chart->_columns, o.target), barArea);
    if (!y) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(o.targetColor.value_or(QColor::fromRgba(kErrorRed)), 0.5), 1.2, Qt::SolidLine,
                  Qt::FlatCap));
    for (const auto& [x0, x1] : dashSpans(width())) p.drawLine(QPointF(x0, *y), QPointF(x1, *y));
  }

 private:
  BarColumnChart* _chart;
};

BarColumnChart::BarColumnChart(QList<BarColumn> columns, Options options, QWidget* parent)
    : QWidget(parent), _columns(std::move(columns)), _options(std::move(options)),
      _grow(new GrowIn(this, [this] { layoutColumns(); })) {
  setObjectName(QStringLiteral("pmBarColumnChart"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(std::ceil(_options.height)));
  rebuild();
}

QSize BarColumnChart::sizeHint() const { return {int(_columns.size()) * 30, int(std::ceil(_options.height))}; }

QColor BarColumnChart::barColor() const { return _options.barColor.value_or(themeColors().primary); }

void BarColumnChart::setColumns(QList<BarColumn> columns) {
  _columns = std::move(columns);
  rebuild();
}

void BarColumnChart::rebuild() {
  qDeleteAll(_cells);
  _cells.clear();
  _bars.clear();
  delete _targetLayer;
  const double top = columnScaleTop(_columns, _options.target);
  for (int i = 0; i < _columns.size(); ++i) {
    const BarColumn& col = _columns[i];
    auto* cell = new ColumnCell(this, i);
    cell->setObjectName(QStringLiteral("pmColumnCell"));
    const bool stub = columnBar(segmentSum(col.segments), top, _options.height - kCaptionHeight, 1.0).stub;
    auto* bar = new ColumnBarWidget(&col, stub);
    const QColor bubbleColor =
        col.highlighted ? barColor() : (col.segments.isEmpty() ? barColor() : col.segments.first().color);
    // Shared rather than copied into the builder: GCC's release build misreads the copied optional texts
    // as possibly uninitialised when the builder is destroyed.
    const auto bubble = std::make_shared<const InfoBubbleContent::Options>(
        InfoBubbleContent::Options{bubbleColor, std::nullopt, col.bubbleTitle, col.bubbleDetail, std::nullopt, true});
    auto builder = [bubble] { return new InfoBubbleContent(*bubble); };
    auto* overlay = new InfoOverlay(bar, builder, {false, true, !col.onTap, nullptr}, cell);
    overlay->setObjectName(QStringLiteral("pmColumnBar"));
    cell->show();
    _cells.append(cell);
    _bars.append(overlay);
  }
  _targetLayer = new TargetLineLayer(this);
  _targetLayer->show();
  _targetLayer->raise();
  layoutColumns();
}

void BarColumnChart::layoutColumns() {
  const double barArea = _options.height - kCaptionHeight;
  const double top = columnScaleTop(_columns, _options.target);
  const int n = int(_columns.size());
  if (_targetLayer) _targetLayer->setGeometry(0, 0, width(), int(std::ceil(barArea)) + 1);
  for (int i = 0; i < n; ++i) {
    const int x0 = int(std::lround(double(width()) * i / n));
    const int x1 = int(std::lround(double(width()) * (i + 1) / n));
    QWidget* cell = _cells[i];
    cell->setGeometry(x0, 0, x1 - x0, height());
    const ColumnBar bar = columnBar(segmentSum(_columns[i].segments), top, barArea, _grow->value());
    const double inner = cell->width() - 6.0;
    const double w = std::min(bar.width, std::max(1.0, inner));
    const int bx = int(std::lround(3 + (inner - w) / 2));
    const int bh = std::max(1, int(std::lround(bar.height)));
    _bars[i]->setGeometry(bx, int(std::lround(barArea)) - bh, int(std::lround(w)), bh);
    cell->update();
  }
  if (_targetLayer) _targetLayer->update();
}

void BarColumnChart::resizeEvent(QResizeEvent*) { layoutColumns(); }
void BarColumnChart::showEvent(QShowEvent*) { _grow->start(); }

QPainterPath columnBarShape(const QRectF& r) {
  QPainterPath shape;
  const double rad = std::min(4.0, r.height() / 2);
  shape.moveTo(r.bottomLeft());
  shape.lineTo(r.left(), r.top() + rad);
  shape.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
  shape.lineTo(r.right() - rad, r.top());
  shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
  shape.lineTo(r.bottomRight());
  shape.closeSubpath();
  return shape;
}

}  // namespace pm
