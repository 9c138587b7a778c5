#include "core/domain/category_progress.h"

namespace pm {

CategoryProgress CategoryProgress::untracked(TrackingCategory category) {
  CategoryProgress p;
  p.category = category;
  p.progress = 0.0;
  p.streak = 0;
  p.history = QList<double>(7, 0.0);
  p.tracked = false;
  p.level = std::nullopt;
  p.historyLabels = {QStringLiteral("6d ago"), QStringLiteral("5d ago"), QStringLiteral("4d ago"),
                     QStringLiteral("3d ago"), QStringLiteral("2d ago"), QStringLiteral("Yesterday"),
                     QStringLiteral("Today")};
  return p;
}

}  // namespace pm
