#include "core/widgets/segmented_bar.h"

#include "core/widgets/chart_geometry.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"

#include <QPainter>

namespace pm {
namespace {

// One coloured part of the bar.
class SegmentPart : public QWidget {
 public:
  SegmentPart(QColor color, double height) : _color(std::move(color)), _radius(height / 3.0) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }

 private:
  QColor _color;
  double _radius;
};

}  // namespace

SegmentedBar::SegmentedBar(QList<ChartSegment> segments, double height, QWidget* parent)
    : QWidget(parent), _height(height), _clip(new QWidget(this)), _grow(new GrowIn(this, [this] { layoutParts(); })) {
  setObjectName(QStringLiteral("pmSegmentedBar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setSegments(std::move(segments));
}

QSize SegmentedBar::sizeHint() const {
  return {200, segmentSum(_segments) > 0 ? int(std::ceil(_height)) : 0};
}

void SegmentedBar::setSegments(QList<ChartSegment> segments) {
  _segments = std::move(segments);
  rebuild();
}

void SegmentedBar::rebuild() {
  qDeleteAll(_parts);
  _parts.clear();
  const double total = segmentSum(_segments);
  setFixedHeight(total > 0 ? int(std::ceil(_height)) : 0);
  if (total > 0) {
    for (const ChartSegment& s : _segments) {
      auto* part = new SegmentPart(s.color, _height);
      const int percent = percentOf(s.value, total);
      auto builder = [s, percent] {
        return new InfoBubbleContent({s.color, std::nullopt, s.label, s.detail, percent, false});
      };
      auto* overlay = new InfoOverlay(part, builder, {false, true, true, nullptr}, _clip);
      overlay->setObjectName(QStringLiteral("pmSegmentPart"));
      overlay->show();
      _parts.append(overlay);
    }
  }
  updateGeometry();
  layoutParts();
}

void SegmentedBar::layoutParts() {
  const double total = segmentSum(_segments);
  _clip->setGeometry(0, 0, int(std::lround(width() * _grow->value())), height());
  if (!(total > 0)) return;
  QList<int> flex;
  for (const auto& s : _segments) flex.append(shareFlex(s.value, total));
  const QList<double> lengths = flexLengths(flex, width(), 2.0);
  double x = 0;
  for (int i = 0; i < _parts.size(); ++i) {
    const int x0 = int(std::lround(x));
    const int x1 = int(std::lround(x + lengths[i]));
    _parts[i]->setGeometry(x0, 0, std::max(1, x1 - x0), height());
    x += lengths[i] + 2.0;
  }
}

void SegmentedBar::resizeEvent(QResizeEvent*) { layoutParts(); }
void SegmentedBar::showEvent(QShowEvent*) { _grow->start(); }

// ---- ChartLegend ----

ChartLegend::ChartLegend(QList<ChartSegment> segments, bool showDetail, QWidget* parent)
    : QWidget(parent), _segments(std::move(segments)), _showDetail(showDetail) {
  setObjectName(QStringLiteral("pmChartLegend"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ChartLegend::setSegments(QList<ChartSegment> segments) {
  _segments = std::move(segments);
  _measured.reset();
  updateGeometry();
  update();
}

const ChartLegend::Measures& ChartLegend::measures() const {
  // Layouts ask for the height at several widths while a page is built: the texts are measured once.
  const QFont font = AppTheme::current().font(TextStyle::bodySmall);
  if (_measured && _measured->font == font) return *_measured;
  const QFontMetricsF fm(font);
  Measures m{font, fm.height(), fm.ascent(), {}};
  m.widths.reserve(_segments.size());
  for (const ChartSegment& s : _segments)
    m.widths.append(
        {fm.horizontalAdvance(s.label), _showDetail && s.detail ? fm.horizontalAdvance(*s.detail) : 0.0});
  _measured = std::move(m);
  return *_measured;
}

QList<ChartLegend::Entry> ChartLegend::layoutEntries(double width, double* height) const {
  const Measures& m = measures();
  const double lineH = m.lineHeight;
  QList<Entry> entries;
  entries.reserve(_segments.size());
  double x = 0, y = 0;
  bool rowEmpty = true;
  for (int i = 0; i < _segments.size(); ++i) {
    const ChartSegment& s = _segments[i];
    const bool withDetail = _showDetail && s.detail.has_value();
    const double labelW = m.widths[i].first;
    const double detailW = m.widths[i].second;
    const double entryW = 9 + 5 + labelW + (withDetail ? 4 + detailW : 0);
    if (!rowEmpty && x + entryW > width) {
      x = 0;
      y += lineH + 6;
    }
    Entry e;
    e.dot = QRectF(x, y + (lineH - 9) / 2, 9, 9);
    e.labelPos = QPointF(x + 14, y + m.ascent);
    e.label = s.label;
    if (withDetail) {
      e.detailPos = QPointF(x + 14 + labelW + 4, y + m.ascent);
      e.detail = *s.detail;
    }
    entries.append(e);
    x += entryW + 12;
    rowEmpty = false;
  }
  if (height) *height = entries.isEmpty() ? 0 : y + lineH;
  return entries;
}

int ChartLegend::heightForWidth(int width) const {
  // Layouts ask again and again at the same few widths while a page is built.
  const Measures& m = measures();
  for (const auto& [w, h] : m.heights)
    if (w == width) return h;
  double h = 0;
  layoutEntries(width, &h);
  if (m.heights.size() >= 16) m.heights.clear();  // a window being resized asks at every width
  m.heights.emplace_back(width, int(std::ceil(h)));
  return m.heights.back().second;
}

QSize ChartLegend::sizeHint() const {
  const int w = std::max(width(), 240);
  return {w, heightForWidth(w)};
}

QSize ChartLegend::minimumSizeHint() const { return {40, heightForWidth(std::max(width(), 40))}; }

void ChartLegend::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(AppTheme::current().font(TextStyle::bodySmall));
  double h = 0;
  const QList<Entry> entries = layoutEntries(width(), &h);
  for (int i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    p.setPen(Qt::NoPen);
    p.setBrush(_segments[i].color);
    p.drawEllipse(e.dot);
    p.setPen(c.onSurface);
    p.drawText(e.labelPos, e.label);
    if (e.detailPos) {
      p.setPen(c.onSurfaceVariant);
      p.drawText(*e.detailPos, e.detail);
    }
  }
}

}  // namespace pm
