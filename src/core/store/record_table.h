#pragma once

#include "core/store/plain_field.h"
#include "core/store/store_errors.h"
#include "core/store/type_adapter.h"
#include "core/utils/json_read.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>

// A record type's fields declared once, as a table of columns: field number, member, presence and
// backend key (the kind follows from the member's type, the default from the member's initialiser).
// From the table come the box write and read, the field schema a box checks records against when it
// opens, the backend body and the lenient reader of a backend record.
//
//   template <>
//   struct TypeAdapter<Topic> : RecordTable<Topic> {
//     static constexpr quint8 typeId = 4;
//     static constexpr std::tuple columns{
//         column(0, &Topic::id, Presence::Required, "id"),
//         column(1, &Topic::name, Presence::Required, "name"), ...};
//     static constexpr auto schema = schemaOf(columns);
//   };
//
// Columns are listed in field-number order: write adds them in that order and read checks them in
// that order, as the schema does. A record with rules of its own (a check before writing, a field
// derived from others) keeps them in hand-written write/read functions that call the table's.
//
// Reading: a Required field must be there and not none; a Present field must be there, none allowed
// (it then reads as empty or keeps the default); an Optional field absent or none keeps the member's
// default. A field of another kind fails the read with BoxDecodeError.
namespace pm::store {

// How one member type is stored, sent to the backend and read back from it. The backend form is
// absent for a member type the backend never carries.
template <typename M, typename = void>
struct FieldCodec;

namespace table_detail {

// Stored integers are 64-bit; an int member holds them to its range instead of wrapping.
inline int toInt(qint64 v) {
  return static_cast<int>(
      std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The common read of a plain member: required, or the member's current value when absent or none.
template <typename M, typename Required, typename Or>
void readPlain(const FieldTable& in, quint8 n, Presence p, M& out, Required required, Or orElse) {
  if (p == Presence::Required) {
    out = required(n);
    return;
  }
  if (p == Presence::Present) in.requirePresent(n);
  out = orElse(n, out);
}

// The same for an optional member: absent or none reads as empty.
template <typename M, typename Read>
void readOptional(const FieldTable& in, quint8 n, Presence p, std::optional<M>& out, Read read) {
  if (p == Presence::Present) in.requirePresent(n);
  out = read(n);
}

inline const Value* presentValue(const FieldTable& in, quint8 n) {
  const Value* v = in.find(n);
  return v && !v->isNone() ? v : nullptr;
}

template <typename J>
J utcText(const QDateTime& at) {
  if (!at.isValid()) return J(nullptr);
  return J((at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z')).toStdString());
}

template <typename E>
concept NamedEnum = EnumType<E> && requires {
  TypeAdapter<E>::names[0];
};

}  // namespace table_detail

template <>
struct FieldCodec<QString> {
  static constexpr FieldKind kind = FieldKind::Text;
  static Value store(const QString& v) { return Value::text(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, QString& out) {
    table_detail::readPlain(
        in, n, p, out, [&](quint8 f) { return in.requiredText(f); },
        [&](quint8 f, const QString& d) { return in.text(f, d); });
  }
  // A text equal to the member's default keeps the default, which copies of the record then share
  // without touching a reference count (the defaults are literals).
  static void loadPlain(const PlainField& f, QString& out, LastText* last) {
    if (!f.isNone() && !f.holds(out)) out = f.text(last);
  }
  template <typename J>
  static J toJson(const QString& v) {
    return J(v.toStdString());
  }
  template <typename J>
  static void fromJson(const J* v, QString& out) {
    out = json_read::looseText(v);
  }
};

template <>
struct FieldCodec<qint64> {
  static constexpr FieldKind kind = FieldKind::Int;
  static Value store(qint64 v) { return Value::integer(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, qint64& out) {
    table_detail::readPlain(
        in, n, p, out, [&](quint8 f) { return in.requiredInteger(f); },
        [&](quint8 f, qint64 d) { return in.integer(f, d); });
  }
  static void loadPlain(const PlainField& f, qint64& out, LastText*) {
    if (!f.isNone()) out = f.integer();
  }
  template <typename J>
  static J toJson(qint64 v) {
    return J(v);
  }
  template <typename J>
  static void fromJson(const J* v, qint64& out) {
    out = json_read::looseInteger(v);
  }
};

template <>
struct FieldCodec<int> {
  static constexpr FieldKind kind = FieldKind::Int;
  static Value store(int v) { return Value::integer(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, int& out) {
    table_detail::readPlain(
        in, n, p, out, [&](quint8 f) { return table_detail::toInt(in.requiredInteger(f)); },
        [&](quint8 f, int d) { return table_detail::toInt(in.integer(f, d)); });
  }
  static void loadPlain(const PlainField& f, int& out, LastText*) {
    if (!f.isNone()) out = table_detail::toInt(f.integer());
  }
  template <typename J>
  static J toJson(int v) {
    return J(v);
  }
  template <typename J>
  static void fromJson(const J* v, int& out) {
    out = table_detail::toInt(json_read::looseInteger(v));
  }
};

template <>
struct FieldCodec<double> {
  static constexpr FieldKind kind = FieldKind::Real;
  static Value store(double v) { return Value::real(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, double& out) {
    table_detail::readPlain(
        in, n, p, out, [&](quint8 f) { return in.requiredReal(f); },
        [&](quint8 f, double d) { return in.real(f, d); });
  }
  static void loadPlain(const PlainField& f, double& out, LastText*) {
    if (!f.isNone()) out = f.real();
  }
  template <typename J>
  static J toJson(double v) {
    return J(v);
  }
  template <typename J>
  static void fromJson(const J* v, double& out) {
    out = json_read::looseReal(v);
  }
};

template <>
struct FieldCodec<bool> {
  static constexpr FieldKind kind = FieldKind::Bool;
  static Value store(bool v) { return Value::boolean(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, bool& out) {
    table_detail::readPlain(
        in, n, p, out, [&](quint8 f) { return in.requiredBool(f); },
        [&](quint8 f, bool d) { return in.boolean(f, d); });
  }
  static void loadPlain(const PlainField& f, bool& out, LastText*) {
    if (!f.isNone()) out = f.boolean();
  }
  template <typename J>
  static J toJson(bool v) {
    return J(v);
  }
  template <typename J>
  static void fromJson(const J* v, bool& out) {
    out = json_read::looseTruth(v);
  }
};

// An instant; the backend carries it as UTC ISO-8601 text and gives it back in local time. A text
// that does not parse keeps the member as it was.
template <>
struct FieldCodec<QDateTime> {
  static constexpr FieldKind kind = FieldKind::DateTime;
  static Value store(const QDateTime& v) { return Value::dateTime(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, QDateTime& out) {
    if (p == Presence::Required) {
      out = in.requiredDateTime(n);
      return;
    }
    if (p == Presence::Present) in.requirePresent(n);
    if (auto at = in.optionalDateTime(n)) out = *at;
  }
  static void loadPlain(const PlainField& f, QDateTime& out, LastText*) {
    if (!f.isNone()) out = f.dateTime();
  }
  template <typename J>
  static J toJson(const QDateTime& v) {
    return table_detail::utcText<J>(v);
  }
  template <typename J>
  static void fromJson(const J* v, QDateTime& out) {
    const auto text = v ? json_read::text(*v) : std::nullopt;
    if (!text) return;
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (at.isValid()) out = at.toLocalTime();
  }
};

// A list of texts; the backend's list is read element by element as text, anything else keeps the member.
template <>
struct FieldCodec<QStringList> {
  static constexpr FieldKind kind = FieldKind::TextList;
  static constexpr bool requirable = false;
  static Value store(const QStringList& v) { return Value::textList(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, QStringList& out) {
    if (p == Presence::Present) in.requirePresent(n);
    out = in.textList(n, out);
  }
  template <typename J>
  static J toJson(const QStringList& v) {
    J out = J::array();
    for (const QString& s : v) out.push_back(s.toStdString());
    return out;
  }
  template <typename J>
  static void fromJson(const J* v, QStringList& out) {
    if (auto list = json_read::looseTextList(v)) out = *list;
  }
};

// A map of texts to integers (colours, per-mode targets); absent or none keeps the member.
template <typename V>
requires std::is_integral_v<V>
struct FieldCodec<QMap<QString, V>> {
  static constexpr FieldKind kind = FieldKind::IntMap;
  static constexpr bool requirable = false;
  static Value store(const QMap<QString, V>& map) {
    ValueMap entries;
    entries.reserve(static_cast<std::size_t>(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      entries.emplace_back(Value::text(it.key()), Value::integer(static_cast<qint64>(it.value())));
    return Value::map(std::move(entries));
  }
  static V fromStored(qint64 v) {
    if constexpr (std::is_same_v<V, int>) return table_detail::toInt(v);
    else return static_cast<V>(v);
  }
  static void load(const FieldTable& in, quint8 n, Presence p, QMap<QString, V>& out) {
    if (p == Presence::Present) in.requirePresent(n);
    const Value* v = table_detail::presentValue(in, n);
    if (!v) return;
    const ValueMap* entries = v->asMap();
    if (!entries)
      throw BoxDecodeError(QStringLiteral("field %1: expected a map, found %2").arg(n).arg(v->describe()));
    QMap<QString, V> read;
    for (const auto& [key, value] : *entries) {
      const auto k = key.asText();
      const auto i = value.asInt();
      if (!k || !i)
        throw BoxDecodeError(QStringLiteral("field %1: expected a map of texts to integers").arg(n));
      read.insert(*k, fromStored(*i));
    }
    out = std::move(read);
  }
  template <typename J>
  static J toJson(const QMap<QString, V>& map) {
    J out = J::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      out[it.key().toStdString()] = static_cast<qint64>(it.value());
    return out;
  }
  // An object: every entry holding an integer; anything else keeps the member.
  template <typename J>
  static void fromJson(const J* v, QMap<QString, V>& out) {
    if (!v || !v->is_object()) return;
    QMap<QString, V> read;
    for (auto it = v->begin(); it != v->end(); ++it)
      if (auto i = json_read::integer(*it)) read.insert(QString::fromStdString(it.key()), fromStored(*i));
    out = std::move(read);
  }
};

// An enumeration, stored as its position. The backend carries the value's name when the type's
// adapter lists names (a name it does not know reads as the type's default).
template <typename E>
requires EnumType<E>
struct FieldCodec<E> {
  static constexpr FieldKind kind = FieldKind::Enum;
  static constexpr quint8 enumTypeId = TypeAdapter<E>::typeId;
  static constexpr bool requirable = false;
  static Value store(E v) { return toValue(v); }
  static void load(const FieldTable& in, quint8 n, Presence p, E& out) {
    if (p == Presence::Present) {
      in.requirePresent(n);
      out = in.enumeration<E>(n);
    } else if (table_detail::presentValue(in, n)) {
      out = in.enumeration<E>(n);
    }
  }
  template <typename J>
  requires table_detail::NamedEnum<E>
  static J toJson(E v) { return J(TypeAdapter<E>::names[TypeAdapter<E>::toIndex(v)]); }
  template <typename J>
  requires table_detail::NamedEnum<E>
  static void fromJson(const J* v, E& out) {
    const auto name = v ? json_read::text(*v) : std::nullopt;
    out = TypeAdapter<E>::defaultValue;
    for (int i = 0; name && i < TypeAdapter<E>::count; ++i)
      if (*name == QLatin1String(TypeAdapter<E>::names[i])) out = TypeAdapter<E>::fromIndex(quint8(i));
  }
};

// Optional members: none when empty. The backend sends an empty text for a missing text (its text
// fields have no null) and null for a missing number.
template <typename M>
struct OptionalCodecBase {
  static constexpr FieldKind kind = FieldCodec<M>::kind;
  static constexpr bool requirable = false;
  static Value store(const std::optional<M>& v) { return v ? FieldCodec<M>::store(*v) : Value(); }
};

template <>
struct FieldCodec<std::optional<QString>> : OptionalCodecBase<QString> {
  static void load(const FieldTable& in, quint8 n, Presence p, std::optional<QString>& out) {
    table_detail::readOptional(in, n, p, out, [&](quint8 f) { return in.optionalText(f); });
  }
  static void loadPlain(const PlainField& f, std::optional<QString>& out, LastText* last) {
    if (f.isNone()) out.reset();
    else out = f.text(last);
  }
  template <typename J>
  static J toJson(const std::optional<QString>& v) {
    return J(v.value_or(QString()).toStdString());
  }
  template <typename J>
  static void fromJson(const J* v, std::optional<QString>& out) {
    const QString text = json_read::looseText(v);
    out = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  }
};

template <>
struct FieldCodec<std::optional<double>> : OptionalCodecBase<double> {
  static void load(const FieldTable& in, quint8 n, Presence p, std::optional<double>& out) {
    table_detail::readOptional(in, n, p, out, [&](quint8 f) { return in.optionalReal(f); });
  }
  static void loadPlain(const PlainField& f, std::optional<double>& out, LastText*) {
    if (f.isNone()) out.reset();
    else out = f.real();
  }
  template <typename J>
  static J toJson(const std::optional<double>& v) {
    return v ? J(*v) : J(nullptr);
  }
  template <typename J>
  static void fromJson(const J* v, std::optional<double>& out) {
    out = v ? json_read::number(*v) : std::nullopt;
  }
};

template <>
struct FieldCodec<std::optional<qint64>> : OptionalCodecBase<qint64> {
  static void load(const FieldTable& in, quint8 n, Presence p, std::optional<qint64>& out) {
    table_detail::readOptional(in, n, p, out, [&](quint8 f) { return in.optionalInteger(f); });
  }
  static void loadPlain(const PlainField& f, std::optional<qint64>& out, LastText*) {
    if (f.isNone()) out.reset();
    else out = f.integer();
  }
};

template <>
struct FieldCodec<std::optional<QStringList>> : OptionalCodecBase<QStringList> {
  static void load(const FieldTable& in, quint8 n, Presence p, std::optional<QStringList>& out) {
    if (p == Presence::Present) in.requirePresent(n);
    out.reset();
    if (table_detail::presentValue(in, n)) out = in.textList(n);
  }
};

template <>
struct FieldCodec<std::optional<QByteArray>> {
  static constexpr FieldKind kind = FieldKind::Bytes;
  static constexpr bool requirable = false;
  static Value store(const std::optional<QByteArray>& v) { return v ? Value::bytes(*v) : Value(); }
  static void load(const FieldTable& in, quint8 n, Presence p, std::optional<QByteArray>& out) {
    if (p == Presence::Present) in.requirePresent(n);
    out.reset();
    const Value* v = table_detail::presentValue(in, n);
    if (!v) return;
    auto bytes = v->asBytes();
    if (!bytes)
      throw BoxDecodeError(QStringLiteral("field %1: expected bytes, found %2").arg(n).arg(v->describe()));
    out = std::move(*bytes);
  }
};

template <typename E>
requires EnumType<E>
struct FieldCodec<std::optional<E>> : OptionalCodecBase<E> {
  static constexpr quint8 enumTypeId = TypeAdapter<E>::typeId;
  static void load(const FieldTable& in, quint8 n, Presence p, std::optional<E>& out) {
    if (p == Presence::Present) in.requirePresent(n);
    out.reset();
    if (table_detail::presentValue(in, n)) out = in.enumeration<E>(n);
  }
  template <typename J>
  requires table_detail::NamedEnum<E>
  static J toJson(const std::optional<E>& v) {
    return v ? FieldCodec<E>::template toJson<J>(*v) : J(nullptr);
  }
  template <typename J>
  requires table_detail::NamedEnum<E>
  static void fromJson(const J* v, std::optional<E>& out) {
    E e{};
    FieldCodec<E>::fromJson(v, e);
    out = e;
  }
};

// One column of a record's table. `writtenAs`, when set, gives the value written in place of the
// member (a value derived from other fields); reading still fills the member.
template <typename T, typename M, typename C = FieldCodec<M>>
struct Column {
  using Codec = C;
  using Member = M;
  quint8 number;
  M T::*member;
  Presence presence;
  const char* key;  // backend key; nullptr when the backend does not carry the field
  M (*writtenAs)(const T&) = nullptr;

  M value(const T& record) const { return writtenAs ? writtenAs(record) : record.*member; }
};

template <typename Codec>
consteval bool requirable() {
  if constexpr (requires { Codec::requirable; }) return Codec::requirable;
  else return true;
}

// A column; a Required presence on a kind that cannot refuse none fails to compile. A field with a
// read of its own names its codec: column<Codec>(...).
template <typename C = void, typename T, typename M>
consteval auto column(quint8 number, M T::*member, Presence presence, const char* key = nullptr,
                      M (*writtenAs)(const T&) = nullptr) {
  using Codec = std::conditional_t<std::is_void_v<C>, FieldCodec<M>, C>;
  if (presence == Presence::Required && !requirable<Codec>())
    throw "this kind of field cannot be required";  // not a constant expression: a compile error
  return Column<T, M, Codec>{number, member, presence, key, writtenAs};
}

template <typename Codec>
constexpr quint8 enumTypeIdOf() {
  if constexpr (requires { Codec::enumTypeId; }) return Codec::enumTypeId;
  else return 0;
}

// The field rules a box checks stored records against, in the table's order.
template <typename... Columns>
constexpr auto schemaOf(const std::tuple<Columns...>& columns) {
  return std::apply(
      [](const auto&... c) {
        return std::array<FieldRule, sizeof...(Columns)>{
            FieldRule{c.number, std::remove_cvref_t<decltype(c)>::Codec::kind, c.presence,
                      enumTypeIdOf<typename std::remove_cvref_t<decltype(c)>::Codec>()}...};
      },
      columns);
}

// The table's write and read, for adapters that derive from it (see the top of this file).
template <typename T>
struct RecordTable {
  static void write(const T& record, FieldTable& out) {
    const auto& columns = TypeAdapter<T>::columns;
    out.reserve(static_cast<int>(std::tuple_size_v<std::remove_cvref_t<decltype(columns)>>));
    std::apply(
        [&](const auto&... c) {
          (out.add(c.number, std::remove_cvref_t<decltype(c)>::Codec::store(c.value(record))), ...);
        },
        columns);
  }
  static T read(const FieldTable& in) {
    T record{};
    std::apply(
        [&](const auto&... c) {
          (std::remove_cvref_t<decltype(c)>::Codec::load(in, c.number, c.presence, record.*(c.member)), ...);
        },
        TypeAdapter<T>::columns);
    return record;
  }

  // Whether readPlain reads what read reads from a record in the writer's layout (codec::plainFields):
  // the adapter keeps the table's read and schema, and every column has the plain read of its codec.
  static consteval bool plainReadable() {
    if constexpr (!requires { TypeAdapter<T>::schema; }) {
      return false;
    } else {
      if (&TypeAdapter<T>::read != &RecordTable::read) return false;
      const auto& columns = TypeAdapter<T>::columns;
      const bool everyColumn = std::apply(
          [](const auto&... c) {
            const auto plain = [](const auto& col) {
              using Col = std::remove_cvref_t<decltype(col)>;
              using M = typename Col::Member;
              return std::is_same_v<typename Col::Codec, FieldCodec<M>> &&
                     requires(const PlainField& f, M& m) {
                Col::Codec::loadPlain(f, m, nullptr);
              };
            };
            return (plain(c) && ...);
          },
          columns);
      const auto expected = schemaOf(columns);
      const std::span<const FieldRule> schema(TypeAdapter<T>::schema);
      if (!everyColumn || schema.size() != expected.size()) return false;
      for (std::size_t i = 0; i < expected.size(); ++i)
        if (schema[i].field != expected[i].field || schema[i].kind != expected[i].kind ||
            schema[i].presence != expected[i].presence || schema[i].enumTypeId != expected[i].enumTypeId)
          return false;
      return true;
    }
  }
  // Fills a new record (T{}) from its fields in the writer's layout, one per column; `lastTexts` (by
  // field number, may be null) lets records that repeat a text share its string.
  static void readPlain(const PlainField* fields, LastText* lastTexts, T& record) {
    std::apply(
        [&](const auto&... c) {
          std::size_t i = 0;
          (std::remove_cvref_t<decltype(c)>::Codec::loadPlain(fields[i++], record.*(c.member),
                                                              lastTexts ? &lastTexts[c.number] : nullptr),
           ...);
        },
        TypeAdapter<T>::columns);
  }
};

template <typename T>
concept TabledRecord = RecordType<T> && requires {
  TypeAdapter<T>::columns;
};

// The backend form of a record: every column with a backend key and a backend form, under its key.
// Keys the table does not know (the owner, derived instants) are the caller's to add.
template <typename J, TabledRecord T>
J recordJson(const T& record) {
  J out = J::object();
  std::apply(
      [&](const auto&... c) {
        const auto one = [&](const auto& col) {
          using Codec = typename std::remove_cvref_t<decltype(col)>::Codec;
          if constexpr (requires { Codec::template toJson<J>(col.value(record)); })
            if (col.key) out[col.key] = Codec::template toJson<J>(col.value(record));
        };
        (one(c), ...);
      },
      TypeAdapter<T>::columns);
  return out;
}

// The body of a shared write (pbUpsertRecord): the backend form without the id, which the write puts first.
template <typename J, TabledRecord T>
J recordUploadBody(const T& record) {
  J out = recordJson<J>(record);
  out.erase("id");
  return out;
}

// A record from its backend form, leniently: each keyed column is read with the loose readers of
// core/utils/json_read.h (absent or null gives the empty value; lists, maps and instants that are not
// there keep `base`'s). Never throws; rules of a record's own (derived fields, fallbacks to the values
// in force) are its reader's to apply on top.
template <TabledRecord T, typename J>
T recordFromJson(const J& json, T base = T{}) {
  std::apply(
      [&](const auto&... c) {
        const auto one = [&](const auto& col) {
          using Codec = typename std::remove_cvref_t<decltype(col)>::Codec;
          if constexpr (requires { Codec::fromJson(static_cast<const J*>(nullptr), base.*(col.member)); })
            if (col.key) Codec::fromJson(json_read::field(json, col.key), base.*(col.member));
        };
        (one(c), ...);
      },
      TypeAdapter<T>::columns);
  return base;
}

}  // namespace pm::store
