#include "features/home/presentation/little_dots_row.h"

#include "core/constants/route_paths.h"
#include "core/router/app_router.h"
#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace pm {

namespace {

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

// Loading and failed both show the loading dot; a reload keeps the dot it had.
template <typename T>
std::optional<T> shownValue(const AsyncValue<T>& value) {
  if (value.hasError()) return std::nullopt;
  return value.value();
}

}  // namespace

LoadingDot::LoadingDot(QColor color, double size, QWidget* parent)
    : QWidget(parent), _color(color), _spin(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("LoadingDot"));
  setFixedSize(qRound(size), qRound(size));
  _spin->setStartValue(0.0);
  _spin->setEndValue(360.0);
  _spin->setDuration(1400);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
  _spin->start();
}

void LoadingDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = _color;
  c.setAlphaF(0.3f);
  QPen pen(c, 2);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double turn = _spin->currentValue().toDouble();
  p.drawArc(ring, int((90 - turn) * 16), -100 * 16);
}

const std::vector<LittleDotsRow::Dot>& LittleDotsRow::dots() {
  static const std::vector<Dot> list = [] {
    std::vector<Dot> out;
    for (TrackingCategory category : allTrackingCategories)
      out.push_back({category, categoryRoute(category), TrackingCategoryX::label(category),
                     TrackingCategoryX::color(category)});
    return out;
  }();
  return list;
}

LittleDotsRow::LittleDotsRow(AppRouter& router, double dotSize, Qt::Orientation axis, QWidget* firstItem,
                             bool showLabels, QWidget* parent, ProviderContainer* container)
    : QWidget(parent), _router(&router), _dotSize(dotSize) {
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
  for (std::size_t i = 0; i < dots().size(); ++i) {
    Slot& slot = _slots[i];
    slot.holder = new QWidget(this);
    slot.holder->setObjectName(QStringLiteral("dot:") + dots()[i].route);
    slot.holder->setToolTip(vertical && showLabels ? QString() : dots()[i].label);
    slot.layout = new QVBoxLayout(slot.holder);
    slot.layout->setContentsMargins(0, 0, 0, 0);
    slot.layout->setSpacing(2);
    if (vertical && showLabels) {
      slot.label = new QLabel(dots()[i].label, slot.holder);
      slot.label->setObjectName(QStringLiteral("dotLabel"));
      slot.label->setTextFormat(Qt::PlainText);
      slot.layout->addWidget(slot.label, 0, Qt::AlignHCenter);
    }
    add(slot.holder);
  }
  if (!vertical) layout->addStretch(1);
  connect(&router, &AppRouter::locationChanged, this, &LittleDotsRow::updateSelection);
  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, container);
  _watcher->rebuildNow();
}

void LittleDotsRow::build(WidgetRef& ref) {
  showSlot(0, shownValue(ref.watch(studyProgressProvider)));
  showSlot(1, shownValue(ref.watch(screenTimeProgressProvider)));
  showSlot(2, shownValue(ref.watch(sleepProgressProvider)));
  showSlot(3, shownValue(ref.watch(sportProgressProvider)));
  updateSelection();
}

void LittleDotsRow::showSlot(std::size_t index, const std::optional<CategoryProgress>& progress) {
  Slot& slot = _slots[index];
  const Dot& dot = dots()[index];
  if (progress) {
    if (slot.dot) {
      slot.dot->setProgress(*progress);
      return;
    }
    delete slot.loading;
    slot.loading = nullptr;
    QPointer<AppRouter> router = _router;
    const QString route = dot.route;
    const bool selected = _router && _router->state().path.startsWith(route);
    slot.dot = new CategoryDot(
        *progress,
        [router, route] {
          if (router) router->push(route);
        },
        selected, slot.holder);
    slot.layout->insertWidget(0, slot.dot, 0, Qt::AlignHCenter);
    return;
  }
  if (slot.loading) return;
  delete slot.dot;
  slot.dot = nullptr;
  slot.loading = new LoadingDot(QColor::fromRgba(dot.color), _dotSize, slot.holder);
  slot.layout->insertWidget(0, slot.loading, 0, Qt::AlignHCenter);
}

void LittleDotsRow::updateSelection() {
  if (!_router) return;
  const QString path = _router->state().path;
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    const bool selected = path.startsWith(dots()[i].route);
    Slot& slot = _slots[i];
    if (slot.dot) slot.dot->setSelected(selected);
    if (slot.label) {
      QFont f = slot.label->font();
      f.setPixelSize(10);
      f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
      slot.label->setFont(f);
      slot.label->setProperty("selected", selected);
    }
  }
}

CategoryDot* LittleDotsRow::categoryDot(TrackingCategory category) const {
  return _slots[std::size_t(TrackingCategoryX::index(category))].dot;
}

LoadingDot* LittleDotsRow::loadingDot(TrackingCategory category) const {
  return _slots[std::size_t(TrackingCategoryX::index(category))].loading;
}

}  // namespace pm
