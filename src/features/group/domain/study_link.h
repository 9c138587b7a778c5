#pragma once

#include "core/domain/category_level.h"

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace pm {

// A directed link between two studying users; the server's creation time only orders the list.
struct StudyLink {
  QString id;
  QString fromUser;  // empty when the record has no such text
  QString toUser;

  static StudyLink fromRecord(const nlohmann::json& record, const QString& id);
  bool connects(const QString& a, const QString& b) const {
    return (fromUser == a && toUser == b) || (fromUser == b && toUser == a);
  }
  bool touches(const QString& user) const { return fromUser == user || toUser == user; }
  bool operator==(const StudyLink&) const = default;
};

// The group facts the study-link avatars need, keyed by group id (kept in the groups' order).
struct GroupLevelsInfo {
  std::vector<std::pair<QString, CategoryLevel>> levelByGroup;
  std::map<QString, QSet<QString>> membersByGroup;
  std::map<QString, QSet<QString>> excludedByGroup;

  // The highest level of a group both users belong to (the first of equals); none when they share none.
  std::optional<CategoryLevel> maxCommonLevel(const QString& a, const QString& b) const;
  // True when b is excluded in some group both belong to.
  bool excludedInCommon(const QString& a, const QString& b) const;
  bool operator==(const GroupLevelsInfo&) const = default;
};

// The alphabet of invitation codes: no I, O, 0 or 1.
inline constexpr char kInviteAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kInviteCodeLength = 6;

// Six characters drawn from a secure source.
QString generateInviteCode();
// The code trimmed and upper-cased when it is six characters of the alphabet; none otherwise, so
// nothing else ever reaches a request.
std::optional<QString> normalizedInviteCode(const QString& code);

}  // namespace pm
