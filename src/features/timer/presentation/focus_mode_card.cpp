#include "features/timer/presentation/focus_mode_card.h"

#include "core/async/task.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/timer/presentation/clock_animation.h"
#include "features/timer/presentation/study_panel_parts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pm {

FocusModeButton::FocusModeButton(FocusMode mode, QWidget* parent)
    : QAbstractButton(parent), _mode(mode), _anim(new ClockAnimation(Millis(150), this)) {
  setObjectName(QStringLiteral("focusMode_") + FocusModeX::name(mode));
  setText(FocusModeX::label(mode));
  setAccessibleName(text());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(_anim, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void FocusModeButton::setCurrent(bool current) {
  if (current == _current) return;
  _current = current;
  if (current) _anim->forward();
  else _anim->reverse();
}

void FocusModeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = themeColors();
  const double s = _anim->value();
  const QColor mode = QColor::fromRgba(FocusModeX::color(_mode));
  const double border = 1 + 0.5 * s;
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.setPen(QPen(lerpColor(c.outlineVariant, mode, s), hasFocus() ? border + 0.5 : border));
  p.setBrush(withAlpha(mode, 0.15 * s));
  p.drawRoundedRect(box, 14, 14);
  const QColor ink = lerpColor(c.onSurfaceVariant, mode, s);
  const QRectF icon(0, 10, width(), 22);
  IconRef::of(FocusModeX::icon(_mode)).paint(p, QRectF(icon.center().x() - 10, icon.top() + 1, 20, 20), ink);
  p.setPen(ink);
  p.setFont(panelFont(13, s >= 0.5 ? QFont::Bold : QFont::Medium));
  p.drawText(QRectF(0, icon.bottom() + 4, width(), 20), Qt::AlignHCenter | Qt::AlignTop, text());
}

FocusModeCard::FocusModeCard(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container), _container(container ? container : &rootContainer()) {
  setObjectName(QStringLiteral("FocusModeCard"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("Mode"), this);
  styleLabel(title, TextStyle::titleMedium, QFont::DemiBold);
  col->addWidget(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  for (FocusMode mode : allFocusModes) {
    auto* button = new FocusModeButton(mode, this);
    connect(button, &QAbstractButton::clicked, this, [this, mode] {
      // No selection-click haptic on the desktop.
      startDetached(_container->notifier(homeProvider).setFocusMode(mode));
    });
    row->addWidget(button, 1);
    _buttons << button;
  }
  col->addLayout(row);
  _description = new QLabel(this);
  _description->setObjectName(QStringLiteral("focusModeDescription"));
  _description->setWordWrap(true);
  styleLabel(_description, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(_description);
}

QString FocusModeCard::descriptionText() const { return _description->text(); }

void FocusModeCard::build(WidgetRef& ref) {
  const FocusMode current = ref.watch(homeProvider).focusMode();
  for (FocusModeButton* b : _buttons) b->setCurrent(b->mode() == current);
  _description->setText(FocusModeX::description(current));
}

FocusModePill::FocusModePill(ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container), _container(container ? container : &rootContainer()) {
  setObjectName(QStringLiteral("FocusModePill"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FocusModePill::build(WidgetRef& ref) {
  _mode = ref.watch(homeProvider).focusMode();
  setAccessibleName(QStringLiteral("Focus mode: ") + FocusModeX::label(_mode));
  setFixedSize(sizeHint());
  update();
}

QSize FocusModePill::sizeHint() const {
  const double text =
      QFontMetricsF(panelFont(13, QFont::DemiBold)).horizontalAdvance(FocusModeX::label(_mode));
  return {qCeil(text) + 12 + 14 + 6 + 12, 28};
}

void FocusModePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor mode = QColor::fromRgba(FocusModeX::color(_mode));
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(mode, hasFocus() ? 0.9 : 0.5), 1));
  p.setBrush(withAlpha(mode, 0.12));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  IconRef::of(FocusModeX::icon(_mode)).paint(p, QRectF(12, (height() - 14) / 2.0, 14, 14), mode);
  p.setPen(mode);
  p.setFont(panelFont(13, QFont::DemiBold));
  p.drawText(QRectF(12 + 14 + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
             FocusModeX::label(_mode));
}

void FocusModePill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    showFocusModeSheet(this, _container);
}

void FocusModePill::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    showFocusModeSheet(this, _container);
    return;
  }
  ConsumerWidget::keyPressEvent(event);
}

BottomSheet* showFocusModeSheet(QWidget* context, ProviderContainer* container) {
  auto* card = new FocusModeCard(container);
  auto* sheet = new BottomSheet(context, card);
  sheet->open();
  card->rebuildNow();
  return sheet;
}

}  // namespace pm
