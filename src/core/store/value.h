#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace pm::store {

class Value;
class FieldTable;

// A date-time as the box files hold it: milliseconds since the epoch and the UTC flag.
// `legacy` marks values read from the older form (tag 16), which is written back in that form.
struct DateTimeValue {
  qint64 msecsSinceEpoch = 0;
  bool utc = false;
  bool legacy = false;

  static DateTimeValue fromDateTime(const QDateTime& dateTime);
  QDateTime toDateTime() const;
  bool operator==(const DateTimeValue&) const = default;
};

// A stored record of an application type (tag = typeId + 32) with its fields.
struct RecordValue {
  quint8 typeId = 0;
  std::shared_ptr<const FieldTable> fields;
  // Identity of the shared fields; Value's own comparison compares their content.
  bool operator==(const RecordValue& other) const { return typeId == other.typeId && fields == other.fields; }
};

// A value of an enumeration type: its position in the type's list of values.
struct EnumValue {
  quint8 typeId = 0;
  quint8 index = 0;
  bool operator==(const EnumValue&) const = default;
};

using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<Value, Value>>;  // entries in stored order

// One typed value of the box format. Every alternative maps to exactly one tag.
class Value {
 public:
  enum class Kind : quint8 {
    None,      // tag 0
    Int,       // tag 1
    Real,      // tag 2
    Bool,      // tag 3
    Text,      // tag 4
    Bytes,     // tag 5
    IntList,   // tag 6
    RealList,  // tag 7
    BoolList,  // tag 8
    TextList,  // tag 9
    List,      // tag 10
    Map,       // tag 11
    DateTime,  // tag 18 (16 when legacy)
    Record,    // tags 32+ (record types)
    Enum,      // tags 32+ (enumeration types)
  };

  Value() = default;  // none
  // Out of line: the copy, move and destruction of the variant are made once, in value.cpp, instead of
  // in every source that handles a value.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value integer(qint64 v);
  static Value real(double v);
  static Value boolean(bool v);
  static Value text(const QString& v);
  static Value bytes(const QByteArray& v);
  static Value intList(std::vector<qint64> v);
  static Value realList(std::vector<double> v);
  static Value boolList(std::vector<bool> v);
  static Value textList(const QStringList& v);
  static Value list(ValueList v);
  static Value map(ValueMap v);
  static Value dateTime(const QDateTime& v);  // an invalid date-time gives none
  static Value dateTime(DateTimeValue v);
  static Value record(quint8 typeId, FieldTable fields);
  static Value enumeration(quint8 typeId, quint8 index);

  // Optional helpers: none when the optional is empty.
  static Value optionalText(const std::optional<QString>& v) { return v ? text(*v) : Value(); }
  static Value optionalReal(const std::optional<double>& v) { return v ? real(*v) : Value(); }
  static Value optionalInteger(const std::optional<qint64>& v) { return v ? integer(*v) : Value(); }

  Kind kind() const { return static_cast<Kind>(_data.index()); }
  bool isNone() const { return kind() == Kind::None; }

  // Typed reads: empty when the value is of another kind. asReal also accepts an integer;
  // the list reads accept both the specific list form and a list of values of that kind.
  std::optional<qint64> asInt() const;
  std::optional<double> asReal() const;
  std::optional<bool> asBool() const;
  std::optional<QString> asText() const;
  std::optional<QByteArray> asBytes() const;
  std::optional<QDateTime> asDateTime() const;
  std::optional<DateTimeValue> asDateTimeValue() const;
  std::optional<std::vector<qint64>> asIntList() const;
  std::optional<std::vector<double>> asRealList() const;
  std::optional<std::vector<bool>> asBoolList() const;
  std::optional<QStringList> asTextList() const;
  std::optional<ValueList> asList() const;  // any list form, as values
  const ValueMap* asMap() const;
  const RecordValue* asRecord() const;
  std::optional<EnumValue> asEnum() const;

  bool operator==(const Value& other) const;
  QString describe() const;  // short text for error messages

 private:
  using Data = std::variant<std::monostate, qint64, double, bool, QString, QByteArray, std::vector<qint64>,
                            std::vector<double>, std::vector<bool>, QStringList, std::shared_ptr<const ValueList>,
                            std::shared_ptr<const ValueMap>, DateTimeValue, RecordValue, EnumValue>;
  explicit Value(Data data) : _data(std::move(data)) {}
  Data _data;
};

const char* kindName(Value::Kind kind);

}  // namespace pm::store
