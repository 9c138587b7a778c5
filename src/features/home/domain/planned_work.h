#pragma once

#include "core/constants/colors.h"

#include <QDateTime>
#include <QString>

namespace pm {

// The next planned study block or exam of today, as the study panel's pill shows it.
struct PlannedWork {
  QString label;
  Argb color = 0;
  QDateTime start;
  QDateTime end;

  bool operator==(const PlannedWork&) const = default;
};

}  // namespace pm
