#include "core/router/navigator.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include <algorithm>

namespace pm {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

void Navigator::setPages(const std::vector<QWidget*>& pages) {
  QWidget* previousTop = top();
  for (const auto& old : _pages) {
    if (old && std::find(pages.begin(), pages.end(), old.data()) == pages.end()) {
      removeWidget(old);
      old->deleteLater();
    }
  }
  _pages.clear();
  for (QWidget* page : pages) {
    if (indexOf(page) < 0) addWidget(page);
    _pages.emplace_back(page);
  }
  QWidget* newTop = top();
  if (!newTop || newTop == currentWidget()) return;
  QPixmap leaving;
  if (isVisible() && previousTop && indexOf(previousTop) >= 0) leaving = previousTop->grab();
  setCurrentWidget(newTop);
  if (isVisible()) crossFade(leaving, newTop);
}

void Navigator::crossFade(const QPixmap& from, QWidget* to) {
  // The old page leaves as a picture fading out above the new page fading in.
  if (!from.isNull()) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("leavingPage"));
    picture->setPixmap(from);
    picture->setGeometry(rect());
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fadeOut = new QGraphicsOpacityEffect(picture);
    picture->setGraphicsEffect(fadeOut);
    picture->show();
    picture->raise();
    auto* out = new QPropertyAnimation(fadeOut, "opacity", picture);
    out->setDuration(kTransitionMs);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::InOutCubic);
    connect(out, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
    out->start();
  }
  auto* fadeIn = new QGraphicsOpacityEffect(to);
  fadeIn->setOpacity(0.0);
  to->setGraphicsEffect(fadeIn);
  auto* in = new QPropertyAnimation(fadeIn, "opacity", to);
  in->setDuration(kTransitionMs);
  in->setStartValue(0.0);
  in->setEndValue(1.0);
  in->setEasingCurve(QEasingCurve::InOutCubic);
  QPointer<QWidget> target = to;
  connect(in, &QPropertyAnimation::finished, to, [target] {
    if (target) target->setGraphicsEffect(nullptr);  // painting without the effect is cheaper
  });
  in->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace pm

namespace pm {

void Navigator::resizeEvent(QResizeEvent* event) {
  QStackedWidget::resizeEvent(event);
  // A picture of the leaving page no longer fits: drop it.
  for (QLabel* picture : findChildren<QLabel*>(QStringLiteral("leavingPage"), Qt::FindDirectChildrenOnly))
    picture->deleteLater();
}

}  // namespace pm
