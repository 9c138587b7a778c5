#include "features/home/presentation/little_dots_row.h"

#include "core/constants/route_paths.h"
#include "core/domain/tracking_category.h"
#include "core/router/app_router.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace pm {

namespace {

// A round dot in the category's colour; full while highlighted, faded otherwise. The progress ring
// comes with the category progress.
class CategoryDot : public QWidget {
 public:
  CategoryDot(double size, QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setFixedSize(qRound(size), qRound(size));
    setCursor(Qt::PointingHandCursor);
  }
  void setHighlighted(bool on) {
    if (_highlighted == on) return;
    _highlighted = on;
    setProperty("highlighted", on);
    update();
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    if (!_highlighted) fill.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.drawEllipse(box);
    if (_highlighted) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(_color, 2));
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }

 private:
  QColor _color;
  bool _highlighted = false;
};

QString categoryRoute(TrackingCategory category) {
  switch (category) {
    case TrackingCategory::study:
      return route_paths::study;
    case TrackingCategory::screenTime:
      return route_paths::screenTime;
    case TrackingCategory::sleep:
      return route_paths::sleep;
    case TrackingCategory::sport:
      return route_paths::sport;
  }
  return route_paths::home;
}

}  // namespace

const std::vector<LittleDotsRow::Dot>& LittleDotsRow::dots() {
  static const std::vector<Dot> list = [] {
    std::vector<Dot> out;
    for (TrackingCategory category : allTrackingCategories)
      out.push_back({categoryRoute(category), TrackingCategoryX::label(category), TrackingCategoryX::color(category)});
    return out;
  }();
  return list;
}

LittleDotsRow::LittleDotsRow(AppRouter& router, double dotSize, Qt::Orientation axis, QWidget* firstItem,
                             bool showLabels, QWidget* parent)
    : QWidget(parent), _router(&router) {
  setObjectName(QStringLiteral("LittleDotsRow"));
  const bool vertical = axis == Qt::Vertical;
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(vertical ? 20 : 0);
  auto add = [&](QWidget* item) {
    if (!vertical) layout->addStretch(1);
    layout->addWidget(item, 0, Qt::AlignCenter);
  };
  if (firstItem) {
    firstItem->setParent(this);
    add(firstItem);
  }
  for (const Dot& dot : dots()) {
    QWidget* item = nullptr;
    auto* circle = new CategoryDot(dotSize, QColor::fromRgba(dot.color), nullptr);
    circle->setObjectName(QStringLiteral("dot:") + dot.route);
    circle->setToolTip(dot.label);
    const QString route = dot.route;
    QPointer<AppRouter> target = _router;
    circle->onTap = [target, route] {
      if (target) target->push(route);
    };
    if (vertical && showLabels) {
      item = new QWidget(this);
      auto* column = new QVBoxLayout(item);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(4);
      circle->setParent(item);
      column->addWidget(circle, 0, Qt::AlignHCenter);
      auto* label = new QLabel(dot.label, item);
      label->setObjectName(QStringLiteral("dotLabel"));
      label->setTextFormat(Qt::PlainText);
      QFont small = label->font();
      small.setPixelSize(11);
      label->setFont(small);
      column->addWidget(label, 0, Qt::AlignHCenter);
    } else {
      circle->setParent(this);
      item = circle;
    }
    _dotWidgets.push_back(circle);
    add(item);
  }
  if (!vertical) layout->addStretch(1);
  connect(&router, &AppRouter::locationChanged, this, &LittleDotsRow::updateHighlight);
  updateHighlight();
}

void LittleDotsRow::updateHighlight() {
  if (!_router) return;
  const QString path = _router->state().path;
  for (std::size_t i = 0; i < _dotWidgets.size(); ++i)
    static_cast<CategoryDot*>(_dotWidgets[i])->setHighlighted(path.startsWith(dots()[i].route));
}

}  // namespace pm
