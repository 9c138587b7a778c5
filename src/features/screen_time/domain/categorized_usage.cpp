#include "features/screen_time/domain/categorized_usage.h"

namespace pm {

QString usageGranularityName(UsageGranularity granularity) {
  switch (granularity) {
    case UsageGranularity::hour: return QStringLiteral("hour");
    case UsageGranularity::day: return QStringLiteral("day");
    case UsageGranularity::week: return QStringLiteral("week");
  }
  return QStringLiteral("day");
}

QDebug operator<<(QDebug d, const UsageView& view) {
  QDebugStateSaver saver(d);
  d.nospace().noquote() << "UsageView(UsageGranularity." << usageGranularityName(view.granularity) << ", "
                        << (view.anchor ? view.anchor->toString(Qt::ISODate) : QStringLiteral("null")) << ")";
  return d;
}

QString catKey(const std::optional<QString>& categoryId) {
  return QStringLiteral("cat:") + (categoryId ? *categoryId : QStringLiteral("__uncat__"));
}

QString subKey(const QString& subcategoryId) { return QStringLiteral("sub:") + subcategoryId; }

double countedSecondsFor(const CategorizedUsage& usage, const QSet<QString>& keys) {
  const std::optional<QString> id =
      usage.category ? std::optional<QString>(usage.category->id) : std::nullopt;
  if (keys.contains(catKey(id))) return usage.seconds;
  double sum = 0;
  for (const SubcategorizedUsage& sub : usage.subs)
    if (sub.subcategory && keys.contains(subKey(sub.subcategory->id))) sum += sub.seconds;
  return sum;
}

}  // namespace pm
