#pragma once

#include "core/constants/colors.h"
#include "core/domain/tracking_category.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace pm {

// One span on the day or week timeline.
struct TimelineEntry {
  TrackingCategory category = TrackingCategory::study;
  QDateTime start;
  QDateTime end;
  std::optional<QString> label;      // topic, sport type, ...
  bool planned = false;              // study plan or scheduled sleep rather than recorded
  std::optional<QString> sessionId;  // the Session shown, for editing; none for sleep, planned and exams
  bool isAuto = false;               // recorded automatically (soft study, "auto..." sleep sources)
  bool isExam = false;
  std::optional<Argb> colorOverride;  // replaces the category colour when set

  // The override when set, else the category colour.
  Argb color() const;
  std::chrono::milliseconds duration() const;

  bool operator==(const TimelineEntry&) const = default;
};

}  // namespace pm
