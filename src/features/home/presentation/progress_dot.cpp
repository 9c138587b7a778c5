#include "features/home/presentation/progress_dot.h"

#include "core/async/clock.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace pm {

namespace {

constexpr char32_t kFlameGlyph = 0xEF55;  // "local_fire_department"

QColor withOpacity(Argb argb, double opacity) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

}  // namespace

// ---- DotPainter ----

void DotPainter::paint(QPainter& p, const QRect& box, const DotInputs& in, double v, double scale,
                       qreal dpr) {
  // Only the arc moves between two frames of the growth; the layers under and over it are kept as
  // pictures until the inputs, the overflow tier or the scale change.
  const Layers key{in, overflowTier(v), scale, dpr, box.size()};
  if (!(key == _key)) {
    _key = key;
    // Dots with the same inputs look the same: a group list's rows and a screen opened again share
    // their pictures.
    const QString shared = sharedKey(key);
    if (!QPixmapCache::find(shared + QLatin1Char('u'), &_under)) {
      _under = layer(key, [&](QPainter& lp) { paintUnder(lp, dotFrame(in, v)); });
      QPixmapCache::insert(shared + QLatin1Char('u'), _under);
    }
    if (!QPixmapCache::find(shared + QLatin1Char('o'), &_over)) {
      _over = layer(key, [&](QPainter& lp) { paintOver(lp, in); });
      QPixmapCache::insert(shared + QLatin1Char('o'), _over);
    }
  }
  p.drawPixmap(box.topLeft(), _under);
  if (const auto arc = dotFrame(in, v).arc) {
    const QTransform before = p.transform();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(QRectF(box).center());
    p.scale(scale, scale);
    QPen pen(QColor::fromRgba(arc->color), dotStrokeWidth(in.size));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = arc->radius;
    p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 90 * 16, -int(std::lround(arc->sweepDegrees * 16)));
    p.setTransform(before);
  }
  p.drawPixmap(box.topLeft(), _over);
}

// Everything the two layers are drawn from, and the theme in force.
QString DotPainter::sharedKey(const Layers& k) {
  const DotInputs& in = k.in;
  QString key = QStringLiteral("pm.dot.%1.%2.%3.%4.%5.%6.%7.%8.%9")
                    .arg(in.progress, 0, 'g', 17)
                    .arg(in.color)
                    .arg(in.streak)
                    .arg(in.size, 0, 'g', 17)
                    .arg(int(in.icon.font))
                    .arg(uint(in.icon.codePoint))
                    .arg(int(in.tracked))
                    .arg(int(in.limit))
                    .arg(in.category ? int(*in.category) : -1);
  if (in.level) {
    key += QStringLiteral(".L%1.%2.%3.%4.%5")
               .arg(in.level->level)
               .arg(in.level->xp)
               .arg(int(in.level->tier))
               .arg(in.level->xpIntoLevel)
               .arg(in.level->xpForLevel);
  }
  key += QStringLiteral(".%1.%2.%3.%4x%5.%6")
             .arg(k.tier)
             .arg(k.scale, 0, 'g', 17)
             .arg(k.dpr, 0, 'g', 17)
             .arg(k.size.width())
             .arg(k.size.height())
             .arg(int(themeColors().brightness));
  return key;
}

// A transparent picture of the box, painted centred and scaled like the dot.
template <typename Paint>
QPixmap DotPainter::layer(const Layers& k, Paint paint) {
  QPixmap pixmap(k.size * k.dpr);
  pixmap.setDevicePixelRatio(k.dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(QRectF(QPointF(0, 0), QSizeF(k.size)).center());
  p.scale(k.scale, k.scale);
  paint(p);
  return pixmap;
}

void DotPainter::paintUnder(QPainter& p, const DotFrame& frame) {
  if (!frame.ornaments.isEmpty())
    p.fillPath(frame.ornaments, withOpacity(frame.ornamentColor, frame.ornamentOpacity));
  auto ring = [&](const DotFrame::Ring& r) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(r.color, r.opacity), frame.stroke));
    p.drawEllipse(QPointF(0, 0), r.radius, r.radius);
  };
  if (frame.outline) ring(*frame.outline);
  if (frame.disc) {
    QLinearGradient shade(0, -frame.disc->radius, 0, frame.disc->radius);
    shade.setColorAt(0, QColor::fromRgba(frame.disc->top));
    shade.setColorAt(1, QColor::fromRgba(frame.disc->bottom));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QPointF(0, 0), frame.disc->radius, frame.disc->radius);
  }
  if (frame.track) ring(*frame.track);
}

void DotPainter::paintOver(QPainter& p, const DotInputs& in) {
  const double iconSize = dotIconSize(in);
  const DotTint tint = dotIconTint(in);
  IconRef::of(dotCenterIcon(in))
      .paint(p, QRectF(-iconSize / 2, -iconSize / 2, iconSize, iconSize),
             withOpacity(tint.color, tint.opacity));
  if (const auto flame = flameRect(in)) {
    const double side = dotBoxSide(in);
    IconRef{IconRef::Font::material, kFlameGlyph}.paint(p, flame->translated(-side / 2, -side / 2),
                                                        QColor::fromRgba(flameColor(in.streak)));
  }
}

// Paints the dot centred in its own square.
class ProgressDot::Canvas : public QWidget {
 public:
  explicit Canvas(ProgressDot* dot) : QWidget(dot), _dot(dot) {
    setObjectName(QStringLiteral("progressDotCanvas"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    _painter.paint(p, rect(), _dot->_options, _dot->_animated, _dot->_scale, devicePixelRatioF());
  }

 private:
  ProgressDot* _dot;
  DotPainter _painter;
};

ProgressDot::ProgressDot(Options options, QWidget* parent)
    : QWidget(parent),
      _options(std::move(options)),
      _animation(new QVariantAnimation(this)),
      _canvas(new Canvas(this)) {
  setObjectName(QStringLiteral("ProgressDot"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_canvas, 0, Qt::AlignCenter);
  _canvas->installEventFilter(this);
  _animation->setDuration(kDotAnimationMs);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _animated = value.toDouble();
    _canvas->update();
  });
  _animation->setStartValue(0.0);
  _animation->setEndValue(dotProgress(_options.progress));
  _animation->start();
  resize();
  rebuildBubble();
}

void ProgressDot::setOptions(Options options) {
  if (options == _options) return;
  const bool grow = dotProgress(options.progress) != dotProgress(_options.progress);
  _options = std::move(options);
  if (grow) {
    _animation->stop();
    _animation->setStartValue(0.0);
    _animation->setEndValue(dotProgress(_options.progress));
    _animated = 0;
    _animation->start();
  }
  resize();
  rebuildBubble();
  _canvas->update();
}

void ProgressDot::finishAnimation() {
  _animation->stop();
  _animated = dotProgress(_options.progress);
  _canvas->update();
}

void ProgressDot::setPaintScale(double scale, double room) {
  _scale = scale;
  if (room != _room) {
    _room = room;
    resize();
  }
  _canvas->update();
}

void ProgressDot::resize() {
  const int side = int(std::ceil(dotBoxSide(_options) * _room));
  _canvas->setFixedSize(side, side);
  updateGeometry();
}

QWidget* dotBubbleContent(const DotInputs& in) {
  const std::optional<DotBubble> b = dotBubble(in);
  if (!b) return nullptr;
  InfoBubbleContent::Options o;
  o.color = QColor::fromRgba(b->color);
  o.icon = IconRef::of(b->icon);
  o.title = b->title;
  o.detail = b->detail;
  o.percent = b->percent;
  o.vertical = b->vertical;
  return new InfoBubbleContent(o);
}

void ProgressDot::rebuildBubble() {
  const std::optional<DotBubble> bubble = dotBubble(_options);
  if (!bubble) {
    if (_overlay) {
      layout()->removeWidget(_overlay);
      _canvas->setParent(this);
      layout()->addWidget(_canvas);
      layout()->setAlignment(_canvas, Qt::AlignCenter);
      _canvas->show();
      delete _overlay.data();
    }
    return;
  }
  InfoOverlay::Options overlayOptions;
  overlayOptions.enabled = bubble->enabled;
  overlayOptions.tapToToggle = false;
  if (_overlay) {
    _overlay->setOptions(overlayOptions);
    return;
  }
  layout()->removeWidget(_canvas);
  QPointer<ProgressDot> self = this;
  _overlay = new InfoOverlay(
      _canvas,
      [self]() -> QWidget* {
        if (!self) return nullptr;
        return dotBubbleContent(self->_options);
      },
      overlayOptions, this);
  _overlay->setObjectName(QStringLiteral("progressDotOverlay"));
  layout()->addWidget(_overlay);
  layout()->setAlignment(_overlay, Qt::AlignCenter);
}

bool ProgressDot::eventFilter(QObject* watched, QEvent* event) {
  // A right-click stands for the long press, which shows the bubble until the next press elsewhere.
  if (watched == _canvas && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && _overlay &&
      _overlay->options().enabled) {
    _overlay->showBubble(true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- CategoryDot ----

DotInputs CategoryDot::inputsFor(const CategoryProgress& progress) {
  DotInputs in;
  in.progress = progress.tracked ? progress.progress : 0.0;
  in.color = TrackingCategoryX::color(progress.category);
  in.streak = progress.streak;
  in.size = 30;
  in.icon = TrackingCategoryX::icon(progress.category);
  in.tracked = progress.tracked;
  in.limit = TrackingCategoryX::isLimit(progress.category);
  in.level = progress.level;
  in.category = progress.category;
  in.title = TrackingCategoryX::label(progress.category);
  if (!progress.label.isEmpty()) in.subtitle = progress.label;
  return in;
}

CategoryDot::CategoryDot(const CategoryProgress& progress, std::function<void()> onTap, bool selected,
                         QWidget* parent)
    : QWidget(parent),
      _dot(new ProgressDot(inputsFor(progress), this)),
      _onTap(std::move(onTap)),
      _selected(selected),
      _scaleAnimation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("CategoryDot"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_dot, 0, Qt::AlignCenter);
  _scaleAnimation->setDuration(kScaleMs);
  _scaleAnimation->setEasingCurve(QEasingCurve::OutBack);
  connect(_scaleAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { _dot->setPaintScale(value.toDouble(), kSelectedScale); });
  _dot->setPaintScale(selected ? kSelectedScale : 1.0, kSelectedScale);
}

void CategoryDot::setProgress(const CategoryProgress& progress) { _dot->setOptions(inputsFor(progress)); }

void CategoryDot::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  setProperty("selected", selected);
  _scaleAnimation->stop();
  _scaleAnimation->setStartValue(_dot->paintScale());
  _scaleAnimation->setEndValue(selected ? kSelectedScale : 1.0);
  _scaleAnimation->start();
}

void CategoryDot::finishAnimation() {
  _scaleAnimation->stop();
  _dot->setPaintScale(_selected ? kSelectedScale : 1.0, kSelectedScale);
  _dot->finishAnimation();
}

void CategoryDot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressedAtMs = appClock().nowMs();
  event->accept();
}

void CategoryDot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _pressedAtMs < 0) return QWidget::mouseReleaseEvent(event);
  const qint64 held = appClock().nowMs() - _pressedAtMs;
  _pressedAtMs = -1;
  // A hold on a dot with a bubble is the bubble's long press, not a tap.
  const bool longPress =
      _dot->overlay() && _dot->overlay()->options().enabled && held >= InfoOverlay::kLongPressMs;
  if (!longPress && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

}  // namespace pm
