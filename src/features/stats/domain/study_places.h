#pragma once

#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace pm {

// Study time by place: sessions that are not sport and have coordinates, summed by place id. An empty
// id is "Unnamed spot", a stored place lends its name unless it is kept out of the statistics, an id
// that names no stored place is "Unknown place". Most seconds first.
struct StudyPlaceSum {
  QString name;
  double seconds = 0;
  bool operator==(const StudyPlaceSum&) const = default;
};
using PlaceLookup = std::function<std::optional<SavedLocation>(const QString& id)>;
QList<StudyPlaceSum> studyPlaceSums(const std::vector<Session>& sessions, const PlaceLookup& place);

// A bar's fill against the largest: empty when the largest is under `minimum`.
double barFill(double value, double largest, double minimum);

}  // namespace pm
