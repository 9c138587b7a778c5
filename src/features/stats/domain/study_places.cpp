#include "features/stats/domain/study_places.h"

#include <QHash>

#include <algorithm>

namespace pm {

QList<StudyPlaceSum> studyPlaceSums(const std::vector<Session>& sessions, const PlaceLookup& place) {
  QHash<QString, double> byId;
  QStringList order;
  for (const Session& s : sessions) {
    if (s.category == QLatin1String("sport") || !s.hasCoords()) continue;
    auto it = byId.find(s.locationId);
    if (it == byId.end()) {
      order << s.locationId;
      it = byId.insert(s.locationId, 0);
    }
    *it += double(s.durationSeconds);
  }
  QList<StudyPlaceSum> out;
  for (const QString& id : order) {
    if (id.isEmpty()) {
      out << StudyPlaceSum{QStringLiteral("Unnamed spot"), byId.value(id)};
      continue;
    }
    const std::optional<SavedLocation> saved = place ? place(id) : std::nullopt;
    if (!saved) out << StudyPlaceSum{QStringLiteral("Unknown place"), byId.value(id)};
    else if (saved->showInStats) out << StudyPlaceSum{saved->name, byId.value(id)};
  }
  std::stable_sort(out.begin(), out.end(), [](const StudyPlaceSum& a, const StudyPlaceSum& b) { return a.seconds > b.seconds; });
  return out;
}

double barFill(double value, double largest, double minimum) {
  if (!(largest >= minimum) || !(largest > 0)) return 0;
  return std::clamp(value / largest, 0.0, 1.0);
}

}  // namespace pm
