#include "core/widgets/overflow_progress_bar.h"

#include "core/widgets/chart_geometry.h"
#include "core/widgets/ui_helpers.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <numbers>

namespace pm {
namespace {

// A circle blurred with a Gaussian of `sigma`, approximated by a radial gradient.
void softCircle(QPainter& p, QPointF c, double r, double sigma, const QColor& color) {
  const double outer = r + 2.0 * sigma;
  if (!(outer > 0)) return;
  QRadialGradient g(c, outer);
  const double core = std::max(0.0, r - sigma) / outer;
  g.setColorAt(0, color);
  g.setColorAt(core, color);
  g.setColorAt(std::min(0.999, r / outer), withAlpha(color, 0.5));
  g.setColorAt(std::min(1.0, (r + sigma) / outer), withAlpha(color, 0.16));
  g.setColorAt(1, withAlpha(color, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, outer, outer);
}

// A rounded rectangle blurred with `sigma`: stacked rectangles whose opacities sum to the colour's at the core.
void softRoundedRect(QPainter& p, const QRectF& r, double radius, double sigma, const QColor& color) {
  constexpr int kSteps = 10;
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(color, 1.0 / kSteps));
  for (int i = 0; i < kSteps; ++i) {
    const double grow = sigma * (2.0 * i / (kSteps - 1) - 1.0);
    const double rad = std::max(0.0, radius + grow);
    p.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), rad, rad);
  }
}

// The effects sibling: paints the halo and sparks around the bar.
class OverflowEffectsLayer : public QWidget {
 public:
  OverflowEffectsLayer(OverflowProgressBar* bar, QWidget* parent) : QWidget(parent), _bar(bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("pmOverflowEffects"));
  }
  int margin = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_bar) return;
    const OverflowPaintInputs in = _bar->paintInputs();
    if (!(in.value > 1)) return;
    // The halo's ten wide soft rectangles and the sparks' gradients cost more than the rest of a
    // screen: a repaint with the same inputs draws the two pictures kept from the last one.
    const Key key{in.value, in.color.rgba(), in.phase, in.entry,           in.animate,
                  in.seed,  _bar->size(),    margin,   devicePixelRatioF()};
    if (!(key == _key)) {
      _key = key;
      const QPointF origin(margin, margin);
      const QSizeF barSize(_bar->size());
      _halo = picture([&](QPainter& p) { paintOverflowHalo(p, origin, barSize, in); });
      _sparks = picture([&](QPainter& p) { paintOverflowSparks(p, origin, barSize, in); });
    }
    QPainter p(this);
    // The halo adds light to what lies beneath, as it does when drawn directly.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawPixmap(0, 0, _halo);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawPixmap(0, 0, _sparks);
  }

 private:
  struct Key {
    double value = 0;
    QRgb color = 0;
    double phase = 0;
    double entry = 0;
    bool animate = false;
    double seed = 0;
    QSize bar;
    int margin = -1;
    qreal dpr = 0;
    bool operator==(const Key&) const = default;
  };

  template <typename Paint>
  QPixmap picture(Paint paint) const {
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap(size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(p);
    return pixmap;
  }

  QPointer<OverflowProgressBar> _bar;
  Key _key;
  QPixmap _halo;
  QPixmap _sparks;
};

}  // namespace

void paintOverflowBar(QPainter& p, QSizeF size, const OverflowPaintInputs& in) {
  const double W = size.width(), H = size.height();
  const OverflowLayout l = overflowLayout(in.value, W, in.entry);
  const QColor V = vividColor(in.color);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, W, H), 4, 4);
  p.setClipPath(clip);
  p.fillRect(QRectF(0, 0, l.x1, H), in.color);
  if (!l.drawsOverflow) {
    p.restore();
    return;
  }
  const QRectF q(l.x1, 0, l.overflow, H);
  QLinearGradient fill(q.topLeft(), q.topRight());
  fill.setColorAt(0, lerpColor(V, Qt::white, 0.35));
  fill.setColorAt(0.22, V);
  fill.setColorAt(1, lerpColor(V, vividColor(V), l.k));
  p.fillRect(q, fill);

  const double s = std::max(0.12 * H, 1.0);
  p.fillRect(QRectF(l.x1 - s / 2, 0, s, H), withAlpha(lerpColor(in.color, Qt::black, 0.35), 0.6));
  p.fillRect(QRectF(l.x1, 0, 0.8 * s, H), withAlpha(lerpColor(V, Qt::white, 0.4), 0.7));

  QLinearGradient gloss(q.topLeft(), q.bottomLeft());
  gloss.setColorAt(0, withAlpha(Qt::white, 0.16));
  gloss.setColorAt(0.6, withAlpha(Qt::white, 0));
  gloss.setColorAt(1, withAlpha(Qt::white, 0));
  p.fillRect(q, gloss);

  const QColor G = lerpColor(V, Qt::white, 0.5);
  if (in.animate) {
    p.save();
    p.setClipRect(q, Qt::IntersectClip);
    const double u = 0.5 * l.overflow;
    const double left = shimmerLeft(l.x1, l.overflow, in.phase, l.k);
    QLinearGradient band(QPointF(left, 0), QPointF(left + u, 0));
    band.setColorAt(0, withAlpha(G, 0));
    band.setColorAt(0.5, withAlpha(G, 0.28 + 0.22 * l.k));
    band.setColorAt(1, withAlpha(G, 0));
    p.fillRect(QRectF(left, 0, u, H), band);
    p.restore();
  }

  const double strength = overflowGlowStrength(in.phase, in.animate, l.k);
  const QPointF tip(l.x1 + l.overflow, H / 2);
  softCircle(p, tip, (0.8 * l.k + 1.4) * H, (0.9 + 0.6 * l.k) * H, withAlpha(G, 0.45 * strength));
  softCircle(p, tip, 0.7 * H, 0.4 * H, withAlpha(lerpColor(G, Qt::white, 0.6), 0.6 * strength));
  p.restore();
}

void paintOverflowEffects(QPainter& p, QPointF origin, QSizeF size, const OverflowPaintInputs& in) {
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  paintOverflowHalo(p, origin, size, in);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  paintOverflowSparks(p, origin, size, in);
  p.restore();
}

void paintOverflowHalo(QPainter& p, QPointF origin, QSizeF size, const OverflowPaintInputs& in) {
  const double W = size.width(), H = size.height();
  const OverflowLayout l = overflowLayout(in.value, W, in.entry);
  if (!l.drawsOverflow) return;
  const QColor V = vividColor(in.color);
  const double strength = overflowGlowStrength(in.phase, in.animate, l.k);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(origin);
  const double grow = (0.7 * l.k + 0.5) * H;
  const QRectF q(l.x1, 0, l.overflow, H);
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  softRoundedRect(p, q.adjusted(-grow, -grow, grow, grow), 8, (0.6 * l.k + 0.7) * H, withAlpha(V, 0.3 * strength));
  p.restore();
}

void paintOverflowSparks(QPainter& p, QPointF origin, QSizeF size, const OverflowPaintInputs& in) {
  const double W = size.width(), H = size.height();
  const OverflowLayout l = overflowLayout(in.value, W, in.entry);
  if (!l.drawsOverflow) return;
  const QColor V = vividColor(in.color);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(origin);
  if (in.animate) {
    const QColor hue = QColor::fromHslF(std::max(0.0f, V.toHsl().hslHueF()), V.toHsl().hslSaturationF(),
                                        V.toHsl().lightnessF());
    for (const Spark& s : overflowSparks(l.x1, l.overflow, H, l.k, in.phase, in.seed)) {
      softCircle(p, s.position, 2.6 * s.size, 1.4 * s.size, withAlpha(hue, s.haloOpacity));
      QPen trail(withAlpha(hue, s.trailOpacity), 0.8 * s.size, Qt::SolidLine, Qt::RoundCap);
      p.setPen(trail);
      p.drawLine(s.tail, s.position);
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(hue, s.coreOpacity));
      p.drawEllipse(s.position, s.size, s.size);
    }
  }
  p.restore();
}

OverflowProgressBar::OverflowProgressBar(double value, QColor color, double height, QWidget* parent)
    : QWidget(parent), _value(value), _color(std::move(color)), _height(height),
      _seed(QRandomGenerator::global()->generateDouble() * 1000.0), _ctrl(new QVariantAnimation(this)),
      _entry(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("pmOverflowProgressBar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(std::ceil(height)));
  _ctrl->setDuration(kLoopMs);
  _ctrl->setStartValue(0.0);
  _ctrl->setEndValue(1.0);
  _ctrl->setLoopCount(-1);
  connect(_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _phase = v.toDouble();
    // With reduced motion the painter ignores the phase, so nothing changes.
    if (!AppTheme::reduceMotion()) {
      update();
      if (_effects) _effects->update();
    }
  });
  _entry->setDuration(kEntryMs);
  _entry->setStartValue(0.0);
  _entry->setEndValue(1.0);
  connect(_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _entryValue = v.toDouble();
    update();
    if (_effects) _effects->update();
  });
  // A bar already past its target does not animate in.
  _entryValue = _value > 1 ? 1.0 : 0.0;
  syncAnim();
}

OverflowProgressBar::~OverflowProgressBar() { delete _effects.data(); }

QSize OverflowProgressBar::sizeHint() const { return {200, int(std::ceil(_height))}; }

void OverflowProgressBar::setValue(double value) {
  const double old = _value;
  _value = value;
  if (!(old > 1) && value > 1) {
    _entry->stop();
    _entryValue = 0;
    _entry->start();
  } else if (!(value > 1)) {
    _entry->stop();
    _entryValue = 0;
  }
  syncAnim();
  placeEffects();
  update();
  if (_effects) _effects->update();
}

void OverflowProgressBar::setColor(const QColor& color) {
  _color = color;
  update();
  if (_effects) _effects->update();
}

double OverflowProgressBar::entryValue() const { return _entryValue; }
bool OverflowProgressBar::loopRunning() const { return _ctrl->state() == QAbstractAnimation::Running; }
double OverflowProgressBar::phase() const { return _phase; }
bool OverflowProgressBar::entryRunning() const { return _entry->state() == QAbstractAnimation::Running; }

void OverflowProgressBar::completeEntry() {
  if (_entry->state() == QAbstractAnimation::Running) {
    _entry->setCurrentTime(_entry->duration());
    _entry->stop();
  }
  if (_value > 1) _entryValue = 1.0;
  update();
}

void OverflowProgressBar::setPhase(double phase) {
  _ctrl->stop();
  _phase = phase;
  update();
  if (_effects) _effects->update();
}

void OverflowProgressBar::syncAnim() {
  if (_value > 1) {
    if (_ctrl->state() != QAbstractAnimation::Running) _ctrl->start();
  } else if (_ctrl->state() == QAbstractAnimation::Running) {
    _ctrl->stop();
  }
}

OverflowPaintInputs OverflowProgressBar::paintInputs() const {
  const bool reduce = AppTheme::reduceMotion();
  return {_value, _color, reduce ? 0.0 : _phase, easeOutCubic(_entryValue), !reduce, _seed};
}

void OverflowProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!(_value > 1)) {
    const double f = std::clamp(_value, 0.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(_color, 0.15));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    if (f > 0) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(rect()), 4, 4);
      p.setClipPath(clip);
      p.fillRect(QRectF(0, 0, width() * f, height()), _color);
    }
    return;
  }
  paintOverflowBar(p, QSizeF(size()), paintInputs());
}

void OverflowProgressBar::placeEffects() {
  QWidget* parent = parentWidget();
  if (!parent || !(_value > 1) || !isVisible()) {
    if (_effects) _effects->hide();
    return;
  }
  if (!_effects || _effects->parentWidget() != parent) {
    delete _effects.data();
    _effects = new OverflowEffectsLayer(this, parent);
  }
  auto* layer = static_cast<OverflowEffectsLayer*>(_effects.data());
  // Room for the widest halo and the farthest spark.
  layer->margin = int(std::ceil(_height * 6));
  layer->setGeometry(geometry().adjusted(-layer->margin, -layer->margin, layer->margin, layer->margin));
  layer->show();
  layer->raise();
}

bool OverflowProgressBar::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
      placeEffects();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

}  // namespace pm
