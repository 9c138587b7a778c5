#include "core/widgets/info_overlay.h"

#include "core/widgets/chart_geometry.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pm {

// ---- InfoBubbleContent ----

InfoBubbleContent::InfoBubbleContent(Options o, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pmBubbleContent"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const AppTheme& theme = AppTheme::current();
  auto makeText = [&](const QString& text, int weight, const QColor* color, const char* name) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(theme.font(TextStyle::labelSmall, weight));
    if (color) l->setStyleSheet(QStringLiteral("color: %1;").arg(color->name(QColor::HexArgb)));
    _texts.append(text);
    return l;
  };
  QLabel* icon = nullptr;
  if (o.icon) {
    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("pmBubbleIcon"));
    icon->setPixmap(o.icon->pixmap(o.color, 12, devicePixelRatioF()));
    icon->setFixedSize(12, 12);
  }
  QLabel* title = o.title ? makeText(*o.title, -1, nullptr, "pmBubbleTitle") : nullptr;
  QLabel* detail = o.detail ? makeText(*o.detail, QFont::DemiBold, nullptr, "pmBubbleDetail") : nullptr;
  QLabel* percent =
      o.percent ? makeText(QStringLiteral("%1%").arg(*o.percent), QFont::Bold, &o.color, "pmBubblePercent") : nullptr;

  if (!o.vertical) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(detail),
                       static_cast<QWidget*>(percent)}) {
      if (w) row->addWidget(w, 0, Qt::AlignVCenter);
    }
    return;
  }
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  if (icon || title) {
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    if (icon) head->addWidget(icon, 0, Qt::AlignVCenter);
    if (title) head->addWidget(title, 0, Qt::AlignVCenter);
    head->addStretch(1);
    col->addLayout(head);
  }
  if (detail) col->addWidget(detail);
  if (percent) col->addWidget(percent);
}

QStringList InfoBubbleContent::texts() const { return _texts; }

// ---- InfoBubble ----

InfoBubble::InfoBubble(QWidget* content, std::optional<QColor> outlineColor, QWidget* parent)
    : QWidget(parent), _content(content), _outline(outlineColor) {
  setObjectName(QStringLiteral("pmInfoBubble"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(kShadow + 8, kShadow + 6, kShadow + 8, kShadow + 6);
  content->setParent(this);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(content);
}

void InfoBubble::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  // Soft shadow: a few widening rounded rectangles, slightly lower than the frame.
  p.setPen(Qt::NoPen);
  for (int i = kShadow; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, c.brightness == Brightness::dark ? 14 : 7));
    p.drawRoundedRect(frame.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
  }
  p.setBrush(c.surface);
  p.setPen(QPen(withAlpha(_outline.value_or(c.outline), 0.4), 1));
  p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

InfoBubble* openBubbleIn(QWidget* window, QWidget* content, std::optional<QColor> outline) {
  auto* bubble = new InfoBubble(content, outline, window);
  const int margin = 2 * InfoBubble::kShadow;
  QSize hint = bubble->sizeHint();
  // At most the window less 4 on each side (the frame, not the shadow margin).
  const QSizeF capped = capBubbleSize(QSizeF(hint - QSize(margin, margin)), QSizeF(window->size()));
  hint = QSize(int(std::ceil(capped.width())) + margin, int(std::ceil(capped.height())) + margin);
  bubble->resize(hint);
  return bubble;
}

InfoBubble* showBubbleBeside(QWidget* window, QWidget* content, const QRectF& rectInWindow,
                             bool preferBelow) {
  InfoBubble* bubble = openBubbleIn(window, content, std::nullopt);
  const int m = InfoBubble::kShadow;
  const QSizeF frameSize(bubble->width() - 2 * m, bubble->height() - 2 * m);
  const QPointF pos = overlayBubblePosition(rectInWindow, frameSize, QSizeF(window->size()), preferBelow);
  bubble->move(QPoint(int(std::lround(pos.x())) - m, int(std::lround(pos.y())) - m));
  bubble->raise();
  bubble->show();
  return bubble;
}

// ---- AnchoredBubble ----

AnchoredBubble::~AnchoredBubble() {
  if (_barrier) qApp->removeEventFilter(this);
  delete _bubble.data();
}

bool AnchoredBubble::open(QRect rectInArea, const std::function<QWidget*()>& content, bool withBarrier,
                          std::function<bool(QPoint)> keeps) {
  QWidget* win = _area->window();
  if (!_area->isVisible() || !win || win == _area || rectInArea.isEmpty() || win->width() <= 0) return false;
  QWidget* inside = content();
  if (!inside) return false;
  close();
  const QRectF rect(QPointF(_area->mapTo(win, rectInArea.topLeft())), QSizeF(rectInArea.size()));
  _bubble = showBubbleBeside(win, inside, rect, false);
  _keeps = std::move(keeps);
  _barrier = withBarrier;
  if (withBarrier) qApp->installEventFilter(this);
  return true;
}

void AnchoredBubble::close() {
  if (_barrier) {
    qApp->removeEventFilter(this);
    _barrier = false;
  }
  if (!_bubble) return;
  _bubble->hide();
  _bubble->deleteLater();
  _bubble = nullptr;
}

bool AnchoredBubble::eventFilter(QObject* watched, QEvent* event) {
  if (!_barrier || event->type() != QEvent::MouseButtonPress || !_bubble) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != _area->window() || w == _bubble || _bubble->isAncestorOf(w)) return false;
  if (w == _area && _keeps && _keeps(static_cast<QMouseEvent*>(event)->position().toPoint())) return false;
  close();
  return false;
}

// ---- InfoOverlay ----

InfoOverlay::InfoOverlay(QWidget* child, BubbleBuilder bubbleBuilder, Options options, QWidget* parent)
    : QWidget(parent), _child(child), _builder(std::move(bubbleBuilder)) {
  setObjectName(QStringLiteral("pmInfoOverlay"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  child->setParent(this);
  l->addWidget(child);
  watch(this);
  setOptions(options);
}

InfoOverlay::~InfoOverlay() {
  qApp->removeEventFilter(this);
  delete _bubble.data();
}

void InfoOverlay::setOptions(const Options& options) {
  _options = options;
  if (_options.enabled) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  if (!_options.enabled) removeBubble();
}

void InfoOverlay::watch(QWidget* w) {
  w->installEventFilter(this);
  for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
}

void InfoOverlay::showBubble(bool withBarrier) {
  if (!_options.enabled || isOpen() || !isVisible()) return;
  QWidget* win = window();
  if (!win || win == this || _child->width() <= 0 || _child->height() <= 0 || win->width() <= 0) return;
  QWidget* content = _builder ? _builder() : nullptr;
  if (!content) return;
  const QRectF childRect(QPointF(_child->mapTo(win, QPoint(0, 0))), QSizeF(_child->size()));
  _bubble = showBubbleBeside(win, content, childRect, _options.preferBelow);
  _barrier = withBarrier;
  if (withBarrier) qApp->installEventFilter(this);
  Q_EMIT bubbleOpened();
}

void InfoOverlay::removeBubble() {
  if (_barrier) {
    qApp->removeEventFilter(this);
    _barrier = false;
  }
  if (!_bubble) return;
  _bubble->hide();
  _bubble->deleteLater();
  _bubble = nullptr;
  Q_EMIT bubbleClosed();
}

void InfoOverlay::toggleBubble() {
  if (isOpen()) removeBubble();
  else showBubble(true);
}

void InfoOverlay::pressed(QPoint globalPos) {
  _pressing = true;
  _longPressed = false;
  _pressPos = globalPos;
  _longPressTimer = appClock().singleShot(Millis(kLongPressMs), [this] {
    _longPressTimer.reset();
    if (!_pressing) return;
    _longPressed = true;
    if (_options.onLongPress) _options.onLongPress();
    else showBubble(true);
  });
}

void InfoOverlay::released() {
  const bool wasTap = _pressing && !_longPressed;
  _pressing = false;
  _longPressTimer.reset();
  if (wasTap && _options.tapToToggle) toggleBubble();
}

bool InfoOverlay::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  const bool inside = w && (w == this || isAncestorOf(w));
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!inside) {
        // The barrier: a press elsewhere closes the bubble and still reaches its target.
        if (_barrier && w && w->window() == window() && w != _bubble && !_bubble->isAncestorOf(w)) removeBubble();
        return false;
      }
      if (me->button() == Qt::LeftButton) {
        pressed(me->globalPosition().toPoint());
        return _options.tapToToggle;
      }
      return false;
    }
    case QEvent::MouseMove: {
      if (!inside || !_pressing) return false;
      auto* me = static_cast<QMouseEvent*>(event);
      if ((me->globalPosition().toPoint() - _pressPos).manhattanLength() > 8) {
        _pressing = false;
        _longPressTimer.reset();
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      if (!inside) return false;
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      released();
      return _options.tapToToggle;
    }
    case QEvent::Enter:
      if (watched == this) showBubble(false);
      return false;
    case QEvent::Leave:
      if (watched == this) removeBubble();
      return false;
    case QEvent::ChildAdded: {
      if (inside) {
        auto* ce = static_cast<QChildEvent*>(event);
        if (auto* cw = qobject_cast<QWidget*>(ce->child())) watch(cw);
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace pm
