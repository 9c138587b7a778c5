#pragma once

#include "core/domain/focus_mode.h"
#include "core/domain/tracking_category.h"

#include <QString>

#include <optional>

namespace pm {

// A membership as shown in a group (the fields the study views read).
struct GroupMember {
  QString userId;
  QString avatarUrl;  // empty when the user has no avatar
  QString initial;    // upper-cased first character of the username, "?" when empty
  std::optional<QString> mood;
  std::optional<int> sessionElapsedSec;
  std::optional<TrackingCategory> activeStatus;
  std::optional<FocusMode> focusMode;
  bool operator==(const GroupMember&) const = default;
};

}  // namespace pm
