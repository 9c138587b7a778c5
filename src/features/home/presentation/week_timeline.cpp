#include "features/home/presentation/week_timeline.h"

#include "core/async/clock.h"
#include "core/theme/app_theme.h"
#include "core/widgets/chart_geometry.h"
#include "core/widgets/info_overlay.h"
#include "features/home/presentation/session_editor.h"
#include "features/home/presentation/timeline_bar_paint.h"
#include "features/home/presentation/timeline_entry_bar.h"

#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>

namespace pm {

using namespace timeline;

namespace {

QFont pixelFont(int size, int weight = QFont::Normal) {
  QFont f = AppTheme::current().font(TextStyle::bodySmall, weight, 0);
  f.setPixelSize(size);
  return f;
}

}  // namespace

// The clipped strip of columns: headers, backgrounds, grid, the now line and the bars over them.
class WeekColumnArea : public QWidget {
 public:
  explicit WeekColumnArea(WeekTimeline* view) : QWidget(view), _view(view) {
    setObjectName(QStringLiteral("weekColumnArea"));
    setAttribute(Qt::WA_AcceptTouchEvents, false);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override { _view->areaResized(event->size()); }
  // A bar takes its presses and releases; the rest goes on to the parents as before there were no bars.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(_view->_pointer->press(event)); }
  void mouseMoveEvent(QMouseEvent* event) override { event->setAccepted(_view->_pointer->move(event)); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->setAccepted(_view->_pointer->release(event)); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->ignore(); }
  void leaveEvent(QEvent*) override { _view->_pointer->leave(); }

  void wheelEvent(QWheelEvent* event) override {
    const QPoint angle = event->angleDelta();
    const int turn = angle.y() != 0 ? angle.y() : angle.x();
    if (event->modifiers() & Qt::ControlModifier) {
      const double f = wheelZoomFactor(turn);
      if (event->modifiers() & Qt::ShiftModifier)
        _view->zoomAt(event->position(), 1, f);
      else
        _view->zoomAt(event->position(), f, 1);
    } else {
      const QPoint pixels = event->pixelDelta();
      const QPointF d = !pixels.isNull() ? QPointF(pixels) : QPointF(angle) / 120.0 * 40.0;
      _view->panBy(event->modifiers() & Qt::ShiftModifier ? QPointF(d.y(), 0) : d);
    }
    event->accept();
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::NativeGesture) {
      auto* g = static_cast<QNativeGestureEvent*>(event);
      if (g->gestureType() == Qt::ZoomNativeGesture) {
        _view->zoomAt(g->position(), 1 + g->value(), 1);
        return true;
      }
    }
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    const WeekView& v = _view->_view;
    const WeekTimelineParams& params = _view->_params;
    const ThemeColors& theme = themeColors();
    const QColor secondary = theme.onSurfaceVariant;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double colW = effColumnWidth(v);
    const double H = v.viewHeight;
    const QDate today = _view->_now.toLocalTime().date();
    const QList<double> grid = gridLines(params.firstHour, params.lastHour, v);
    const QFont letterFont = pixelFont(9), dayFont = pixelFont(11);
    const QFont letterBold = pixelFont(9, QFont::Bold), dayBold = pixelFont(11, QFont::Bold);
    for (int c = 0; c < params.days.size(); ++c) {
      const double x = c * colW - v.offsetX;
      if (x + colW < 0 || x > width()) continue;
      const QDate date = params.days[c];
      const bool isToday = date == today;
      const QRectF body(x + 2, kHeaderHeight, colW - 4, H);

      p.setPen(isToday ? theme.primary : secondary);
      p.setFont(isToday ? letterBold : letterFont);
      const QString letter = QLocale::c().dayName(date.dayOfWeek(), QLocale::ShortFormat).left(1);
      p.drawText(QRectF(x, 2, colW, 13), Qt::AlignCenter, letter);
      p.setFont(isToday ? dayBold : dayFont);
      p.drawText(QRectF(x, 14, colW, 16), Qt::AlignCenter, QString::number(date.day()));

      if (H <= 0) continue;
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(secondary, 0.1));
      drawTallRoundedRect(p, body, 8);
      for (double y : grid) p.fillRect(QRectF(body.left(), kHeaderHeight + y, body.width(), 0.5), withAlpha(secondary, 0.18));

      if (isToday) {
        const double y = hourFracIn(params.firstHour, params.lastHour, hourOfDay(_view->_now)) * v.zoom * H - v.offsetY;
        if (y >= 0 && y <= H) {
          QPen pen(QColor::fromRgba(0xFFF44336), 2);
          pen.setDashPattern({1.5, 1.5});  // 3 px dashes every 6 px at width 2
          p.setPen(pen);
          p.drawLine(QPointF(body.left(), kHeaderHeight + y), QPointF(body.right(), kHeaderHeight + y));
        }
      }
    }
    _view->paintBars(p, event->rect());
  }

 private:
  WeekTimeline* _view;
};

WeekTimeline::WeekTimeline(WeekTimelineParams params, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _params(std::move(params)), _container(container), _fling([this](double d) {
        const double before = _view.offsetX;
        _view.offsetX = clampX(_view, _view.offsetX + d);
        relayout();
        return _view.offsetX != before;
      }) {
  setObjectName(QStringLiteral("weekTimeline"));
  _area = new WeekColumnArea(this);
  _now = appClock().now();
  _view.columns = int(_params.days.size());
  _drag = new DragPan(_area, DragPan::Callbacks{
                                 .press = [this] { _fling.stop(); },
                                 .pan = [this](QPointF d) { panBy(d); },
                                 .release = [this](QPointF velocity) { _fling.start(-velocity.x()); },
                                 .tap = {},
                             });
  _pointer = new PaintedBarPointer(_area, entryBarPointer(
                                              _bars, [this](QPoint p) { return barAt(p); },
                                              [this](int bar) {
                                                if (bar >= int(_bars.size()) || !_bars[bar].entry.sessionId)
                                                  return false;
                                                openEditorFor(*_bars[bar].entry.sessionId);
                                                return true;
                                              }));
  resolveIfNeeded();
}

void WeekTimeline::setParams(WeekTimelineParams params) {
  _params = std::move(params);
  _now = appClock().now();
  _view.columns = int(_params.days.size());
  resolveIfNeeded();
  relayout();
}

void WeekTimeline::resolveIfNeeded() {
  if (_params.columns == _resolvedFrom && _params.shiftHour == _resolvedShift && _resolveCount > 0) return;
  _resolvedFrom = _params.columns;
  _resolvedShift = _params.shiftHour;
  _resolved = _params.columns ? resolveOvernightSleep(_params.days, *_params.columns, _params.shiftHour) : EntryColumns{};
  ++_resolveCount;
  rebuildBars();
}

WeekTimeline::~WeekTimeline() = default;

void WeekTimeline::rebuildBars() {
  _pointer->reset();
  _bars.clear();
  for (int c = 0; c < int(_resolved.size()); ++c)
    for (const TimelineEntry& e : _resolved[c])
      _bars.push_back(Bar{.column = c, .entry = e, .rect = {}, .shown = false});
}

void WeekTimeline::openEditorFor(const QString& sessionId) { openSessionEditor(this, _container, sessionId); }

int WeekTimeline::focusIndex() const {
  int focus = int(_params.days.size()) - 1;
  if (_params.focusDate) {
    const int i = int(_params.days.indexOf(*_params.focusDate));
    if (i >= 0) focus = i;
  }
  return focus;
}

void WeekTimeline::resizeEvent(QResizeEvent* event) {
  const int left = kAxisWidth + kAxisGap;
  _area->setGeometry(left, 0, std::max(event->size().width() - left, 0), event->size().height());
}

void WeekTimeline::areaResized(QSize size) {
  const double height = std::max(size.height() - kHeaderHeight, 0.0);
  // Widgets get provisional sizes before their sheet is laid out: until the user moves the view
  // vertically, a new height computes the first vertical view again.
  if (height != _view.viewHeight && !_movedVertically) _verticalSet = false;
  _view.viewHeight = height;
  if (size.width() != _view.viewWidth) {
    _view.viewWidth = size.width();
    initOffset(_view, focusIndex());
  }
  if (!_verticalSet && _view.viewHeight > 0) {
    _verticalSet = true;
    initVertical(_view, _params.columns ? *_params.columns : EntryColumns{}, _params.firstHour, _params.lastHour,
                 _params.initialHour, _now);
  }
  relayout();
}

void WeekTimeline::zoomAt(QPointF areaPos, double scaleX, double scaleY) {
  if (scaleY != 1) _movedVertically = true;
  _fling.stop();
  const WeekPinch start = weekPinchStart(_view, areaPos.x(), areaPos.y());
  weekPinchUpdate(_view, start, areaPos.x(), areaPos.y(), scaleX, scaleY, 0, 0);
  relayout();
}

void WeekTimeline::panBy(QPointF delta) {
  if (delta.y() != 0) _movedVertically = true;
  _view.offsetX = clampX(_view, _view.offsetX - delta.x());
  _view.offsetY = clampY(_view, _view.offsetY - delta.y());
  relayout();
}

void WeekTimeline::relayout() {
  const double colW = effColumnWidth(_view);
  for (Bar& bar : _bars) {
    const double x = bar.column * colW - _view.offsetX;
    std::optional<BarSpan> span;
    if (x + colW >= 0 && x <= _view.viewWidth)
      span = weekBar(bar.entry, _params.firstHour, _params.lastHour, _view);
    bar.shown = span.has_value();
    if (span) bar.rect = QRectF(x + 2 + 1, kHeaderHeight + span->top, colW - 4 - 2, span->height).toRect();
  }
  _area->update();
  update(QRect(0, 0, kAxisWidth, height()));
}

void WeekTimeline::paintBars(QPainter& p, const QRect& exposed) const {
  const double dpr = _area->devicePixelRatioF();
  for (const Bar& bar : _bars) {
    if (!bar.shown || bar.rect.isEmpty() || !bar.rect.intersects(exposed)) continue;
    const QRect& r = bar.rect;
    if (_params.dimNonSleep && bar.entry.category != TrackingCategory::sleep) {
      // As an opacity effect draws a widget: the bar painted whole, then laid on at a quarter.
      QImage layer((QSizeF(r.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
      layer.setDevicePixelRatio(dpr);
      layer.fill(Qt::transparent);
      {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        paintEntryBar(lp, r.size(), bar.entry, BarStyle::week);
      }
      p.setOpacity(0.25);
      p.drawImage(r.topLeft(), layer);
      p.setOpacity(1);
      continue;
    }
    // Text and narrow boxes may reach past the bar, which a widget of its own would have clipped.
    const bool clip = bar.entry.category == TrackingCategory::sleep || r.width() < 16;
    p.translate(r.topLeft());
    if (clip) p.setClipRect(QRect(QPoint(), r.size()));
    paintEntryBar(p, r.size(), bar.entry, BarStyle::week);
    if (clip) p.setClipping(false);
    p.translate(-r.topLeft());
  }
}

int WeekTimeline::barAt(QPoint areaPos) const {
  for (int i = int(_bars.size()) - 1; i >= 0; --i)
    if (_bars[i].shown && _bars[i].rect.contains(areaPos)) return i;
  return -1;
}

int WeekTimeline::openBar() const { return _pointer->openBar(); }

InfoBubble* WeekTimeline::bubble() const { return _pointer->bubble(); }

void WeekTimeline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(themeColors().onSurfaceVariant);
  p.setFont(pixelFont(9));
  for (const AxisLabel& label : hourAxisLabels(_params.firstHour, _params.lastHour, _view))
    p.drawText(QRectF(0, kHeaderHeight + label.top, kAxisWidth, 12), Qt::AlignRight | Qt::AlignTop, label.text);
}

}  // namespace pm
