#pragma once

#include <QMap>
#include <QString>

#include <array>

namespace pm {

// Study figures from the stored sessions, under logical days.
struct UsageSummary {
  int todaySeconds = 0;
  int totalSeconds = 0;
  std::array<int, 7> last7{};  // index 6 = today
  QMap<QString, int> perDay;   // day key -> seconds
  bool operator==(const UsageSummary&) const = default;
};

}  // namespace pm
