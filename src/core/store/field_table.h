#pragma once

#include "core/store/value.h"

#include <optional>
#include <utility>
#include <vector>

namespace pm::store {

// The fields of one stored record, by field number. Writers add every field in field-number order;
// readers take fields in any order, ignore numbers they do not know and give defaults for missing ones.
// The typed reads throw BoxDecodeError when a field holds a value of another kind.
class FieldTable {
 public:
  using Entry = std::pair<quint8, Value>;

  void add(quint8 field, Value value) { _entries.emplace_back(field, std::move(value)); }
  // The value of a field; nullptr when the record does not carry it. A later entry wins.
  const Value* find(quint8 field) const {
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it)
      if (it->first == field) return &it->second;
    return nullptr;
  }
  bool has(quint8 field) const { return find(field) != nullptr; }
  const std::vector<Entry>& entries() const { return _entries; }
  int size() const { return static_cast<int>(_entries.size()); }
  void clear() { _entries.clear(); }
  void reserve(int n) { _entries.reserve(n); }

  // Absent or none gives the fallback.
  QString text(quint8 field, const QString& fallback = {}) const;
  qint64 integer(quint8 field, qint64 fallback = 0) const;
  double real(quint8 field, double fallback = 0) const;  // an integer reads as a real
  bool boolean(quint8 field, bool fallback = false) const;
  QStringList textList(quint8 field, const QStringList& fallback = {}) const;
  std::vector<qint64> intList(quint8 field, const std::vector<qint64>& fallback = {}) const;
  std::vector<double> realList(quint8 field, const std::vector<double>& fallback = {}) const;

  // Absent or none gives an empty optional.
  std::optional<QString> optionalText(quint8 field) const;
  std::optional<qint64> optionalInteger(quint8 field) const;
  std::optional<double> optionalReal(quint8 field) const;
  std::optional<bool> optionalBool(quint8 field) const;
  std::optional<QDateTime> optionalDateTime(quint8 field) const;

  // Fields a record cannot do without: absent (or none, where noted) throws BoxDecodeError.
  void requirePresent(quint8 field) const;  // present, possibly none
  QString requiredText(quint8 field) const;
  qint64 requiredInteger(quint8 field) const;
  double requiredReal(quint8 field) const;
  bool requiredBool(quint8 field) const;
  QDateTime requiredDateTime(quint8 field) const;

  // An enumeration field (see EnumAdapter); absent, none or out of range gives the type's default.
  template <typename E>
  E enumeration(quint8 field) const;

  bool operator==(const FieldTable& other) const { return _entries == other._entries; }

 private:
  const Value* present(quint8 field) const;  // nullptr when absent or none
  std::vector<Entry> _entries;
};

}  // namespace pm::store
