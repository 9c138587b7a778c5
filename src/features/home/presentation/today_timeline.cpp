#include "features/home/presentation/today_timeline.h"

#include "core/async/clock.h"
#include "core/di/container_or.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/section_header.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/presentation/timeline_entry_bar.h"
#include "features/home/presentation/week_timeline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace pm {

using namespace timeline;

namespace {

constexpr double kTrackHeight = 56;
constexpr int kBandHeight = 72;
const QString kEmptyText = QStringLiteral("No activity yet — tap for week view");

QFont pixelFont(int size, int weight = QFont::Normal) {
  QFont f = AppTheme::current().font(TextStyle::bodySmall, weight, 0);
  f.setPixelSize(size);
  return f;
}

int readDayStartHour(WidgetRef& ref, int fallback) {
  try {
    return ref.watch(dayStartHourProvider);
  } catch (...) {
    return fallback;  // no sleep box: the usual 7, or the last hour read
  }
}

}  // namespace

// ---- BackgroundPainter ----

const QStaticText& BackgroundPainter::text(const QString& text, const QColor& color, int weight) {
  const QString key = text + QLatin1Char('\x1f') + color.name(QColor::HexArgb) + QLatin1Char('\x1f') + QString::number(weight);
  auto it = _tp.find(key);
  if (it == _tp.end()) {
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), pixelFont(9, weight));
    it = _tp.insert(key, laidOut);
  }
  return *it;
}

bool BackgroundPainter::shouldRepaint(const Inputs& a, const Inputs& b) {
  return a.view.offset != b.view.offset || a.view.pixelsPerHour != b.view.pixelsPerHour || a.origin != b.origin ||
         a.empty != b.empty || a.emptyText != b.emptyText || a.base != b.base ||
         std::abs(a.now.msecsTo(b.now)) >= 1000;
}

void BackgroundPainter::paint(QPainter& p, const Inputs& in) {
  const double width = in.view.width;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(in.base, 0.13));
  p.drawRoundedRect(QRectF(0, 0, width, kTrackHeight), 8, 8);

  if (in.empty && !in.emptyText.isEmpty()) {
    p.setPen(withAlpha(in.base, 0.45));
    const QFont f = pixelFont(11);
    p.setFont(f);
    const QString elided = QFontMetrics(f).elidedText(in.emptyText, Qt::ElideRight, int(std::max(width - 16, 0.0)));
    p.drawText(QRectF(8, 0, std::max(width - 16, 0.0), kTrackHeight), Qt::AlignCenter, elided);
  }

  for (const Tick& tick : stripTicks(in.view, in.origin, in.now.toLocalTime().date())) {
    switch (tick.kind) {
      case Tick::dayMark: {
        p.setPen(QPen(withAlpha(in.base, 0.45), 1));
        p.drawLine(QPointF(tick.x, 0), QPointF(tick.x, kTrackHeight));
        const QColor c = withAlpha(in.base, 0.7);
        p.setPen(c);
        const QStaticText& t = text(tick.label, c, QFont::DemiBold);
        p.setFont(pixelFont(9, QFont::DemiBold));
        p.drawStaticText(QPointF(tick.x - t.size().width() / 2, 58), t);
        break;
      }
      case Tick::labelled: {
        p.setPen(QPen(withAlpha(in.base, 0.22), 1));
        p.drawLine(QPointF(tick.x, 0), QPointF(tick.x, kTrackHeight));
        const QColor c = withAlpha(in.base, 0.55);
        p.setPen(c);
        const QStaticText& t = text(tick.label, c, QFont::Normal);
        p.setFont(pixelFont(9));
        p.drawStaticText(QPointF(tick.x - t.size().width() / 2, 58), t);
        break;
      }
      case Tick::minor:
        p.setPen(QPen(withAlpha(in.base, 0.1), 0.5));
        p.drawLine(QPointF(tick.x, 33.6), QPointF(tick.x, kTrackHeight));
        break;
    }
  }

  const double nowX = hoursFromOrigin(in.origin, in.now) * in.view.pixelsPerHour - in.view.offset;
  if (nowX >= 0 && nowX <= width) {
    const QColor red = QColor::fromRgba(0xFFF44336);
    QPen dash(red, 1.5);
    dash.setDashPattern({2, 2});  // 3 px dashes every 6 px at width 1.5
    p.setPen(dash);
    p.drawLine(QPointF(nowX, 0), QPointF(nowX, kTrackHeight));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QPointF(nowX, 3), 3, 3);
  }
}

// ---- StripBand ----

// The band: the track painted behind, the bars over it.
class StripBand : public QWidget {
 public:
  explicit StripBand(TodayTimeline* owner) : QWidget(owner), _owner(owner) {
    setObjectName(QStringLiteral("todayBand"));
    setFixedHeight(kBandHeight);
    setMinimumWidth(1);
  }
  BackgroundPainter painter;
  bool pressOnBar = false;  // the last press was a bar's: its release is no tap on the band

 protected:
  void resizeEvent(QResizeEvent* event) override { _owner->bandResized(event->size().width()); }
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setClipRect(rect());
    painter.paint(p, inputs());
    _owner->paintBars(p, event->rect());
  }
  // A bar takes its presses and releases; the rest goes on to the parents as before there were bars.
  void mousePressEvent(QMouseEvent* event) override {
    pressOnBar = _owner->_pointer->press(event);
    event->setAccepted(pressOnBar);
  }
  void mouseMoveEvent(QMouseEvent* event) override { event->setAccepted(_owner->_pointer->move(event)); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->setAccepted(_owner->_pointer->release(event));
    pressOnBar = false;
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->ignore(); }
  void leaveEvent(QEvent*) override { _owner->_pointer->leave(); }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint angle = event->angleDelta();
    const int turn = angle.y() != 0 ? angle.y() : angle.x();
    if (event->modifiers() & Qt::ControlModifier) {
      _owner->zoomAt(event->position().x(), wheelZoomFactor(turn));
    } else {
      const QPoint pixels = event->pixelDelta();
      const double d = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y()) : turn / 120.0 * 40.0;
      _owner->panBy(d);
    }
    event->accept();
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::NativeGesture) {
      auto* g = static_cast<QNativeGestureEvent*>(event);
      if (g->gestureType() == Qt::ZoomNativeGesture) {
        _owner->zoomAt(g->position().x(), 1 + g->value());
        return true;
      }
    }
    return QWidget::event(event);
  }

 public:
  BackgroundPainter::Inputs inputs() const {
    return BackgroundPainter::Inputs{_owner->_view, stripOrigin(_owner->_now), _owner->_now, _owner->_entries.empty(),
                                     _owner->_emptyText, themeColors().onSurfaceVariant};
  }

 private:
  TodayTimeline* _owner;
};

// ---- TodayTimeline ----

TodayTimeline::TodayTimeline(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, &containerOr(container)), _container(&containerOr(container)), _fling([this](double d) {
        const double before = _view.offset;
        _view.offset = stripClamp(_view, _view.offset + d);
        relayout();
        return _view.offset != before;
      }) {
  setObjectName(QStringLiteral("todayTimeline"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _now = appClock().now();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* title = new QLabel(QStringLiteral("Today"), this);
  styleLabel(title, TextStyle::labelMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(title);
  _band = new StripBand(this);
  col->addWidget(_band);
  auto* drag = new DragPan(_band, DragPan::Callbacks{
                                      .press = [this] { _fling.stop(); },
                                      .pan = [this](QPointF d) { panBy(d.x()); },
                                      .release = [this](QPointF v) { _fling.start(-v.x()); },
                                      .tap =
                                          [this](QPoint) {
                                            if (!_band->pressOnBar) showWeekSheet();
                                          },
                                  });
  Q_UNUSED(drag);
  _pointer = new PaintedBarPointer(_band, entryBarPointer(_bars, [this](QPoint p) { return barAt(p); }));
}

QWidget* TodayTimeline::band() const { return _band; }

int TodayTimeline::barAt(QPoint bandPos) const {
  for (int i = int(_bars.size()) - 1; i >= 0; --i)
    if (_bars[i].shown && _bars[i].rect.contains(bandPos)) return i;
  return -1;
}

int TodayTimeline::openBar() const { return _pointer->openBar(); }

InfoBubble* TodayTimeline::bubble() const { return _pointer->bubble(); }

void TodayTimeline::build(WidgetRef& ref) {
  _dayStartHour = readDayStartHour(ref, _dayStartHour);
  const AsyncValue<std::vector<TimelineEntry>> value = ref.watch(todayTimelineProvider);
  _now = appClock().now();
  if (value.hasValue()) {
    // While reloading or after an error the last entries stay on the band.
    if (!_hasValue || value.hasData()) {
      _entries = *value.value();
      _pointer->reset();
      _bars.clear();
      for (const TimelineEntry& e : _entries)
        _bars.push_back(Bar{.entry = e, .rect = {}, .shown = false, .label = false});
      _pictures.assign(_bars.size(), BarPicture{});
      _spans.clear();
    }
    _hasValue = true;
  }
  _emptyText = _hasValue || value.hasError() ? kEmptyText : QString();
  initLayoutIfReady();
  relayout();
}

void TodayTimeline::bandResized(int width) {
  // Widgets get provisional sizes before their page is laid out: until the user moves the view, each new
  // width computes the first view again.
  if (!_userMoved) _laidOut = false;
  _view.width = width;
  initLayoutIfReady();
  _view.offset = stripClamp(_view, _view.offset);
  relayout();
}

void TodayTimeline::initLayoutIfReady() {
  if (_laidOut || _view.width == 0 || !_hasValue) return;
  _laidOut = true;
  stripInitLayout(_view, appClock().now(), _dayStartHour);
}

void TodayTimeline::zoomAt(double bandX, double scale) {
  _userMoved = true;
  _fling.stop();
  const StripPinch start = stripPinchStart(_view, bandX);
  stripPinchUpdate(_view, start, bandX, scale, 0);
  relayout();
}

void TodayTimeline::panBy(double dx) {
  _userMoved = true;
  _view.offset = stripClamp(_view, _view.offset - dx);
  relayout();
}

void TodayTimeline::relayout() {
  // Where the entries lie in hours from the origin changes only with the origin: a pan or a zoom step
  // reuses them.
  const QDateTime origin = stripOrigin(_now);
  if (origin != _spansOrigin || _spans.size() != _bars.size()) {
    _spansOrigin = origin;
    _spans.clear();
    for (const Bar& b : _bars)
      _spans.emplace_back(hoursFromOrigin(origin, b.entry.start), hoursFromOrigin(origin, b.entry.end));
  }
  for (std::size_t i = 0; i < _bars.size(); ++i) {
    Bar& b = _bars[i];
    const std::optional<StripBar> bar = stripBar(_view, _spans[i].first, _spans[i].second);
    b.shown = bar.has_value();
    if (!bar) continue;
    b.label = b.entry.label && bar->fullWidth >= 40;
    b.rect = QRectF(bar->left, 8, bar->width, 40).toRect();
  }
  _band->update();
}

void TodayTimeline::paintBars(QPainter& p, const QRect& exposed) {
  const qreal dpr = _band->devicePixelRatioF();
  const QRgb error = themeColors().error.rgba();
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, false);
  for (std::size_t i = 0; i < _bars.size(); ++i) {
    const Bar& bar = _bars[i];
    if (!bar.shown || bar.rect.isEmpty() || !bar.rect.intersects(exposed)) continue;
    BarPicture& picture = _pictures[i];
    if (picture.size != bar.rect.size() || picture.dpr != dpr || picture.label != bar.label ||
        picture.error != error) {
      picture = BarPicture{bar.rect.size(), dpr, bar.label, error,
                           stripBarPicture(bar.entry, bar.rect.size(), dpr, bar.label)};
    }
    p.drawPixmap(bar.rect.topLeft(), picture.pixmap);
  }
}

BottomSheet* TodayTimeline::showWeekSheet() { return pm::showWeekSheet(this, _container); }

// ---- WeekSheet ----

WeekSheet::WeekSheet(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, &containerOr(container)), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("weekSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 24);
  col->setSpacing(0);
  auto* header = new SectionHeader(SectionHeader::Options{.title = QStringLiteral("Recent activity"),
                                                          .trailing = std::nullopt,
                                                          .small = true,
                                                          .spacing = QMargins(0, 0, 0, 0)},
                                   this);
  col->addWidget(header);
  col->addSpacing(4);
  auto* hint = new QLabel(QStringLiteral("Pinch to zoom · drag to scroll"), this);
  hint->setFont(pixelFont(10));
  styleLabel(hint, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
  hint->setFont(pixelFont(10));
  col->addWidget(hint);
  col->addSpacing(12);

  auto* box = new QWidget(this);
  box->setFixedHeight(300);
  _stack = new QStackedLayout(box);
  _loading = new QWidget(box);
  auto* centre = new QVBoxLayout(_loading);
  auto* spinner = new QProgressBar(_loading);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumWidth(120);
  centre->addWidget(spinner, 0, Qt::AlignCenter);
  _stack->addWidget(_loading);
  ProviderContainer* c = _container;
  _error = new InlineErrorWidget(QStringLiteral("Could not load"), [c] { c->invalidate(weekTimelineProvider); }, box);
  _stack->addWidget(_error);
  col->addWidget(box);
  col->addSpacing(8);
  col->addWidget(makeTimelineLegend(this));
}

void WeekSheet::build(WidgetRef& ref) {
  const int dayStart = readDayStartHour(ref, 7);
  const AsyncValue<EntryColumns> value = ref.watch(weekTimelineProvider);
  if (value.hasError()) {
    _stack->setCurrentWidget(_error);
    return;
  }
  if (!value.hasData()) {
    _stack->setCurrentWidget(_loading);
    return;
  }
  // Each value the provider settles on becomes a new object, which the week view resolves again; a build
  // for another reason (the day start hour) keeps the object it has.
  if (!_listening) {
    _listening = true;
    ref.listen(weekTimelineProvider, [this](const AsyncValue<EntryColumns>& v) {
      if (v.hasData()) _columns = std::make_shared<const EntryColumns>(*v.value());
    });
  }
  if (!_columns) _columns = std::make_shared<const EntryColumns>(*value.value());
  const QDateTime now = appClock().now();
  const QDate today = now.toLocalTime().date();
  WeekTimelineParams params{.days = weekTimelineDays(now),
                            .columns = _columns,
                            .firstHour = 0,
                            .lastHour = 24,
                            .shiftHour = 0,
                            .dimNonSleep = false,
                            .initialHour = dayStart,
                            .focusDate = today.addDays(1)};
  if (!_timeline) {
    _timeline = new WeekTimeline(std::move(params), _container, this);
    _stack->addWidget(_timeline);
  } else {
    _timeline->setParams(std::move(params));
  }
  _stack->setCurrentWidget(_timeline);
}

QWidget* makeTimelineLegend(QWidget* parent) {
  auto* legend = new QWidget(parent);
  legend->setObjectName(QStringLiteral("timelineLegend"));
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (TrackingCategory c : {TrackingCategory::study, TrackingCategory::sport, TrackingCategory::sleep}) {
    auto* swatch = new QFrame(legend);
    swatch->setFixedSize(10, 10);
    swatch->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: 2px;").arg(QColor::fromRgba(TrackingCategoryX::color(c)).name()));
    row->addWidget(swatch);
    row->addSpacing(4);
    auto* name = new QLabel(TrackingCategoryX::label(c), legend);
    name->setFont(pixelFont(10));
    row->addWidget(name);
    row->addSpacing(16);
  }
  row->addStretch(1);
  return legend;
}

BottomSheet* showWeekSheet(QWidget* context, ProviderContainer* container) {
  auto* sheet = new BottomSheet(context, new WeekSheet(container));
  sheet->open();
  return sheet;
}

}  // namespace pm
