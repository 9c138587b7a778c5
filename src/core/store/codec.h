#pragma once

#include "core/store/box_key.h"
#include "core/store/field_table.h"
#include "core/store/plain_field.h"
#include "core/store/type_adapter.h"
#include "core/store/value.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

// The byte layout of box files: little-endian integers, keys, typed values and frames.
namespace pm::store::codec {

inline constexpr int frameOverhead = 8;  // length field and checksum
inline constexpr int maxTextKeyBytes = 255;

quint32 crc32(const char* data, std::size_t size);

// An integer travels as a double: truncated on reading, saturated where it cannot fit.
qint64 truncateToInt(double value);

// Tags 0 to 11, 16 and 18: the values this application reads and writes besides records.
constexpr bool isBuiltInTag(quint8 tag) { return tag <= 11 || tag == 16 || tag == 18; }

// Appends encoded frames to one buffer. Throws pm::Error for what cannot be encoded
// (a text key over 255 bytes or not plain ASCII, a record of an unregistered type).
class Writer {
 public:
  explicit Writer(const TypeRegistry& registry) : _registry(registry) {}

  void u8(quint8 v) { _buf.append(static_cast<char>(v)); }
  void u32(quint32 v);
  void f64(double v);
  void key(const BoxKey& key);
  void value(const Value& value);
  // A record value: the tag, the field count, then each field number and value.
  void record(quint8 typeId, const FieldTable& fields);

  // A frame: beginFrame, the key, the value (nothing for a deletion), endFrame.
  qsizetype beginFrame();
  quint32 endFrame(qsizetype start);  // returns the frame's length

  const QByteArray& buffer() const { return _buf; }
  void reserve(qsizetype n) { _buf.reserve(n); }

 private:
  void tag(quint8 t) { u8(t); }
  void text(const QString& s);
  void checkType(quint8 typeId, TypeRegistry::Kind kind);
  const TypeRegistry& _registry;
  QByteArray _buf;
  int _depth = 0;
};

// The last text read for each field number while a box opens: records repeat the same short
// texts (modes, sources, categories), which then share one string instead of one each.
struct TextCache {
  std::array<LastText, 256> lastByField;
};

// What a value read would give, found by walking its bytes without building it.
struct ValueShape {
  enum Elements : quint8 { allText = 1, allInt = 2, allReal = 4, allBool = 8, textToInt = 16 };
  Value::Kind kind = Value::Kind::None;
  quint8 typeId = 0;    // records and enumerations
  quint8 elements = 0;  // a list of any values: which element reads succeed for every element;
                        // a map: textToInt when every key is a text and every value an integer
};

// Reads keys and typed values from the bytes of one frame. Throws BoxDecodeError when the bytes
// cannot be decoded (overrun, unknown tag, bad key form).
class Reader {
 public:
  Reader(const char* data, std::size_t size, const TypeRegistry& registry)
      : _p(reinterpret_cast<const unsigned char*>(data)),
        _end(reinterpret_cast<const unsigned char*>(data) + size),
        _registry(registry) {}

  bool atEnd() const { return _p == _end; }
  std::size_t remaining() const { return static_cast<std::size_t>(_end - _p); }
  const char* position() const { return reinterpret_cast<const char*>(_p); }

  quint8 u8() {
    need(1);
    return *_p++;
  }
  quint32 u32() {
    need(4);
    quint32 v;
    std::memcpy(&v, _p, 4);
    _p += 4;
    return v;
  }
  double f64() {
    need(8);
    double v;
    std::memcpy(&v, _p, 8);
    _p += 8;
    return v;
  }
  // `room`, when given, holds the characters of an ASCII text key (keys read in a row share it).
  BoxKey key(TextBlock* room = nullptr);
  Value value();
  // The payload of a record after its tag: the field count, then the fields, into `out` (cleared first).
  void fields(FieldTable& out, TextCache* cache = nullptr);

  // Walks one typed value without building it; accepts and refuses exactly what value() does.
  ValueShape skipValue();

 private:
  friend class RecordChecker;
  void need(std::size_t n) const {
    if (remaining() < n) overrun();
  }
  [[noreturn]] static void overrun();
  void skip(std::size_t n) {
    need(n);
    _p += n;
  }
  ValueShape skipPayload(quint8 tag);
  QString text();
  Value payload(quint8 tag);
  const unsigned char* _p;
  const unsigned char* _end;
  const TypeRegistry& _registry;
  int _depth = 0;
};

// Splits a record's payload (after its tag) into its fields when it is laid out as the writer lays
// it out: one field per rule, in the rules' order, each holding a value of a plain tag (none, integer,
// real, boolean, text, date-time) that the rule accepts. Returns the end of the payload, or nullptr
// for any other layout (which takes the general reads). `out` has room for one field per rule.
const char* plainFields(const char* data, std::size_t size, std::span<const FieldRule> rules,
                        PlainField* out);

namespace plain_detail {
// The plain tags a rule accepts, as a set of 256 bits (the same as plainFields' tables).
constexpr std::array<quint64, 4> acceptedTags(FieldRule rule) {
  std::array<quint64, 4> set{};
  const auto add = [&](quint8 tag) { set[tag >> 6] |= quint64(1) << (tag & 63); };
  using T = PlainField::Tag;
  switch (rule.kind) {
    case FieldKind::Any:
      for (quint8 tag : {T::integerTag, T::realTag, T::booleanTag, T::textTag, T::dateTimeTag}) add(tag);
      add(T::none);
      break;
    case FieldKind::Text: add(T::textTag); break;
    case FieldKind::Int: add(T::integerTag); break;
    case FieldKind::Real:
      add(T::integerTag);
      add(T::realTag);
      break;
    case FieldKind::Bool: add(T::booleanTag); break;
    case FieldKind::DateTime: add(T::dateTimeTag); break;
    default: break;  // lists, enumerations, bytes and maps take the general walk
  }
  if (rule.presence != Presence::Required) add(T::none);
  return set;
}

template <FieldRule rule, bool keep>
[[gnu::always_inline]] inline bool plainField(const unsigned char*& p, const unsigned char* end,
                                              PlainField* out) {
  if (end - p < 2 || p[0] != rule.field) return false;
  const quint8 tag = p[1];
  static constexpr std::array<quint64, 4> accepted = acceptedTags(rule);
  if (!((accepted[tag >> 6] >> (tag & 63)) & 1)) return false;
  p += 2;
  std::size_t size;
  switch (tag) {
    case PlainField::integerTag:
    case PlainField::realTag: size = 8; break;
    case PlainField::booleanTag: size = 1; break;
    case PlainField::dateTimeTag: size = 9; break;
    case PlainField::textTag: {
      if (end - p < 4) return false;
      quint32 n;
      std::memcpy(&n, p, 4);
      p += 4;
      size = n;
      break;
    }
    default: size = 0; break;
  }
  if (std::size_t(end - p) < size) return false;
  if constexpr (keep) *out = PlainField{p, static_cast<quint32>(size), tag, nullptr, nullptr};
  p += size;
  return true;
}
}  // namespace plain_detail

// plainFields for the rules of a record type's schema, known when compiling: the same walk with
// each field's checks made constants. With `keep` false, `out` may be null.
template <const auto& rules, bool keep>
const char* plainFieldsOf(const char* data, std::size_t size, PlainField* out) {
  constexpr std::size_t count = std::size(rules);
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const unsigned char* const end = p + size;
  if (p == end || *p != count) return nullptr;
  ++p;
  const bool plain = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (plain_detail::plainField<rules[I], keep>(p, end, keep ? out + I : nullptr) && ...);
  }
  (std::make_index_sequence<count>{});
  return plain ? reinterpret_cast<const char*>(p) : nullptr;
}

// Checks a record's payload (after its tag) against an adapter's field rules without building it:
// the same walk as Reader::fields, then the rules on the last value of each field number.
// Throws BoxDecodeError with the message the adapter's read would give.
class RecordChecker {
 public:
  void check(Reader& reader, std::span<const FieldRule> rules);

 private:
  struct Seen {
    quint32 stamp = 0;
    ValueShape shape;
  };
  std::array<Seen, 256> _seen{};  // by field number, valid when stamp matches
  quint32 _stamp = 0;
};

}  // namespace pm::store::codec
