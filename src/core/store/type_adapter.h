#pragma once

#include "core/store/field_table.h"
#include "core/store/store_errors.h"
#include "core/store/value.h"

#include <array>
#include <concepts>
#include <span>
#include <type_traits>
#include <typeindex>

namespace pm::store {

// Every stored application type specialises TypeAdapter; the application's record types do it through
// a field table (core/store/record_table.h), which gives all of the below. A record type gives:
//   static constexpr quint8 typeId;                      // stored as tag typeId + 32
//   static void write(const T& record, FieldTable& out);  // every field, in field-number order
//   static T read(const FieldTable& in);                  // defaults for missing fields
// An enumeration type derives from EnumAdapter below.
// A record adapter may also declare what its read requires of each field, in the order read checks them
// (an array or std::array of FieldRule):
//   static constexpr FieldRule schema[] = {...};
// A box then checks each stored record against it when opening (without building the record) and
// builds the record only when it is first read. The rules must accept exactly what read accepts.
template <typename T>
struct TypeAdapter;

// The kinds a FieldTable read accepts: Text for text(), Int for integer(), Real for real() (an integer
// too), Bool, DateTime, TextList / IntList / RealList for the list reads (either list form), Enum for
// enumeration<E>() (with enumTypeId), Bytes, IntMap for a map of texts to integers, Any for a field
// only required to be there.
enum class FieldKind : quint8 {
  // clang-format off
  Any, Text, Int, Real, Bool, DateTime, TextList, IntList, RealList, Enum, Bytes, IntMap
  // clang-format on
};
// Optional: absent or none reads as a default (text(), optionalText(), ...). Present: must be there,
// none allowed (requirePresent() then an optional read). Required: there and not none (requiredText(), ...).
enum class Presence : quint8 { Optional, Present, Required };

struct FieldRule {
  quint8 field;
  FieldKind kind;
  Presence presence;
  quint8 enumTypeId = 0;
};

inline constexpr int firstRecordTag = 32;
inline constexpr int maxTypeId = 255 - firstRecordTag;

template <typename T>
concept RecordType = requires(const T& record, FieldTable& out, const FieldTable& in) {
  { TypeAdapter<T>::typeId } -> std::convertible_to<quint8>;
  TypeAdapter<T>::write(record, out);
  { TypeAdapter<T>::read(in) } -> std::same_as<T>;
};

// Field rules name each field once (a box relies on it to check the usual record in one pass).
constexpr bool eachFieldOnce(std::span<const FieldRule> rules) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    for (std::size_t j = i + 1; j < rules.size(); ++j)
      if (rules[i].field == rules[j].field) return false;
  return true;
}

template <typename T>
concept HasFieldSchema = RecordType<T> && requires { std::span<const FieldRule>(TypeAdapter<T>::schema); };

// An enumeration is stored as one byte, its position in the list of values; a byte outside the
// list reads as `fallback`.
template <typename E, quint8 id, int valueCount, E fallback>
  requires std::is_enum_v<E>
struct EnumAdapter {
  static constexpr quint8 typeId = id;
  static constexpr int count = valueCount;
  static constexpr E defaultValue = fallback;
  static quint8 toIndex(E value) { return static_cast<quint8>(value); }
  static E fromIndex(quint8 index) { return index < valueCount ? static_cast<E>(index) : fallback; }
};

template <typename E>
concept EnumType = std::is_enum_v<E> && requires(E value, quint8 index) {
  { TypeAdapter<E>::typeId } -> std::convertible_to<quint8>;
  { TypeAdapter<E>::toIndex(value) } -> std::same_as<quint8>;
  { TypeAdapter<E>::fromIndex(index) } -> std::same_as<E>;
};

// Which type ids the store knows, and whether each is a record or an enumeration.
class TypeRegistry {
 public:
  enum class Kind : quint8 { Unknown, Record, Enum };

  template <typename T>
    requires RecordType<T> || EnumType<T>
  void add() {
    static_assert(TypeAdapter<T>::typeId <= maxTypeId, "type id above 223");
    add(TypeAdapter<T>::typeId, EnumType<T> ? Kind::Enum : Kind::Record, std::type_index(typeid(T)));
  }
  Kind kind(quint8 typeId) const { return typeId <= maxTypeId ? _entries[typeId].kind : Kind::Unknown; }
  template <typename T>
  bool has() const {
    const auto& e = _entries[TypeAdapter<T>::typeId];
    return e.kind != Kind::Unknown && e.type == std::type_index(typeid(T));
  }

 private:
  struct Entry {
    Kind kind = Kind::Unknown;
    std::type_index type = std::type_index(typeid(void));
  };
  void add(quint8 typeId, Kind kind, std::type_index type);
  std::array<Entry, maxTypeId + 1> _entries{};
};

// Conversions between application values and typed values.
template <RecordType T>
Value toValue(const T& record) {
  FieldTable fields;
  TypeAdapter<T>::write(record, fields);
  return Value::record(TypeAdapter<T>::typeId, std::move(fields));
}

template <EnumType E>
Value toValue(E value) {
  return Value::enumeration(TypeAdapter<E>::typeId, TypeAdapter<E>::toIndex(value));
}

// Throws BoxDecodeError when the value is not a record of T's type.
template <RecordType T>
T fromValue(const Value& value) {
  const RecordValue* record = value.asRecord();
  if (!record || record->typeId != TypeAdapter<T>::typeId || !record->fields)
    throw BoxDecodeError(QStringLiteral("expected a record of type id %1, found %2")
                             .arg(TypeAdapter<T>::typeId)
                             .arg(value.describe()));
  return TypeAdapter<T>::read(*record->fields);
}

template <typename E>
E FieldTable::enumeration(quint8 field) const {
  static_assert(EnumType<E>);
  const Value* v = present(field);
  if (!v) return TypeAdapter<E>::defaultValue;
  const auto e = v->asEnum();
  if (!e || e->typeId != TypeAdapter<E>::typeId)
    throw BoxDecodeError(QStringLiteral("field %1: expected an enumeration of type id %2, found %3")
                             .arg(field)
                             .arg(TypeAdapter<E>::typeId)
                             .arg(v->describe()));
  return TypeAdapter<E>::fromIndex(e->index);
}

}  // namespace pm::store
