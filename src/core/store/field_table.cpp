#include "core/store/field_table.h"

#include "core/store/store_errors.h"

namespace pm::store {

namespace {
[[noreturn]] void wrongKind(quint8 field, const char* expected, const Value& found) {
  throw BoxDecodeError(
      QStringLiteral("field %1: expected %2, found %3").arg(field).arg(QString::fromLatin1(expected), found.describe()));
}
[[noreturn]] void missing(quint8 field) {
  throw BoxDecodeError(QStringLiteral("required field %1 is missing").arg(field));
}

template <typename T, typename Read>
T readOr(const Value* v, quint8 field, const char* expected, const T& fallback, Read read) {
  if (!v) return fallback;
  auto out = read(*v);
  if (!out) wrongKind(field, expected, *v);
  return *out;
}
template <typename T, typename Read>
std::optional<T> readOptional(const Value* v, quint8 field, const char* expected, Read read) {
  if (!v) return std::nullopt;
  auto out = read(*v);
  if (!out) wrongKind(field, expected, *v);
  return out;
}
template <typename T, typename Read>
T readRequired(const Value* v, quint8 field, const char* expected, Read read) {
  if (!v) missing(field);
  auto out = read(*v);
  if (!out) wrongKind(field, expected, *v);
  return *out;
}
}  // namespace

const Value* FieldTable::present(quint8 field) const {
  const Value* v = find(field);
  return v && !v->isNone() ? v : nullptr;
}

QString FieldTable::text(quint8 f, const QString& fallback) const {
  return readOr(present(f), f, "a text", fallback, [](const Value& v) { return v.asText(); });
}
qint64 FieldTable::integer(quint8 f, qint64 fallback) const {
  return readOr(present(f), f, "an integer", fallback, [](const Value& v) { return v.asInt(); });
}
double FieldTable::real(quint8 f, double fallback) const {
  return readOr(present(f), f, "a real number", fallback, [](const Value& v) { return v.asReal(); });
}
bool FieldTable::boolean(quint8 f, bool fallback) const {
  return readOr(present(f), f, "a boolean", fallback, [](const Value& v) { return v.asBool(); });
}
QStringList FieldTable::textList(quint8 f, const QStringList& fallback) const {
  return readOr(present(f), f, "a list of texts", fallback, [](const Value& v) { return v.asTextList(); });
}
std::vector<qint64> FieldTable::intList(quint8 f, const std::vector<qint64>& fallback) const {
  return readOr(present(f), f, "a list of integers", fallback, [](const Value& v) { return v.asIntList(); });
}
std::vector<double> FieldTable::realList(quint8 f, const std::vector<double>& fallback) const {
  return readOr(present(f), f, "a list of real numbers", fallback, [](const Value& v) { return v.asRealList(); });
}

std::optional<QString> FieldTable::optionalText(quint8 f) const {
  return readOptional<QString>(present(f), f, "a text", [](const Value& v) { return v.asText(); });
}
std::optional<qint64> FieldTable::optionalInteger(quint8 f) const {
  return readOptional<qint64>(present(f), f, "an integer", [](const Value& v) { return v.asInt(); });
}
std::optional<double> FieldTable::optionalReal(quint8 f) const {
  return readOptional<double>(present(f), f, "a real number", [](const Value& v) { return v.asReal(); });
}
std::optional<bool> FieldTable::optionalBool(quint8 f) const {
  return readOptional<bool>(present(f), f, "a boolean", [](const Value& v) { return v.asBool(); });
}
std::optional<QDateTime> FieldTable::optionalDateTime(quint8 f) const {
  return readOptional<QDateTime>(present(f), f, "a date-time", [](const Value& v) { return v.asDateTime(); });
}

void FieldTable::requirePresent(quint8 f) const {
  if (!find(f)) missing(f);
}
QString FieldTable::requiredText(quint8 f) const {
  return readRequired<QString>(present(f), f, "a text", [](const Value& v) { return v.asText(); });
}
qint64 FieldTable::requiredInteger(quint8 f) const {
  return readRequired<qint64>(present(f), f, "an integer", [](const Value& v) { return v.asInt(); });
}
double FieldTable::requiredReal(quint8 f) const {
  return readRequired<double>(present(f), f, "a real number", [](const Value& v) { return v.asReal(); });
}
bool FieldTable::requiredBool(quint8 f) const {
  return readRequired<bool>(present(f), f, "a boolean", [](const Value& v) { return v.asBool(); });
}
QDateTime FieldTable::requiredDateTime(quint8 f) const {
  return readRequired<QDateTime>(present(f), f, "a date-time", [](const Value& v) { return v.asDateTime(); });
}

}  // namespace pm::store
