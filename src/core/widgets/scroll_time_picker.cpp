#include "core/widgets/scroll_time_picker.h"

#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <memory>

namespace pm {

// ---- TimeWheel ----

TimeWheel::TimeWheel(QStringList labels, int initialRow, QWidget* parent)
    : QWidget(parent), _labels(std::move(labels)), _snap(new QVariantAnimation(this)) {
  setFocusPolicy(Qt::WheelFocus);
  setMinimumHeight(180);
  setCursor(Qt::OpenHandCursor);
  _row = std::clamp(initialRow, 0, std::max(0, rowCount() - 1));
  _offset = _row * kWheelRowHeight;
  _snap->setDuration(180);
  _snap->setEasingCurve(QEasingCurve::OutCubic);
  connect(_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
}

void TimeWheel::setOffset(double offset) {
  const double maxOffset = std::max(0, rowCount() - 1) * kWheelRowHeight;
  _offset = std::clamp(offset, 0.0, maxOffset);
  const int row = wheelRowAt(_offset, kWheelRowHeight, rowCount());
  update();
  if (row != _row) {
    _row = row;
    Q_EMIT rowChanged(row);
  }
}

void TimeWheel::snapTo(int row) {
  row = std::clamp(row, 0, std::max(0, rowCount() - 1));
  _snap->stop();
  const double target = row * kWheelRowHeight;
  if (AppTheme::reduceMotion() || std::abs(target - _offset) < 0.5) {
    setOffset(target);
    return;
  }
  _snap->setStartValue(_offset);
  _snap->setEndValue(target);
  _snap->start();
}

void TimeWheel::setCurrentRow(int row, bool animate) {
  if (animate) {
    snapTo(row);
  } else {
    _snap->stop();
    setOffset(std::clamp(row, 0, std::max(0, rowCount() - 1)) * kWheelRowHeight);
  }
}

void TimeWheel::completeAnimation() {
  if (_snap->state() == QAbstractAnimation::Running) _snap->setCurrentTime(_snap->duration());
}

void TimeWheel::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double mid = height() / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(c.primary, 0.08));
  p.drawRoundedRect(QRectF(0, mid - kWheelRowHeight / 2, width(), kWheelRowHeight), 10, 10);
  QFont regular = AppTheme::current().font(TextStyle::titleMedium, QFont::Normal);
  regular.setPixelSize(18);
  QFont bold = regular;
  bold.setWeight(QFont::Bold);
  const int first = std::max(0, int(std::floor((_offset - mid) / kWheelRowHeight)) - 1);
  const int last = std::min(rowCount() - 1, int(std::ceil((_offset + mid) / kWheelRowHeight)) + 1);
  for (int i = first; i <= last; ++i) {
    const double y = mid + i * kWheelRowHeight - _offset;
    const QRectF row(0, y - kWheelRowHeight / 2, width(), kWheelRowHeight);
    const bool current = i == _row;
    p.setFont(current ? bold : regular);
    p.setPen(current ? c.primary : withAlpha(c.onSurface, 0.5));
    p.drawText(row, Qt::AlignCenter, _labels[i]);
  }
}

void TimeWheel::mousePressEvent(QMouseEvent* event) {
  _snap->stop();
  _dragging = true;
  _dragStartY = event->position().y();
  _dragStartOffset = _offset;
  setCursor(Qt::ClosedHandCursor);
}

void TimeWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  setOffset(_dragStartOffset - (event->position().y() - _dragStartY));
}

void TimeWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragging) return;
  _dragging = false;
  setCursor(Qt::OpenHandCursor);
  const double moved = event->position().y() - _dragStartY;
  if (std::abs(moved) < 4) {
    // A click on a row above or below the centre turns the wheel to it.
    const double fromMid = event->position().y() - height() / 2.0;
    snapTo(wheelRowAt(_offset + fromMid, kWheelRowHeight, rowCount()));
    return;
  }
  snapTo(wheelRowAt(_offset, kWheelRowHeight, rowCount()));
}

void TimeWheel::wheelEvent(QWheelEvent* event) {
  _wheelAccumulator += event->angleDelta().y();
  const int steps = _wheelAccumulator / 120;
  if (steps != 0) {
    _wheelAccumulator -= steps * 120;
    // Scrolling down turns to later rows.
    const int target = (_snap->state() == QAbstractAnimation::Running ? _snap->endValue().toDouble() / kWheelRowHeight
                                                                      : _row) - steps;
    snapTo(int(std::lround(double(target))));
  }
  event->accept();
}

void TimeWheel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) snapTo(_row - 1);
  else if (event->key() == Qt::Key_Down) snapTo(_row + 1);
  else QWidget::keyPressEvent(event);
}

// ---- ScrollTimePicker ----

ScrollTimePicker::ScrollTimePicker(int initialMinutes, ScrollTimePickerOptions options, QWidget* parent)
    : QWidget(parent), _options(options), _minuteItems(minuteItems(options.minuteStep)) {
  setObjectName(QStringLiteral("pmScrollTimePicker"));
  _options.maxHours = std::max(0, options.maxHours);
  const PickerStart start = scrollPickerStart(initialMinutes, _options.maxHours, options.minuteStep);
  _hours = start.hours;
  _minutes = start.minutes;

  QStringList hourLabels;
  for (int h = 0; h <= _options.maxHours; ++h) hourLabels << QStringLiteral("%1h").arg(h);
  QStringList minuteLabels;
  for (int m : _minuteItems) minuteLabels << QStringLiteral("%1min").arg(m, 2, 10, QLatin1Char('0'));

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  _value = new QLabel(this);
  _value->setObjectName(QStringLiteral("pmPickerValue"));
  _value->setAlignment(Qt::AlignHCenter);
  styleLabel(_value, TextStyle::titleLarge, QFont::Bold, kDefaultSpacing, TextColor::primary);
  col->addWidget(_value);

  auto* wheels = new QWidget(this);
  wheels->setFixedHeight(180);
  auto* row = new QHBoxLayout(wheels);
  row->setContentsMargins(0, 0, 0, 0);
  _hCtrl = new TimeWheel(hourLabels, start.hourRow, wheels);
  _hCtrl->setObjectName(QStringLiteral("pmHourWheel"));
  _mCtrl = new TimeWheel(minuteLabels, start.minuteRow, wheels);
  _mCtrl->setObjectName(QStringLiteral("pmMinuteWheel"));
  auto* colon = new QLabel(QStringLiteral(":"), wheels);
  styleLabel(colon, TextStyle::titleLarge, QFont::Bold);
  row->addWidget(_hCtrl, 1);
  row->addWidget(colon, 0, Qt::AlignCenter);
  row->addWidget(_mCtrl, 1);
  col->addWidget(wheels);

  _confirm = new QPushButton(QStringLiteral("Confirm"), this);
  _confirm->setObjectName(QStringLiteral("pmPickerConfirm"));
  setButtonKind(_confirm, "filled");
  col->addWidget(_confirm);

  connect(_hCtrl, &TimeWheel::rowChanged, this, [this](int r) {
    _hours = r;
    refresh();
  });
  connect(_mCtrl, &TimeWheel::rowChanged, this, [this](int r) {
    _minutes = _minuteItems.value(r, 0);
    refresh();
  });
  connect(_confirm, &QPushButton::clicked, this, [this] { Q_EMIT confirmed(valueMinutes()); });
  refresh();
}

QString ScrollTimePicker::valueText() const { return pickerValueText(_options.mode, _hours, _minutes); }

void ScrollTimePicker::refresh() { _value->setText(valueText()); }

BottomSheet* openScrollTimePicker(QWidget* context, int initialMinutes, ScrollTimePickerOptions options,
                                  std::function<void(std::optional<int>)> onDone) {
  auto* picker = new ScrollTimePicker(initialMinutes, options);
  auto* sheet = new BottomSheet(context, picker);
  auto done = std::make_shared<std::function<void(std::optional<int>)>>(std::move(onDone));
  auto answer = [done](std::optional<int> v) {
    if (auto cb = std::exchange(*done, nullptr)) cb(v);
  };
  QObject::connect(picker, &ScrollTimePicker::confirmed, sheet, [sheet, answer](int minutes) {
    sheet->finish();
    answer(minutes);
  });
  QObject::connect(sheet, &BottomSheet::dismissed, [answer] { answer(std::nullopt); });
  sheet->open();
  return sheet;
}

Task<std::optional<int>> showScrollTimePicker(QWidget* context, int initialMinutes, ScrollTimePickerOptions options) {
  co_return co_await ModalResult<int>([&](ModalResult<int>::Done done) {
    openScrollTimePicker(context, initialMinutes, options, std::move(done));
  });
}

}  // namespace pm
