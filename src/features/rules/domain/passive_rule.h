#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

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
struct TypeAdapter<PassiveRule> : RecordTable<PassiveRule> {
  static constexpr quint8 typeId = 7;
  static constexpr auto columns = std::tuple{
      // No backend collection.
      column(0, &PassiveRule::id, Presence::Required),
      column(1, &PassiveRule::name, Presence::Required),
      column(2, &PassiveRule::type, Presence::Present),
      column(3, &PassiveRule::enabled, Presence::Required),
      column(4, &PassiveRule::value4, Presence::Optional),
      column(5, &PassiveRule::value5, Presence::Optional),
      column(6, &PassiveRule::value6, Presence::Optional),
      column(7, &PassiveRule::texts7, Presence::Optional),
      column(8, &PassiveRule::value8, Presence::Optional),
      column(9, &PassiveRule::value9, Presence::Optional),
      column(10, &PassiveRule::value10, Presence::Optional),
      column(11, &PassiveRule::value11, Presence::Optional),
      column(12, &PassiveRule::value12, Presence::Optional),
  };
  static constexpr auto schema = schemaOf(columns);
};

template <>
struct TypeAdapter<RuleViolation> : RecordTable<RuleViolation> {
  static constexpr quint8 typeId = 8;
  static constexpr auto columns = std::tuple{
      // No backend collection.
      column(0, &RuleViolation::id, Presence::Required),
      column(1, &RuleViolation::ruleId, Presence::Required),
      column(2, &RuleViolation::text2, Presence::Required),
      column(3, &RuleViolation::text3, Presence::Required),
      column(4, &RuleViolation::at, Presence::Required),
  };
  static constexpr auto schema = schemaOf(columns);
  // Refuses a violation without a valid instant: it could not be read back.
  static void write(const RuleViolation& violation, FieldTable& out);
};

// Made once, in rules_boxes.cpp.
extern template class Box<PassiveRule>;
extern template class Box<RuleViolation>;

}  // namespace pm::store
