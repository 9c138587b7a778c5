#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>

#include <optional>

namespace pm {

// How a categorisation rule applies its pattern; the stored byte is the position in this list.
enum class RuleMatchType { exact = 0, prefix = 1, contains = 2, regex = 3 };

// A user's category of applications, kept in the box `app_categories` under its id.
struct AppCategory {
  QString id;
  QString name;
  qint64 colorValue = 0;  // 32-bit ARGB
  qint64 sortOrder = 0;

  bool operator==(const AppCategory&) const = default;
};

// A refinement of an app category, kept in the box `app_subcategories` under its id.
struct AppSubcategory {
  QString id;
  QString categoryId;
  QString name;
  qint64 colorValue = 0;

  bool operator==(const AppSubcategory&) const = default;
};

// A rule that sends matching application keys to a category, kept in `app_category_rules`.
struct AppCategoryRule {
  QString id;
  QString categoryId;
  QString pattern;
  bool isPrefix = false;  // legacy: only fills an absent match type
  std::optional<RuleMatchType> storedMatchType;
  QString subcategory;
  qint64 sortOrder = 0;
  bool enabled = true;

  // The match type in force: the stored one, else prefix for a legacy prefix rule, else exact.
  RuleMatchType matchType() const {
    return storedMatchType.value_or(isPrefix ? RuleMatchType::prefix : RuleMatchType::exact);
  }

  bool operator==(const AppCategoryRule&) const = default;
};

// An application seen in the usage data, kept in `detected_apps` under its bundle id.
struct DetectedApp {
  QString bundleId;
  QString appName;
  QString platform = QStringLiteral("Mac");
  QDateTime firstSeen;
  std::optional<QByteArray> icon;

  bool operator==(const DetectedApp&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<RuleMatchType> : EnumAdapter<RuleMatchType, 16, 4, RuleMatchType::exact> {
  // The backend's "match_type" carries the name.
  static constexpr std::array<const char*, 4> names{"exact", "prefix", "contains", "regex"};
};

inline std::optional<RuleMatchType> matchTypeInForce(const AppCategoryRule& rule) { return rule.matchType(); }

template <>
struct TypeAdapter<AppCategory> : RecordTable<AppCategory> {
  static constexpr quint8 typeId = 13;
  static constexpr auto columns = std::tuple{
      column(0, &AppCategory::id, Presence::Required, "id"),
      column(1, &AppCategory::name, Presence::Required, "name"),
      column(2, &AppCategory::colorValue, Presence::Required, "color_value"),
      column(3, &AppCategory::sortOrder, Presence::Required, "sort_order"),
  };
  static constexpr auto schema = schemaOf(columns);
};

template <>
struct TypeAdapter<AppSubcategory> : RecordTable<AppSubcategory> {
  static constexpr quint8 typeId = 17;
  static constexpr auto columns = std::tuple{
      column(0, &AppSubcategory::id, Presence::Required, "id"),
      column(1, &AppSubcategory::categoryId, Presence::Required, "category_id"),
      column(2, &AppSubcategory::name, Presence::Required, "name"),
      column(3, &AppSubcategory::colorValue, Presence::Required, "color_value"),
  };
  static constexpr auto schema = schemaOf(columns);
};

template <>
struct TypeAdapter<AppCategoryRule> : RecordTable<AppCategoryRule> {
  static constexpr quint8 typeId = 14;
  static constexpr auto columns = std::tuple{
      column(0, &AppCategoryRule::id, Presence::Required, "id"),
      column(1, &AppCategoryRule::categoryId, Presence::Required, "category_id"),
      column(2, &AppCategoryRule::pattern, Presence::Required, "pattern"),
      // Legacy: only fills an absent match type; never sent.
      column(3, &AppCategoryRule::isPrefix, Presence::Optional),
      // Written as the match type in force, so a legacy prefix rule gets its type on its next write.
      column(4, &AppCategoryRule::storedMatchType, Presence::Optional, "match_type", &matchTypeInForce),
      column(5, &AppCategoryRule::subcategory, Presence::Optional, "subcategory"),
      column(6, &AppCategoryRule::sortOrder, Presence::Optional, "sort_order"),
      column(7, &AppCategoryRule::enabled, Presence::Optional, "enabled"),
  };
  static constexpr auto schema = schemaOf(columns);
};

template <>
struct TypeAdapter<DetectedApp> : RecordTable<DetectedApp> {
  static constexpr quint8 typeId = 15;
  static constexpr auto columns = std::tuple{
      // No backend collection.
      column(0, &DetectedApp::bundleId, Presence::Required),
      column(1, &DetectedApp::appName, Presence::Required),
      column(2, &DetectedApp::platform, Presence::Required),
      column(3, &DetectedApp::firstSeen, Presence::Required),
      column(4, &DetectedApp::icon, Presence::Optional),
  };
  static constexpr auto schema = schemaOf(columns);
  // Refuses an application without a valid first sighting: it could not be read back.
  static void write(const DetectedApp& app, FieldTable& out);
};

// Made once, in screen_time_boxes.cpp.
extern template class Box<AppCategory>;
extern template class Box<AppSubcategory>;
extern template class Box<AppCategoryRule>;
extern template class Box<DetectedApp>;

}  // namespace pm::store
