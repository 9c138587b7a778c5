#include "core/widgets/elided_label.h"

#include <QFontMetrics>

#include <algorithm>

namespace pm {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), _full(text) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  elide();
}

ElidedLabel::ElidedLabel(TextStyle style, int weight, QWidget* parent) : ElidedLabel(QString(), parent) {
  setFont(AppTheme::current().font(style, weight));
}

void ElidedLabel::setFullText(const QString& text) {
  _full = text;
  elide();
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 3, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(_full.section(QLatin1Char('\n'), 0, 0)) + 2,
          QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const QString line = _full.section(QLatin1Char('\n'), 0, 0);
  const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, width()));
  if (shown != text()) QLabel::setText(shown);
  setToolTip(shown == _full ? QString() : _full);
}

}  // namespace pm
