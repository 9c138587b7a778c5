#include "core/store/value.h"

#include "core/store/field_table.h"

namespace pm::store {

DateTimeValue DateTimeValue::fromDateTime(const QDateTime& dateTime) {
  return DateTimeValue{dateTime.toMSecsSinceEpoch(), dateTime.timeSpec() == Qt::UTC, false};
}

QDateTime DateTimeValue::toDateTime() const {
  // The older form is always read as local time.
  return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, utc && !legacy ? Qt::UTC : Qt::LocalTime);
}

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

Value Value::integer(qint64 v) { return Value(Data(std::in_place_index<1>, v)); }
Value Value::real(double v) { return Value(Data(std::in_place_index<2>, v)); }
Value Value::boolean(bool v) { return Value(Data(std::in_place_index<3>, v)); }
Value Value::text(const QString& v) { return Value(Data(std::in_place_index<4>, v)); }
Value Value::bytes(const QByteArray& v) { return Value(Data(std::in_place_index<5>, v)); }
Value Value::intList(std::vector<qint64> v) { return Value(Data(std::in_place_index<6>, std::move(v))); }
Value Value::realList(std::vector<double> v) { return Value(Data(std::in_place_index<7>, std::move(v))); }
Value Value::boolList(std::vector<bool> v) { return Value(Data(std::in_place_index<8>, std::move(v))); }
Value Value::textList(const QStringList& v) { return Value(Data(std::in_place_index<9>, v)); }
Value Value::list(ValueList v) {
  return Value(Data(std::in_place_index<10>, std::make_shared<const ValueList>(std::move(v))));
}
Value Value::map(ValueMap v) {
  return Value(Data(std::in_place_index<11>, std::make_shared<const ValueMap>(std::move(v))));
}
Value Value::dateTime(const QDateTime& v) {
  if (!v.isValid()) return Value();
  return dateTime(DateTimeValue::fromDateTime(v));
}
Value Value::dateTime(DateTimeValue v) { return Value(Data(std::in_place_index<12>, v)); }
Value Value::record(quint8 typeId, FieldTable fields) {
  return Value(Data(std::in_place_index<13>,
                    RecordValue{typeId, std::make_shared<const FieldTable>(std::move(fields))}));
}
Value Value::enumeration(quint8 typeId, quint8 index) {
  return Value(Data(std::in_place_index<14>, EnumValue{typeId, index}));
}

std::optional<qint64> Value::asInt() const {
  if (auto p = std::get_if<qint64>(&_data)) return *p;
  return std::nullopt;
}
std::optional<double> Value::asReal() const {
  if (auto p = std::get_if<double>(&_data)) return *p;
  if (auto p = std::get_if<qint64>(&_data)) return static_cast<double>(*p);
  return std::nullopt;
}
std::optional<bool> Value::asBool() const {
  if (auto p = std::get_if<bool>(&_data)) return *p;
  return std::nullopt;
}
std::optional<QString> Value::asText() const {
  if (auto p = std::get_if<QString>(&_data)) return *p;
  return std::nullopt;
}
std::optional<QByteArray> Value::asBytes() const {
  if (auto p = std::get_if<QByteArray>(&_data)) return *p;
  if (auto list = std::get_if<std::shared_ptr<const ValueList>>(&_data)) {
    QByteArray out;
    for (const Value& v : **list) {
      auto i = v.asInt();
      if (!i || *i < 0 || *i > 255) return std::nullopt;
      out.append(static_cast<char>(*i));
    }
    return out;
  }
  return std::nullopt;
}
std::optional<QDateTime> Value::asDateTime() const {
  if (auto p = std::get_if<DateTimeValue>(&_data)) return p->toDateTime();
  return std::nullopt;
}
std::optional<DateTimeValue> Value::asDateTimeValue() const {
  if (auto p = std::get_if<DateTimeValue>(&_data)) return *p;
  return std::nullopt;
}

namespace {
// Reads a list of values element by element; empty when one element is of another kind.
template <typename Out, typename Read>
std::optional<Out> fromValueList(const ValueList& list, Read read) {
  Out out;
  out.reserve(static_cast<int>(list.size()));
  for (const Value& v : list) {
    auto e = read(v);
    if (!e) return std::nullopt;
    out.push_back(*e);
  }
  return out;
}
}  // namespace

std::optional<std::vector<qint64>> Value::asIntList() const {
  if (auto p = std::get_if<std::vector<qint64>>(&_data)) return *p;
  if (auto l = std::get_if<std::shared_ptr<const ValueList>>(&_data))
    return fromValueList<std::vector<qint64>>(**l, [](const Value& v) { return v.asInt(); });
  return std::nullopt;
}
std::optional<std::vector<double>> Value::asRealList() const {
  if (auto p = std::get_if<std::vector<double>>(&_data)) return *p;
  if (auto p = std::get_if<std::vector<qint64>>(&_data)) return std::vector<double>(p->begin(), p->end());
  if (auto l = std::get_if<std::shared_ptr<const ValueList>>(&_data))
    return fromValueList<std::vector<double>>(**l, [](const Value& v) { return v.asReal(); });
  return std::nullopt;
}
std::optional<std::vector<bool>> Value::asBoolList() const {
  if (auto p = std::get_if<std::vector<bool>>(&_data)) return *p;
  if (auto l = std::get_if<std::shared_ptr<const ValueList>>(&_data))
    return fromValueList<std::vector<bool>>(**l, [](const Value& v) { return v.asBool(); });
  return std::nullopt;
}
std::optional<QStringList> Value::asTextList() const {
  if (auto p = std::get_if<QStringList>(&_data)) return *p;
  if (auto l = std::get_if<std::shared_ptr<const ValueList>>(&_data))
    return fromValueList<QStringList>(**l, [](const Value& v) { return v.asText(); });
  return std::nullopt;
}
std::optional<ValueList> Value::asList() const {
  switch (kind()) {
    case Kind::List: return **std::get_if<std::shared_ptr<const ValueList>>(&_data);
    case Kind::Bytes: {
      ValueList out;
      for (char c : std::get<QByteArray>(_data)) out.push_back(integer(static_cast<quint8>(c)));
      return out;
    }
    case Kind::IntList: {
      ValueList out;
      for (qint64 i : std::get<std::vector<qint64>>(_data)) out.push_back(integer(i));
      return out;
    }
    case Kind::RealList: {
      ValueList out;
      for (double d : std::get<std::vector<double>>(_data)) out.push_back(real(d));
      return out;
    }
    case Kind::BoolList: {
      ValueList out;
      for (bool b : std::get<std::vector<bool>>(_data)) out.push_back(boolean(b));
      return out;
    }
    case Kind::TextList: {
      ValueList out;
      for (const QString& s : std::get<QStringList>(_data)) out.push_back(text(s));
      return out;
    }
    default: return std::nullopt;
  }
}
const ValueMap* Value::asMap() const {
  if (auto p = std::get_if<std::shared_ptr<const ValueMap>>(&_data)) return p->get();
  return nullptr;
}
const RecordValue* Value::asRecord() const { return std::get_if<RecordValue>(&_data); }
std::optional<EnumValue> Value::asEnum() const {
  if (auto p = std::get_if<EnumValue>(&_data)) return *p;
  return std::nullopt;
}

bool Value::operator==(const Value& other) const {
  if (_data.index() != other._data.index()) return false;
  switch (kind()) {
    case Kind::List: return *std::get<10>(_data) == *std::get<10>(other._data);
    case Kind::Map: return *std::get<11>(_data) == *std::get<11>(other._data);
    case Kind::Record: {
      const auto& a = std::get<RecordValue>(_data);
      const auto& b = std::get<RecordValue>(other._data);
      if (a.typeId != b.typeId) return false;
      if (!a.fields || !b.fields) return a.fields == b.fields;
      return *a.fields == *b.fields;
    }
    case Kind::Real:  // bitwise, so that a NaN read back equals the NaN written
      return std::get<double>(_data) == std::get<double>(other._data) ||
             (std::get<double>(_data) != std::get<double>(_data) &&
              std::get<double>(other._data) != std::get<double>(other._data));
    default: return _data == other._data;
  }
}

const char* kindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::None: return "none";
    case Value::Kind::Int: return "an integer";
    case Value::Kind::Real: return "a real number";
    case Value::Kind::Bool: return "a boolean";
    case Value::Kind::Text: return "a text";
    case Value::Kind::Bytes: return "a list of bytes";
    case Value::Kind::IntList: return "a list of integers";
    case Value::Kind::RealList: return "a list of real numbers";
    case Value::Kind::BoolList: return "a list of booleans";
    case Value::Kind::TextList: return "a list of texts";
    case Value::Kind::List: return "a list";
    case Value::Kind::Map: return "a map";
    case Value::Kind::DateTime: return "a date-time";
    case Value::Kind::Record: return "a record";
    case Value::Kind::Enum: return "an enumeration value";
  }
  return "a value";
}

QString Value::describe() const {
  QString out = QString::fromLatin1(kindName(kind()));
  if (auto r = asRecord()) out += QStringLiteral(" of type id %1").arg(r->typeId);
  if (auto e = asEnum()) out += QStringLiteral(" of type id %1").arg(e->typeId);
  return out;
}

}  // namespace pm::store
