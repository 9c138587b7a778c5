#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

// Reading JSON from outside (backend records, stored JSON texts, manifests) without ever throwing.
// Works on nlohmann::json and ordered_json alike.
//
// Two families:
// - exact reads give a value only when the JSON value has that type (a JSON integer is not a real
//   number here and 3.0 is not an integer); absent, null or another type gives nothing;
// - loose reads convert whatever is there, as the backend record readers do; absent or null gives the
//   empty value (see each).
// Each exact read takes either a value or an object and a key; `field` tells absent or null apart from
// a value of another type when a caller needs both cases.
namespace pm::json_read {

// The value under `key`: nullptr when `object` is not an object, has no such key or holds null there.
template <typename J>
const J* field(const J& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

template <typename J>
std::optional<QString> text(const J& value) {
  if (!value.is_string()) return std::nullopt;
  return QString::fromStdString(value.template get_ref<const std::string&>());
}

// A JSON integer within the 64-bit range.
template <typename J>
std::optional<qint64> integer(const J& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.template get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(u);
  }
  if (value.is_number_integer()) return value.template get<std::int64_t>();
  return std::nullopt;
}

// Any JSON number, an integer widened.
template <typename J>
std::optional<double> number(const J& value) {
  if (!value.is_number()) return std::nullopt;
  return value.template get<double>();
}

// A JSON integer, or a finite real number cut toward zero, within the 64-bit range.
template <typename J>
std::optional<qint64> wholeNumber(const J& value) {
  if (value.is_number_integer()) return integer(value);
  if (!value.is_number_float()) return std::nullopt;
  const double d = std::trunc(value.template get<double>());
  // 2^63 itself is out of range; every double below it converts exactly.
  if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(d);
}

template <typename J>
std::optional<bool> boolean(const J& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.template get<bool>();
}

// The array or object itself, for walking; nullptr for any other value.
template <typename J>
const J* list(const J& value) {
  return value.is_array() ? &value : nullptr;
}
template <typename J>
const J* object(const J& value) {
  return value.is_object() ? &value : nullptr;
}

// Keyed forms of the exact reads: absent, null or another type gives nothing.
template <typename J>
std::optional<QString> text(const J& object, const char* key) {
  const J* v = field(object, key);
  return v ? text(*v) : std::nullopt;
}
template <typename J>
std::optional<qint64> integer(const J& object, const char* key) {
  const J* v = field(object, key);
  return v ? integer(*v) : std::nullopt;
}
template <typename J>
std::optional<double> number(const J& object, const char* key) {
  const J* v = field(object, key);
  return v ? number(*v) : std::nullopt;
}
template <typename J>
std::optional<bool> boolean(const J& object, const char* key) {
  const J* v = field(object, key);
  return v ? boolean(*v) : std::nullopt;
}
template <typename J>
const J* list(const J& object, const char* key) {
  const J* v = field(object, key);
  return v ? list(*v) : nullptr;
}
template <typename J>
const J* object(const J& container, const char* key) {
  const J* v = field(container, key);
  return v ? object(*v) : nullptr;
}

// Loose reads. `value` may be nullptr (absent).

// A text as it is; a number, truth value, list or object as its JSON text; absent or null "".
template <typename J>
QString looseText(const J* value) {
  if (!value || value->is_null() || value->is_discarded()) return {};
  if (auto t = text(*value)) return *t;
  return QString::fromStdString(value->dump());
}

namespace detail {
inline qint64 saturate(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}
template <typename N>
std::optional<N> parseWhole(const std::string& s) {
  N out{};
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, out);
  if (ec != std::errc() || p != end) return std::nullopt;
  return out;
}
}  // namespace detail

// An integer as it is; a real number cut toward zero (held to the 64-bit range); a text parsed as a
// whole number (0 when it is not one, so "12.5" gives 0); true 1 and false 0; a list or object its
// number of entries; absent, null or anything else 0.
template <typename J>
qint64 looseInteger(const J* value) {
  if (!value) return 0;
  if (auto i = integer(*value)) return *i;
  if (value->is_number_unsigned()) return std::numeric_limits<qint64>::max();
  if (value->is_number_float()) return detail::saturate(value->template get<double>());
  if (value->is_string())
    return detail::parseWhole<qint64>(value->template get_ref<const std::string&>()).value_or(0);
  if (value->is_boolean()) return value->template get<bool>() ? 1 : 0;
  if (value->is_array() || value->is_object()) return static_cast<qint64>(value->size());
  return 0;
}

// A number as a real; a text parsed as a real number (0 when it is not one); true 1 and false 0; a
// list or object its number of entries; absent, null or anything else 0.
template <typename J>
double looseReal(const J* value) {
  if (!value) return 0;
  if (auto n = number(*value)) return *n;
  if (value->is_string())
    return detail::parseWhole<double>(value->template get_ref<const std::string&>()).value_or(0);
  if (value->is_boolean()) return value->template get<bool>() ? 1 : 0;
  if (value->is_array() || value->is_object()) return static_cast<double>(value->size());
  return 0;
}

// A truth value as it is; a number true when not 0; a text false when, in lower case, it is "",
// "false" or "0", else true; a list or object true when not empty; absent, null or anything else false.
template <typename J>
bool looseTruth(const J* value) {
  if (!value) return false;
  if (auto b = boolean(*value)) return *b;
  if (auto n = number(*value)) return *n != 0;
  if (auto t = text(*value)) {
    const QString lower = t->toLower();
    return !(lower.isEmpty() || lower == QLatin1String("false") || lower == QLatin1String("0"));
  }
  if (value->is_array() || value->is_object()) return !value->empty();
  return false;
}

// The loose text of each element of a list; nothing when the value is not a list.
template <typename J>
std::optional<QStringList> looseTextList(const J* value) {
  if (!value || !value->is_array()) return std::nullopt;
  QStringList out;
  out.reserve(static_cast<qsizetype>(value->size()));
  for (const J& element : *value) out << looseText(&element);
  return out;
}

}  // namespace pm::json_read
