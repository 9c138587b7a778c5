#pragma once

#include "core/store/type_adapter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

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
struct TypeAdapter<RuleMatchType> : EnumAdapter<RuleMatchType, 16, 4, RuleMatchType::exact> {};

template <>
struct TypeAdapter<AppCategory> {
  static constexpr quint8 typeId = 13;
  static void write(const AppCategory& category, FieldTable& out);
  static AppCategory read(const FieldTable& in);
};

template <>
struct TypeAdapter<AppSubcategory> {
  static constexpr quint8 typeId = 17;
  static void write(const AppSubcategory& subcategory, FieldTable& out);
  static AppSubcategory read(const FieldTable& in);
};

template <>
struct TypeAdapter<AppCategoryRule> {
  static constexpr quint8 typeId = 14;
  static void write(const AppCategoryRule& rule, FieldTable& out);
  static AppCategoryRule read(const FieldTable& in);
};

template <>
struct TypeAdapter<DetectedApp> {
  static constexpr quint8 typeId = 15;
  static void write(const DetectedApp& app, FieldTable& out);
  static DetectedApp read(const FieldTable& in);
};

}  // namespace pm::store
