#include "core/widgets/grow_in.h"

#include "core/widgets/chart_geometry.h"

#include <QVariantAnimation>

namespace pm {

GrowIn::GrowIn(QObject* parent, std::function<void()> onTick)
    : QObject(parent), _anim(new QVariantAnimation(this)), _onTick(std::move(onTick)) {
  _anim->setDuration(kGrowInMs);
  _anim->setStartValue(0.0);
  _anim->setEndValue(1.0);
  _anim->setEasingCurve(QEasingCurve::OutCubic);
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    if (_onTick) _onTick();
  });
}

void GrowIn::start() {
  if (_started) return;
  _started = true;
  _anim->start();
}

void GrowIn::complete() {
  _started = true;
  if (_anim->state() == QAbstractAnimation::Running) {
    _anim->setCurrentTime(_anim->duration());
    _anim->stop();
  }
  _t = 1.0;
  if (_onTick) _onTick();
}

}  // namespace pm
