#pragma once

#include "core/domain/category_progress.h"
#include "core/domain/tracking_category.h"
#include "core/widgets/provider_watcher.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

class QBoxLayout;
class QLabel;
class QVariantAnimation;

namespace pm {

class AppRouter;
class CategoryDot;

// The stand-in for a dot whose progress is loading or failed: a ring turning in the category colour.
class LoadingDot : public QWidget {
  Q_OBJECT
 public:
  LoadingDot(QColor color, double size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  QVariantAnimation* _spin;
};

// The first item followed by one dot per tracking category (study, screen time, sleep, sport), each
// from its progress provider (a loading dot while loading or failed); a dot is selected while the
// current path starts with its category's route, and a tap pushes that route. Vertically the items
// are 20 apart and, with labels, each dot has its category's label beneath it; horizontally they are
// spread evenly.
class LittleDotsRow : public QWidget {
  Q_OBJECT

 public:
  LittleDotsRow(AppRouter& router, double dotSize, Qt::Orientation axis, QWidget* firstItem, bool showLabels,
                QWidget* parent = nullptr, ProviderContainer* container = nullptr);

  struct Dot {
    TrackingCategory category;
    QString route;
    QString label;
    QRgb color;
  };
  static const std::vector<Dot>& dots();

  // The category's dot, or none while its progress loads or failed.
  CategoryDot* categoryDot(TrackingCategory category) const;
  LoadingDot* loadingDot(TrackingCategory category) const;

 private:
  struct Slot {
    QWidget* holder = nullptr;
    QBoxLayout* layout = nullptr;
    CategoryDot* dot = nullptr;
    LoadingDot* loading = nullptr;
    QLabel* label = nullptr;
  };
  void build(WidgetRef& ref);
  void showSlot(std::size_t index, const std::optional<CategoryProgress>& progress);
  void updateSelection();

  QPointer<AppRouter> _router;
  double _dotSize;
  std::array<Slot, 4> _slots;
  ProviderWatcher* _watcher;
};

}  // namespace pm
