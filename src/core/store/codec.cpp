#include "core/store/codec.h"

#include "core/store/store_errors.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace pm::store::codec {

static_assert(std::endian::native == std::endian::little, "box files are little-endian; this build assumes so");

namespace {
// Nesting deeper than this is taken as damage rather than data.
constexpr int maxDepth = 64;

enum Tag : quint8 {
  tagNone = 0,
  tagInt = 1,
  tagReal = 2,
  tagBool = 3,
  tagText = 4,
  tagBytes = 5,
  tagIntList = 6,
  tagRealList = 7,
  tagBoolList = 8,
  tagTextList = 9,
  tagList = 10,
  tagMap = 11,
  tagLegacyDateTime = 16,
  tagDateTime = 18,
};

[[noreturn]] void fail(const QString& what) { throw BoxDecodeError(what); }
}  // namespace

quint32 crc32(const char* data, std::size_t size) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; feed large buffers in chunks.
  while (size > 0) {
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<quint32>(crc);
}

qint64 truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(value);  // truncates toward zero
}

// ---- Writer ----

void Writer::u32(quint32 v) {
  char b[4];
  std::memcpy(b, &v, 4);
  _buf.append(b, 4);
}

void Writer::f64(double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  _buf.append(b, 8);
}

void Writer::text(const QString& s) {
  const QByteArray utf8 = s.toUtf8();
  u32(static_cast<quint32>(utf8.size()));
  _buf.append(utf8);
}

void Writer::key(const BoxKey& key) {
  if (key.isInt()) {
    u8(0);
    u32(key.toInt());
    return;
  }
  const QString& text = key.text();
  if (text.size() > maxTextKeyBytes) throw Error(QStringLiteral("box key longer than 255 characters: %1").arg(text));
  u8(1);
  u8(static_cast<quint8>(text.size()));
  for (QChar c : text) {
    if (c.unicode() > 0x7F) throw Error(QStringLiteral("box key is not plain ASCII text: %1").arg(text));
    _buf.append(static_cast<char>(c.unicode()));
  }
}

void Writer::checkType(quint8 typeId, TypeRegistry::Kind kind) {
  if (typeId > maxTypeId || _registry.kind(typeId) != kind)
    throw Error(QStringLiteral("type id %1 has no registered adapter").arg(typeId));
}

void Writer::record(quint8 typeId, const FieldTable& fields) {
  checkType(typeId, TypeRegistry::Kind::Record);
  if (fields.size() > 255) throw Error(QStringLiteral("a record holds more than 255 fields"));
  tag(static_cast<quint8>(typeId + firstRecordTag));
  u8(static_cast<quint8>(fields.size()));
  for (const auto& [number, v] : fields.entries()) {
    u8(number);
    value(v);
  }
}

void Writer::value(const Value& v) {
  if (++_depth > maxDepth) {
    _depth = 0;
    throw Error(QStringLiteral("value nested too deeply"));
  }
  switch (v.kind()) {
    case Value::Kind::None: tag(tagNone); break;
    case Value::Kind::Int:
      tag(tagInt);
      f64(static_cast<double>(*v.asInt()));
      break;
    case Value::Kind::Real:
      tag(tagReal);
      f64(*v.asReal());
      break;
    case Value::Kind::Bool:
      tag(tagBool);
      u8(*v.asBool() ? 1 : 0);
      break;
    case Value::Kind::Text:
      tag(tagText);
      text(*v.asText());
      break;
    case Value::Kind::Bytes: {
      const QByteArray b = *v.asBytes();
      tag(tagBytes);
      u32(static_cast<quint32>(b.size()));
      _buf.append(b);
      break;
    }
    case Value::Kind::IntList: {
      const auto l = *v.asIntList();
      tag(tagIntList);
      u32(static_cast<quint32>(l.size()));
      for (qint64 i : l) f64(static_cast<double>(i));
      break;
    }
    case Value::Kind::RealList: {
      const auto l = *v.asRealList();
      tag(tagRealList);
      u32(static_cast<quint32>(l.size()));
      for (double d : l) f64(d);
      break;
    }
    case Value::Kind::BoolList: {
      const auto l = *v.asBoolList();
      tag(tagBoolList);
      u32(static_cast<quint32>(l.size()));
      for (bool b : l) u8(b ? 1 : 0);
      break;
    }
    case Value::Kind::TextList: {
      const auto l = *v.asTextList();
      tag(tagTextList);
      u32(static_cast<quint32>(l.size()));
      for (const QString& s : l) text(s);
      break;
    }
    case Value::Kind::List: {
      const auto l = *v.asList();
      tag(tagList);
      u32(static_cast<quint32>(l.size()));
      for (const Value& e : l) value(e);
      break;
    }
    case Value::Kind::Map: {
      const ValueMap& m = *v.asMap();
      tag(tagMap);
      u32(static_cast<quint32>(m.size()));
      for (const auto& [k, e] : m) {
        value(k);
        value(e);
      }
      break;
    }
    case Value::Kind::DateTime: {
      const DateTimeValue d = *v.asDateTimeValue();
      if (d.legacy) {
        tag(tagLegacyDateTime);
        f64(static_cast<double>(d.msecsSinceEpoch));
      } else {
        tag(tagDateTime);
        f64(static_cast<double>(d.msecsSinceEpoch));
        u8(d.utc ? 1 : 0);
      }
      break;
    }
    case Value::Kind::Record: {
      const RecordValue* r = v.asRecord();
      record(r->typeId, r->fields ? *r->fields : FieldTable());
      break;
    }
    case Value::Kind::Enum: {
      const EnumValue e = *v.asEnum();
      checkType(e.typeId, TypeRegistry::Kind::Enum);
      tag(static_cast<quint8>(e.typeId + firstRecordTag));
      u8(e.index);
      break;
    }
  }
  --_depth;
}

qsizetype Writer::beginFrame() {
  const qsizetype start = _buf.size();
  u32(0);  // patched by endFrame
  return start;
}

quint32 Writer::endFrame(qsizetype start) {
  const qsizetype length = _buf.size() - start + 4;
  if (length > static_cast<qsizetype>(std::numeric_limits<quint32>::max()))
    throw Error(QStringLiteral("a frame larger than 4 GiB cannot be stored"));
  const quint32 l = static_cast<quint32>(length);
  std::memcpy(_buf.data() + start, &l, 4);
  u32(crc32(_buf.constData() + start, static_cast<std::size_t>(length - 4)));
  return l;
}

// ---- Reader ----

void Reader::need(std::size_t n) const {
  if (remaining() < n) fail(QStringLiteral("a value runs past the end of its frame"));
}

quint8 Reader::u8() {
  need(1);
  return *_p++;
}

quint32 Reader::u32() {
  need(4);
  quint32 v;
  std::memcpy(&v, _p, 4);
  _p += 4;
  return v;
}

double Reader::f64() {
  need(8);
  double v;
  std::memcpy(&v, _p, 8);
  _p += 8;
  return v;
}

QString Reader::text() {
  const quint32 n = u32();
  need(n);
  QString s = QString::fromUtf8(reinterpret_cast<const char*>(_p), static_cast<qsizetype>(n));
  _p += n;
  return s;
}

BoxKey Reader::key() {
  const quint8 kind = u8();
  if (kind == 0) return BoxKey(u32());
  if (kind != 1) fail(QStringLiteral("unknown key form %1").arg(kind));
  const quint8 n = u8();
  need(n);
  QString s = QString::fromUtf8(reinterpret_cast<const char*>(_p), n);
  _p += n;
  return BoxKey(std::move(s));
}

Value Reader::value() { return payload(u8()); }

namespace {
// Whether a string holds exactly these UTF-8 bytes, for plain ASCII bytes.
bool sameAscii(const QString& s, const unsigned char* bytes, quint32 n) {
  if (s.size() != qsizetype(n)) return false;
  const QChar* d = s.constData();
  for (quint32 i = 0; i < n; ++i)
    if (bytes[i] >= 0x80 || d[i].unicode() != bytes[i]) return false;
  return true;
}
}  // namespace

void Reader::fields(FieldTable& out, TextCache* cache) {
  out.clear();
  const quint8 count = u8();
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const quint8 number = u8();
    if (cache && remaining() >= 5 && *_p == tagText) {
      quint32 n;
      std::memcpy(&n, _p + 1, 4);
      if (n <= 64 && remaining() - 5 >= n) {
        QString& last = cache->lastByField[number];
        if (!sameAscii(last, _p + 5, n)) last = QString::fromUtf8(reinterpret_cast<const char*>(_p + 5), n);
        _p += 5 + n;
        out.add(number, Value::text(last));
        continue;
      }
    }
    out.add(number, value());
  }
}

Value Reader::payload(quint8 tag) {
  if (++_depth > maxDepth) fail(QStringLiteral("values nested too deeply"));
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } guard{_depth};

  switch (tag) {
    case tagNone: return Value();
    case tagInt: return Value::integer(truncateToInt(f64()));
    case tagReal: return Value::real(f64());
    case tagBool: return Value::boolean(u8() != 0);
    case tagText: return Value::text(text());
    case tagBytes: {
      const quint32 n = u32();
      need(n);
      QByteArray b(reinterpret_cast<const char*>(_p), static_cast<qsizetype>(n));
      _p += n;
      return Value::bytes(b);
    }
    case tagIntList: {
      const quint32 n = u32();
      need(std::size_t(n) * 8);
      std::vector<qint64> l(n);
      for (auto& i : l) i = truncateToInt(f64());
      return Value::intList(std::move(l));
    }
    case tagRealList: {
      const quint32 n = u32();
      need(std::size_t(n) * 8);
      std::vector<double> l(n);
      for (auto& d : l) d = f64();
      return Value::realList(std::move(l));
    }
    case tagBoolList: {
      const quint32 n = u32();
      need(n);
      std::vector<bool> l(n);
      for (quint32 i = 0; i < n; ++i) l[i] = u8() != 0;
      return Value::boolList(std::move(l));
    }
    case tagTextList: {
      const quint32 n = u32();
      need(std::size_t(n) * 4);  // every text carries at least its byte count
      QStringList l;
      l.reserve(n);
      for (quint32 i = 0; i < n; ++i) l.append(text());
      return Value::textList(l);
    }
    case tagList: {
      const quint32 n = u32();
      need(n);  // every element carries at least its tag
      ValueList l;
      l.reserve(n);
      for (quint32 i = 0; i < n; ++i) l.push_back(value());
      return Value::list(std::move(l));
    }
    case tagMap: {
      const quint32 n = u32();
      need(std::size_t(n) * 2);
      ValueMap m;
      m.reserve(n);
      for (quint32 i = 0; i < n; ++i) {
        Value k = value();
        Value v = value();
        m.emplace_back(std::move(k), std::move(v));
      }
      return Value::map(std::move(m));
    }
    case tagLegacyDateTime: return Value::dateTime(DateTimeValue{truncateToInt(f64()), false, true});
    case tagDateTime: {
      const qint64 ms = truncateToInt(f64());
      const bool utc = u8() != 0;
      return Value::dateTime(DateTimeValue{ms, utc, false});
    }
    default: break;
  }
  if (tag >= firstRecordTag) {
    const quint8 typeId = static_cast<quint8>(tag - firstRecordTag);
    switch (_registry.kind(typeId)) {
      case TypeRegistry::Kind::Enum: return Value::enumeration(typeId, u8());
      case TypeRegistry::Kind::Record: {
        FieldTable f;
        fields(f);
        return Value::record(typeId, std::move(f));
      }
      case TypeRegistry::Kind::Unknown: break;
    }
  }
  fail(QStringLiteral("unknown type tag %1").arg(tag));
}

}  // namespace pm::store::codec
