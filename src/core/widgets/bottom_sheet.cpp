#include "core/widgets/bottom_sheet.h"

#include "core/theme/app_theme.h"
#include "core/widgets/chart_geometry.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pm {

BottomSheet::BottomSheet(QWidget* context, QWidget* content)
    : QWidget(context->window()), _content(content), _slide(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("pmSheetScrim"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  _panel = new QFrame(this);
  _panel->setObjectName(QStringLiteral("pmBottomSheet"));
  auto* col = new QVBoxLayout(_panel);
  col->setContentsMargins(24, 10, 24, 24);
  col->setSpacing(12);
  _handle = new QFrame(_panel);
  _handle->setObjectName(QStringLiteral("pmSheetHandle"));
  _handle->setFixedSize(32, 4);
  col->addWidget(_handle, 0, Qt::AlignHCenter);
  content->setParent(_panel);
  col->addWidget(content);

  _slide->setDuration(kSlideMs);
  _slide->setEasingCurve(QEasingCurve::OutCubic);
  connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _progress = v.toDouble();
    layoutPanel();
    update();
  });
  connect(_slide, &QVariantAnimation::finished, this, [this] {
    if (_closing) QWidget::close();
  });
  parentWidget()->installEventFilter(this);
}

BottomSheet::~BottomSheet() {
  if (!_announced) {
    _announced = true;
    Q_EMIT dismissed();
  }
}

void BottomSheet::open() {
  setGeometry(parentWidget()->rect());
  raise();
  show();
  setFocus();
  _slide->setStartValue(0.0);
  _slide->setEndValue(1.0);
  if (AppTheme::reduceMotion()) {
    _progress = 1.0;
    layoutPanel();
  } else {
    _slide->start();
  }
}

void BottomSheet::setHandleVisible(bool visible) {
  _handle->setVisible(visible);
  layoutPanel();
}

void BottomSheet::completeAnimation() {
  if (_slide->state() == QAbstractAnimation::Running) _slide->setCurrentTime(_slide->duration());
}

void BottomSheet::finish() { close(false); }

void BottomSheet::relayout() {
  if (_panel->layout()) _panel->layout()->activate();
  layoutPanel();
}

void BottomSheet::close(bool emitDismissed) {
  if (_closing) return;
  _closing = true;
  if (!emitDismissed) _announced = true;
  else if (!_announced) {
    _announced = true;
    Q_EMIT dismissed();
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _slide->stop();
  if (AppTheme::reduceMotion() || !isVisible()) {
    QWidget::close();
    return;
  }
  _slide->setStartValue(_progress);
  _slide->setEndValue(0.0);
  _slide->setDuration(int(kSlideMs * _progress));
  _slide->start();
}

void BottomSheet::layoutPanel() {
  const int w = std::min(width(), kMaxWidth);
  const int h = std::min(_panel->sizeHint().height(), height());
  const int y = height() - int(std::lround(h * _progress));
  _panel->setGeometry((width() - w) / 2, y, w, h);
}

void BottomSheet::resizeEvent(QResizeEvent*) { layoutPanel(); }

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void BottomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, int(0.32 * 255 * _progress)));
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
  if (!_panel->geometry().contains(event->position().toPoint())) close(true);
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close(true);
  else QWidget::keyPressEvent(event);
}

}  // namespace pm
