#pragma once

#include "core/store/type_adapter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace pm {

// The kind of a passive rule; stored as its position in this list.
enum class RuleType { sleepBedtime = 0, sleepDuration = 1, appSessionLimit = 2, appDailyLimit = 3, appBlockAfterTime = 4 };

// Passive rules and their violations: registered and their boxes opened at start-up; nothing else
// reads or writes them, so the fields carry only their stored types.
struct PassiveRule {
  QString id;
  QString name;
  RuleType type = RuleType::sleepDuration;
  bool enabled = false;
  std::optional<qint64> value4;
  std::optional<qint64> value5;
  std::optional<qint64> value6;
  std::optional<QStringList> texts7;
  std::optional<qint64> value8;
  std::optional<qint64> value9;
  std::optional<qint64> value10;
  std::optional<qint64> value11;
  std::optional<qint64> value12;

  bool operator==(const PassiveRule&) const = default;
};

struct RuleViolation {
  QString id;
  QString ruleId;
  QString text2;
  QString text3;
  QDateTime at;

  bool operator==(const RuleViolation&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<RuleType> : EnumAdapter<RuleType, 9, 5, RuleType::sleepDuration> {};

template <>
struct TypeAdapter<PassiveRule> {
  static constexpr quint8 typeId = 7;
  static void write(const PassiveRule& rule, FieldTable& out);
  static PassiveRule read(const FieldTable& in);
};

template <>
struct TypeAdapter<RuleViolation> {
  static constexpr quint8 typeId = 8;
  static void write(const RuleViolation& violation, FieldTable& out);
  static RuleViolation read(const FieldTable& in);
};

}  // namespace pm::store
