#include "core/widgets/color_picker_dialog.h"

#include "core/widgets/modal_result.h"
#include "core/widgets/ui_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

namespace pm {

// ---- SwatchGrid ----

SwatchGrid::SwatchGrid(int width, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pmSwatches"));
  _columns = std::max(1, (width - 2 * kGlow + kGap) / (kSwatch + kGap));
  setMouseTracking(true);
  for (int i = 0; i < 16; ++i) {
    auto* a = new QVariantAnimation(this);
    a->setDuration(kRingMs);
    connect(a, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
      _ring[size_t(i)] = v.toDouble();
      update();
    });
    _anims[size_t(i)] = a;
  }
}

QSize SwatchGrid::sizeHint() const {
  const int rows = (16 + _columns - 1) / _columns;
  return {2 * kGlow + _columns * (kSwatch + kGap) - kGap, 2 * kGlow + rows * (kSwatch + kGap) - kGap};
}

QPointF SwatchGrid::swatchCenter(int index) const {
  const int row = index / _columns, col = index % _columns;
  return {kGlow + col * (kSwatch + kGap) + kSwatch / 2.0, kGlow + row * (kSwatch + kGap) + kSwatch / 2.0};
}

int SwatchGrid::selectedIndex() const {
  for (int i = 0; i < 16; ++i) {
    if (_current.isValid() && _current.rgba() == kColorSwatches[size_t(i)]) return i;
  }
  return -1;
}

void SwatchGrid::setCurrentColor(const QColor& color) {
  const bool first = !_current.isValid();
  _current = color;
  const int selected = selectedIndex();
  for (int i = 0; i < 16; ++i) {
    const double target = i == selected ? 1.0 : 0.0;
    auto* a = _anims[size_t(i)];
    if (first) {
      _ring[size_t(i)] = target;
      continue;
    }
    if (std::abs(_ring[size_t(i)] - target) < 1e-9 && a->state() != QAbstractAnimation::Running) continue;
    a->stop();
    a->setStartValue(_ring[size_t(i)]);
    a->setEndValue(target);
    a->start();
  }
  update();
}

void SwatchGrid::completeAnimations() {
  for (auto* a : _anims) {
    if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
  }
}

int SwatchGrid::indexAt(QPointF p) const {
  for (int i = 0; i < 16; ++i) {
    if (QLineF(p, swatchCenter(i)).length() <= kSwatch / 2.0) return i;
  }
  return -1;
}

void SwatchGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 16; ++i) {
    const QColor color = QColor::fromRgba(kColorSwatches[size_t(i)]);
    const QPointF c = swatchCenter(i);
    const double ring = _ring[size_t(i)];
    const double r = kSwatch / 2.0;
    if (ring > 0) {
      // Glow of its own colour (60 %, blur 6).
      QRadialGradient glow(c, r + kGlow);
      glow.setColorAt(0, withAlpha(color, 0.6 * ring));
      glow.setColorAt((r - 3) / (r + kGlow), withAlpha(color, 0.6 * ring));
      glow.setColorAt(1, withAlpha(color, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(c, r + kGlow, r + kGlow);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, r, r);
    if (ring > 0) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withAlpha(Qt::white, ring), 3));
      p.drawEllipse(c, r - 1.5, r - 1.5);
    }
  }
}

void SwatchGrid::mouseMoveEvent(QMouseEvent* event) {
  setCursor(indexAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SwatchGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int i = indexAt(event->position());
  if (i < 0) return;
  const QColor color = QColor::fromRgba(kColorSwatches[size_t(i)]);
  setCurrentColor(color);
  Q_EMIT swatchPicked(color);
}

// ---- FreeColorPicker ----

FreeColorPicker::FreeColorPicker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pmFreePicker"));
  setFixedSize(sizeHint());
  setCursor(Qt::CrossCursor);
}

void FreeColorPicker::setColor(const QColor& color) {
  const QColor hsv = color.toHsv();
  if (hsv.hsvHueF() >= 0 && hsv.hsvSaturationF() > 0 && hsv.valueF() > 0) _h = hsv.hsvHueF();
  _s = hsv.hsvSaturationF();
  _v = hsv.valueF();
  update();
}

QColor FreeColorPicker::color() const { return QColor::fromHsvF(float(_h), float(_s), float(_v)).toRgb(); }

void FreeColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF area = areaRect();
  QLinearGradient sat(area.topLeft(), area.topRight());
  sat.setColorAt(0, Qt::white);
  sat.setColorAt(1, QColor::fromHsvF(float(_h), 1, 1));
  p.fillRect(area, sat);
  QLinearGradient val(area.topLeft(), area.bottomLeft());
  val.setColorAt(0, QColor(0, 0, 0, 0));
  val.setColorAt(1, QColor(0, 0, 0, 255));
  p.fillRect(area, val);

  const QRectF hue = hueRect();
  QLinearGradient hues(hue.topLeft(), hue.topRight());
  for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(hues);
  p.drawRoundedRect(hue, hue.height() / 2, hue.height() / 2);

  // Markers.
  const QPointF sv(area.left() + _s * area.width(), area.top() + (1 - _v) * area.height());
  p.setBrush(color());
  p.setPen(QPen(Qt::white, 2));
  p.drawEllipse(sv, 7, 7);
  const QPointF hx(hue.left() + _h * hue.width(), hue.center().y());
  p.setBrush(QColor::fromHsvF(float(_h), 1, 1));
  p.drawEllipse(hx, hue.height() / 2 + 2, hue.height() / 2 + 2);
}

void FreeColorPicker::dragTo(QPointF pt) {
  if (_drag == Drag::area) {
    const QRectF a = areaRect();
    // The last pixel column and row reach the full range.
    _s = std::clamp((pt.x() - a.left()) / (a.width() - 1), 0.0, 1.0);
    _v = std::clamp(1.0 - (pt.y() - a.top()) / (a.height() - 1), 0.0, 1.0);
  } else if (_drag == Drag::hue) {
    const QRectF h = hueRect();
    _h = std::clamp((pt.x() - h.left()) / h.width(), 0.0, 0.9999);
  } else {
    return;
  }
  update();
  Q_EMIT colorChanged(color());
}

void FreeColorPicker::mousePressEvent(QMouseEvent* event) {
  const QPointF pt = event->position();
  if (areaRect().contains(pt.toPoint())) _drag = Drag::area;
  else if (hueRect().adjusted(0, -6, 0, 6).contains(pt.toPoint())) _drag = Drag::hue;
  else _drag = Drag::none;
  dragTo(pt);
}

void FreeColorPicker::mouseMoveEvent(QMouseEvent* event) { dragTo(event->position()); }
void FreeColorPicker::mouseReleaseEvent(QMouseEvent*) { _drag = Drag::none; }

// ---- ColorPickerDialog ----

ColorPickerDialog::ColorPickerDialog(const QColor& initial, QWidget* parent) : QDialog(parent), _color(initial) {
  setObjectName(QStringLiteral("pmColorPickerDialog"));
  setWindowTitle(QStringLiteral("Pick a color"));
  QFrame* surface = dialogSurface(this);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(16);

  auto* title = new QLabel(QStringLiteral("Pick a color"), surface);
  title->setObjectName(QStringLiteral("pmDialogTitle"));
  styleLabel(title, TextStyle::headlineSmall);
  col->addWidget(title);

  auto* body = new QWidget;
  auto* bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(12);
  _swatches = new SwatchGrid(FreeColorPicker::kWidth, body);
  bodyCol->addWidget(_swatches, 0, Qt::AlignLeft);
  auto* divider = new QFrame(body);
  divider->setProperty("pmDivider", true);
  bodyCol->addWidget(divider);
  _picker = new FreeColorPicker(body);
  bodyCol->addWidget(_picker, 0, Qt::AlignLeft);
  auto* scroll = new QScrollArea(surface);
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumSize(body->sizeHint() + QSize(2, 2));
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  col->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  _cancel = new QPushButton(QStringLiteral("Cancel"), surface);
  _cancel->setObjectName(QStringLiteral("pmColorCancel"));
  setButtonKind(_cancel, "text");
  _select = new QPushButton(QStringLiteral("Select"), surface);
  _select->setObjectName(QStringLiteral("pmColorSelect"));
  _select->setDefault(true);
  actions->addWidget(_cancel);
  actions->addWidget(_select);
  col->addLayout(actions);

  _swatches->setCurrentColor(_color);
  _picker->setColor(_color);
  refreshSelect();
  connect(_swatches, &SwatchGrid::swatchPicked, this, [this](const QColor& c) {
    _color = c;
    _picker->setColor(c);
    refreshSelect();
    Q_EMIT colorChanged(c);
  });
  connect(_picker, &FreeColorPicker::colorChanged, this, [this](const QColor& c) {
    _color = c;
    _swatches->setCurrentColor(c);
    refreshSelect();
    Q_EMIT colorChanged(c);
  });
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_select, &QPushButton::clicked, this, &QDialog::accept);
}

void ColorPickerDialog::setColor(const QColor& color) {
  _color = color;
  _swatches->setCurrentColor(color);
  _picker->setColor(color);
  refreshSelect();
}

void ColorPickerDialog::refreshSelect() {
  _select->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; }")
                             .arg(_color.name(QColor::HexRgb)));
}

ColorPickerDialog* openColorPickerDialog(QWidget* context, const QColor& initial,
                                         std::function<void(std::optional<QColor>)> onDone) {
  auto* dialog = new ColorPickerDialog(initial, context ? context->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto done = std::make_shared<std::function<void(std::optional<QColor>)>>(std::move(onDone));
  auto answer = [done](std::optional<QColor> v) {
    if (auto cb = std::exchange(*done, nullptr)) cb(v);
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
    answer(result == QDialog::Accepted ? std::optional<QColor>(dialog->color()) : std::nullopt);
  });
  QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
  dialog->adjustSize();
  if (QWidget* w = dialog->parentWidget()) {
    const QPoint centre = w->mapToGlobal(w->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  dialog->open();
  return dialog;
}

Task<std::optional<QColor>> showColorPickerDialog(QWidget* context, QColor initial) {
  co_return co_await ModalResult<QColor>([&](ModalResult<QColor>::Done done) {
    openColorPickerDialog(context, initial, std::move(done));
  });
}

}  // namespace pm
