#pragma once

#include "core/domain/category_level.h"
#include "core/domain/focus_mode.h"
#include "core/domain/tracking_category.h"
#include "core/utils/error.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>

// The group records as read from the backend's `groups`, `group_members` and `group_rules` records.
// A record that lacks a required field, or holds one of the wrong type, throws GroupRecordError and the
// reader skips it.
namespace pm {

using Json = nlohmann::json;

class GroupRecordError : public Error {
 public:
  using Error::Error;
};

// The id of the one group every account joins; it is never created or deleted from here.
inline const QString kPublicGroupId = QStringLiteral("public000000001");

// An ISO-8601 instant: "T" or a space before the time, any fraction, "Z", an offset, or none (then
// local time, as the app writes its own times). Nothing for any other text. With `inLocalTime` false
// an instant with a zone stays in UTC: the same instant, for comparing and subtracting, without the
// cost of a time-zone conversion.
std::optional<QDateTime> parseIsoInstant(const QString& text, bool inLocalTime = true);
// The local time as ISO-8601 without an offset ("2026-03-29T10:15:00.000"), as memberships store it.
QString localIsoText(const QDateTime& moment);

struct Group {
  QString id;
  QString name;
  QString createdBy;
  QString inviteCode;

  static Group fromJson(const Json& record);
  bool operator==(const Group&) const = default;
};

// One membership as shown in a group.
struct GroupMember {
  QString id;
  QString groupId;
  QString userId;
  QString username;
  QDateTime joinedAt;
  QString avatarUrl;  // empty when the user has no avatar
  bool isAdmin = false;
  bool excluded = false;
  std::optional<QDateTime> excludedSince;
  int reinstateVotes = 0;
  std::optional<QString> mood;
  std::optional<int> sessionElapsedSec;
  std::optional<TrackingCategory> activeStatus;
  FocusMode focusMode = FocusMode::normal;

  // Reads "username" and "avatarUrl" too, which the repository puts into the map.
  static GroupMember fromJson(const Json& record);
  // Sets the given values and keeps the rest; a copy can set these fields but never clear them.
  GroupMember copyWith(std::optional<TrackingCategory> activeStatus, std::optional<FocusMode> focusMode = {},
                       std::optional<QString> mood = {}, std::optional<int> sessionElapsedSec = {}) const;
  // The first character of the name in upper case; "?" for an empty name.
  QString initial() const;
  bool operator==(const GroupMember&) const = default;
};

// One group goal: minutes per member and period.
struct GroupRule {
  QString id;  // empty for a goal not stored yet
  QString groupId;
  QString category;  // "study", "screen_time", "sleep", "sport"
  QString type;      // "min_minutes_per_day" or "min_minutes_per_week"; only carried
  int targetValue = 0;
  QString period;  // "day" or "week"
  // The server's creation time of the stored goal; none for a goal not stored yet. A later change
  // of the target keeps it.
  std::optional<QDateTime> created = std::nullopt;

  static GroupRule fromJson(const Json& record);
  // The stored fields without the id.
  Json toJson() const;
  bool operator==(const GroupRule&) const = default;
};

enum class GroupRuleKind { focusPerDay = 0, screenTimePerDay = 1, sleepPerDay = 2, sportPerWeek = 3 };

inline constexpr std::array<GroupRuleKind, 4> allGroupRuleKinds{
    GroupRuleKind::focusPerDay, GroupRuleKind::screenTimePerDay, GroupRuleKind::sleepPerDay,
    GroupRuleKind::sportPerWeek};

namespace GroupRuleKindX {
// The kind of a (category, period) pair; none for any other pair, and such a rule counts nowhere.
std::optional<GroupRuleKind> fromRule(const GroupRule& rule);
TrackingCategory trackingCategory(GroupRuleKind kind);
}  // namespace GroupRuleKindX

// The rules that count: the first rule of each kind, in list order. A later rule of a kind already
// seen is ignored everywhere, so one goal per kind decides every figure.
std::vector<std::pair<GroupRuleKind, GroupRule>> effectiveRules(const std::vector<GroupRule>& rules);

// One member's recent figures, indexes oldest first.
struct MemberProgress {
  GroupMember member;
  int studyTodaySeconds = 0;
  std::array<int, 7> studySecondsByDay{};
  int sleepLastNightMinutes = 0;
  std::array<int, 7> sleepMinutesByNight{};
  int sportThisWeekSeconds = 0;
  std::array<int, 4> sportSecondsByWeek{};
  int screenTimeTodaySeconds = 0;
  std::array<int, 7> screenTimeSecondsByDay{};
  std::map<TrackingCategory, int> xpByCategory;

  // Seconds per bucket of the kind (days; weeks for sport).
  std::vector<qint64> bucketsFor(GroupRuleKind kind) const;
  // Today's (this week's) value of the kind, in seconds.
  qint64 currentValue(GroupRuleKind kind) const;
  // None without published points for the category.
  std::optional<CategoryLevel> levelFor(TrackingCategory category) const;
  bool operator==(const MemberProgress&) const = default;
};

}  // namespace pm
