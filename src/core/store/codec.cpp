#include "core/store/codec.h"

#include "core/store/local_times.h"
#include "core/store/store_errors.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <array>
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

namespace {
// zlib's CRC-32, in chunks (it takes the length as uInt).
quint32 zlibCrc32(quint32 crc, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = static_cast<quint32>(::crc32(crc, data, chunk));
    data += chunk;
    size -= chunk;
  }
  return crc;
}

// The byte-at-a-time table of the reflected polynomial.
constexpr std::array<quint32, 256> crcTable = [] {
  std::array<quint32, 256> t{};
  for (quint32 i = 0; i < 256; ++i) {
    quint32 c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PM_CRC_CLMUL 1
// Frames are a few hundred bytes, where zlib spends more time getting started than checksumming;
// folding 16 bytes at a time with carry-less multiplication (constants: powers of x modulo the
// reflected polynomial) makes checking every frame of a box about as cheap as one pass over it.

// Leading zero bytes leave a zero register unchanged, so a message of any length can be folded
// as whole 16-byte blocks: put zeros before it and start from the register that those zeros
// turn into the usual initial one. Each entry undoes that many zero bytes from 0xFFFFFFFF.
constexpr std::array<quint32, 16> initialForZeros = [] {
  std::array<quint32, 16> out{};
  quint32 s = 0xFFFFFFFFu;
  for (int z = 0; z < 16; ++z) {
    out[z] = s;
    // One zero byte maps s to table[s & 0xFF] ^ (s >> 8); the table's top bytes are all different.
    quint32 index = 0;
    while ((crcTable[index] >> 24) != (s >> 24)) ++index;
    s = ((s ^ crcTable[index]) << 8) | index;
  }
  return out;
}();

// x^n modulo the polynomial, bit-reflected and shifted as the folding multiplications want it.
constexpr qint64 foldConstant(int n) {
  quint64 r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (quint64(1) << 32)) r ^= 0x104C11DB7ull;
  }
  quint64 reflected = 0;
  for (int i = 0; i < 32; ++i)
    if (r >> i & 1) reflected |= quint64(1) << (31 - i);
  return static_cast<qint64>(reflected << 1);
}
// Folding a 16-byte block over `blocks` later blocks: its low half moves 64 bits further than its high half.
constexpr qint64 foldLow(int blocks) { return foldConstant(128 * blocks + 32); }
constexpr qint64 foldHigh(int blocks) { return foldConstant(128 * blocks - 32); }
static_assert(foldLow(4) == 0x154442bd4 && foldHigh(4) == 0x1c6e41596 && foldLow(1) == 0x1751997d0 &&
              foldHigh(1) == 0x0ccaa009e && foldConstant(64) == 0x163cd6124);

__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i times(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}
// The register after `first` (16 bytes) and then `rest` (a multiple of 16, at least 48) from `state`.
__attribute__((target("pclmul,sse4.1"))) quint32 foldCrc32(quint32 state, const unsigned char* first,
                                                          const unsigned char* p, std::size_t size) {
  // by[n] folds a block over n later blocks.
  const __m128i by[7] = {
      _mm_setzero_si128(),
      _mm_set_epi64x(foldHigh(1), foldLow(1)),
      _mm_set_epi64x(foldHigh(2), foldLow(2)),
      _mm_set_epi64x(foldHigh(3), foldLow(3)),
      _mm_set_epi64x(foldHigh(4), foldLow(4)),
      _mm_set_epi64x(foldHigh(5), foldLow(5)),
      _mm_set_epi64x(foldHigh(6), foldLow(6)),
  };
  const __m128i k5 = _mm_set_epi64x(0, foldConstant(64));
  const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);  // mu, P
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(load(first), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = load(p);
  __m128i x3 = load(p + 16);
  __m128i x4 = load(p + 32);
  p += 48;
  size -= 48;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = _mm_xor_si128(times(x1, by[4]), load(p));
    x2 = _mm_xor_si128(times(x2, by[4]), load(p + 16));
    x3 = _mm_xor_si128(times(x3, by[4]), load(p + 32));
    x4 = _mm_xor_si128(times(x4, by[4]), load(p + 48));
  }
  // The four lanes and the up to three blocks left, each folded straight to the last block.
  const int left = static_cast<int>(size / 16);
  __m128i x = _mm_xor_si128(_mm_xor_si128(times(x1, by[3 + left]), times(x2, by[2 + left])),
                            _mm_xor_si128(times(x3, by[1 + left]), left > 0 ? times(x4, by[left]) : x4));
  for (int i = 0; i < left; ++i) {
    const __m128i block = load(p + 16 * i);
    x = _mm_xor_si128(x, i + 1 < left ? times(block, by[left - 1 - i]) : block);
  }

  // 128 to 64 bits, 64 to 32 bits, then Barrett reduction.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, by[1], 0x10), _mm_srli_si128(x, 8));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00), _mm_srli_si128(x, 4));
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10), mask32);
  t = _mm_clmulepi64_si128(t, poly, 0x00);
  return static_cast<quint32>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}

const bool hasClmul = [] {
  __builtin_cpu_init();  // may run before the runtime's own start-up code
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();
#endif
}  // namespace

quint32 crc32(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
#ifdef PM_CRC_CLMUL
  if (size >= 64 && hasClmul) {
    const std::size_t head = size % 16;
    if (head == 0) return ~foldCrc32(0xFFFFFFFFu, p, p + 16, size - 16);
    alignas(16) unsigned char first[16] = {};
    std::memcpy(first + (16 - head), p, head);
    return ~foldCrc32(initialForZeros[16 - head], first, p + head, size - head);
  }
#endif
  if (size < 64) {
    quint32 state = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) state = crcTable[(state ^ p[i]) & 0xFF] ^ (state >> 8);
    return ~state;
  }
  return zlibCrc32(0, p, size);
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

void Reader::overrun() { fail(QStringLiteral("a value runs past the end of its frame")); }

namespace {
// Whether a string holds exactly these UTF-8 bytes, for plain ASCII bytes.
bool sameAscii(const QString& s, const unsigned char* bytes, quint32 n) { return ascii::same(s, bytes, n); }

bool isAscii(const unsigned char* bytes, quint32 n) {
  unsigned char high = 0;
  for (quint32 i = 0; i < n; ++i) high |= bytes[i];
  return high < 0x80;
}

// Stored texts are plain ASCII as a rule, which widens faster than it decodes as UTF-8.
QString decodeText(const char* data, quint32 n) {
  return isAscii(reinterpret_cast<const unsigned char*>(data), n)
             ? QString::fromLatin1(data, static_cast<qsizetype>(n))
             : QString::fromUtf8(data, static_cast<qsizetype>(n));
}
}  // namespace

QString Reader::text() {
  const quint32 n = u32();
  need(n);
  QString s = decodeText(reinterpret_cast<const char*>(_p), n);
  _p += n;
  return s;
}

BoxKey Reader::key(TextBlock* room) {
  const quint8 kind = u8();
  if (kind == 0) return BoxKey(u32());
  if (kind != 1) fail(QStringLiteral("unknown key form %1").arg(kind));
  const quint8 n = u8();
  need(n);
  std::optional<QString> shared = room && n > 0 ? room->add(_p, n) : std::nullopt;
  QString s = shared ? std::move(*shared) : decodeText(reinterpret_cast<const char*>(_p), n);
  _p += n;
  return BoxKey(std::move(s));
}

Value Reader::value() { return payload(u8()); }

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
        QString& last = cache->lastByField[number].text;
        if (!sameAscii(last, _p + 5, n)) last = decodeText(reinterpret_cast<const char*>(_p + 5), n);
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

// ---- Walking without building ----

ValueShape Reader::skipValue() { return skipPayload(u8()); }

ValueShape Reader::skipPayload(quint8 tag) {
  if (++_depth > maxDepth) fail(QStringLiteral("values nested too deeply"));
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } guard{_depth};

  using K = Value::Kind;
  switch (tag) {
    case tagNone: return {K::None};
    case tagInt: skip(8); return {K::Int};
    case tagReal: skip(8); return {K::Real};
    case tagBool: skip(1); return {K::Bool};
    case tagText: skip(u32()); return {K::Text};
    case tagBytes: skip(u32()); return {K::Bytes};
    case tagIntList: skip(std::size_t(u32()) * 8); return {K::IntList};
    case tagRealList: skip(std::size_t(u32()) * 8); return {K::RealList};
    case tagBoolList: skip(u32()); return {K::BoolList};
    case tagTextList: {
      const quint32 n = u32();
      need(std::size_t(n) * 4);
      for (quint32 i = 0; i < n; ++i) skip(u32());
      return {K::TextList};
    }
    case tagList: {
      const quint32 n = u32();
      need(n);
      quint8 all = ValueShape::allText | ValueShape::allInt | ValueShape::allReal | ValueShape::allBool;
      for (quint32 i = 0; i < n; ++i) {
        const K k = skipValue().kind;
        if (k != K::Text) all &= ~ValueShape::allText;
        if (k != K::Int) all &= ~ValueShape::allInt;
        if (k != K::Int && k != K::Real) all &= ~ValueShape::allReal;
        if (k != K::Bool) all &= ~ValueShape::allBool;
      }
      return {K::List, 0, all};
    }
    case tagMap: {
      const quint32 n = u32();
      need(std::size_t(n) * 2);
      bool textToInt = true;
      for (quint32 i = 0; i < n; ++i) {
        const K key = skipValue().kind;
        const K value = skipValue().kind;
        textToInt = textToInt && key == K::Text && value == K::Int;
      }
      return {K::Map, 0, textToInt ? quint8(ValueShape::textToInt) : quint8(0)};
    }
    case tagLegacyDateTime: skip(8); return {K::DateTime};
    case tagDateTime:
      skip(8);
      skip(1);
      return {K::DateTime};
    default: break;
  }
  if (tag >= firstRecordTag) {
    const quint8 typeId = static_cast<quint8>(tag - firstRecordTag);
    switch (_registry.kind(typeId)) {
      case TypeRegistry::Kind::Enum: skip(1); return {K::Enum, typeId};
      case TypeRegistry::Kind::Record: {
        const quint8 count = u8();
        for (int i = 0; i < count; ++i) {
          u8();
          skipValue();
        }
        return {K::Record, typeId};
      }
      case TypeRegistry::Kind::Unknown: break;
    }
  }
  fail(QStringLiteral("unknown type tag %1").arg(tag));
}

namespace {
const char* expectedName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Any: return "a value";
    case FieldKind::Text: return "a text";
    case FieldKind::Int: return "an integer";
    case FieldKind::Real: return "a real number";
    case FieldKind::Bool: return "a boolean";
    case FieldKind::DateTime: return "a date-time";
    case FieldKind::TextList: return "a list of texts";
    case FieldKind::IntList: return "a list of integers";
    case FieldKind::RealList: return "a list of real numbers";
    case FieldKind::Enum: return "an enumeration";
    case FieldKind::Bytes: return "bytes";
    case FieldKind::IntMap: return "a map";
  }
  return "a value";
}

// Whether the read of that kind succeeds on a value of this shape (see Value's as... reads).
bool accepts(const FieldRule& rule, const ValueShape& s) {
  using K = Value::Kind;
  switch (rule.kind) {
    case FieldKind::Any: return true;
    case FieldKind::Text: return s.kind == K::Text;
    case FieldKind::Int: return s.kind == K::Int;
    case FieldKind::Real: return s.kind == K::Real || s.kind == K::Int;
    case FieldKind::Bool: return s.kind == K::Bool;
    case FieldKind::DateTime: return s.kind == K::DateTime;
    case FieldKind::TextList: return s.kind == K::TextList || (s.kind == K::List && (s.elements & ValueShape::allText));
    case FieldKind::IntList: return s.kind == K::IntList || (s.kind == K::List && (s.elements & ValueShape::allInt));
    case FieldKind::RealList:
      return s.kind == K::RealList || s.kind == K::IntList || (s.kind == K::List && (s.elements & ValueShape::allReal));
    case FieldKind::Enum: return s.kind == K::Enum && s.typeId == rule.enumTypeId;
    case FieldKind::Bytes: return s.kind == K::Bytes;
    case FieldKind::IntMap: return s.kind == K::Map && (s.elements & ValueShape::textToInt);
  }
  return false;
}

QString describe(const ValueShape& s) {
  QString out = QString::fromLatin1(kindName(s.kind));
  if (s.kind == Value::Kind::Record || s.kind == Value::Kind::Enum) out += QStringLiteral(" of type id %1").arg(s.typeId);
  return out;
}
}  // namespace

namespace {
// Plain values: the tags a record's fields mostly hold, with the kind each reads as and the size of
// its payload (for a text, of its byte count).
constexpr quint8 notPlain = 0xFF;
constexpr quint32 bit(Value::Kind kind) { return 1u << static_cast<int>(kind); }
constexpr std::array<quint8, 256> plainKind = [] {
  std::array<quint8, 256> t{};
  t.fill(notPlain);
  t[tagNone] = quint8(Value::Kind::None);
  t[tagInt] = quint8(Value::Kind::Int);
  t[tagReal] = quint8(Value::Kind::Real);
  t[tagBool] = quint8(Value::Kind::Bool);
  t[tagText] = quint8(Value::Kind::Text);
  t[tagDateTime] = quint8(Value::Kind::DateTime);
  return t;
}();
constexpr std::array<quint8, 256> plainSize = [] {
  std::array<quint8, 256> t{};
  t[tagInt] = 8;
  t[tagReal] = 8;
  t[tagBool] = 1;
  t[tagText] = 4;
  t[tagDateTime] = 9;
  return t;
}();
// The plain kinds each rule kind accepts (none aside); the list and enumeration kinds take the general walk.
constexpr std::array<quint32, 12> plainKindsFor = [] {
  using K = Value::Kind;
  std::array<quint32, 12> t{};
  t[int(FieldKind::Any)] = bit(K::None) | bit(K::Int) | bit(K::Real) | bit(K::Bool) | bit(K::Text) | bit(K::DateTime);
  t[int(FieldKind::Text)] = bit(K::Text);
  t[int(FieldKind::Int)] = bit(K::Int);
  t[int(FieldKind::Real)] = bit(K::Int) | bit(K::Real);
  t[int(FieldKind::Bool)] = bit(K::Bool);
  t[int(FieldKind::DateTime)] = bit(K::DateTime);
  return t;
}();
}  // namespace

namespace {
// The walk of plainFields, keeping the fields or not.
template <bool keep>
const char* walkPlain(const unsigned char* p, const unsigned char* end, std::span<const FieldRule> rules,
                      PlainField* out) {
  using K = Value::Kind;
  if (p == end || *p != rules.size()) return nullptr;
  ++p;
  for (const FieldRule& rule : rules) {
    if (end - p < 2) return nullptr;
    const quint8 tag = p[1];
    const quint8 kind = plainKind[tag];
    const quint32 allowed = plainKindsFor[static_cast<int>(rule.kind)] |
                            (rule.presence != Presence::Required ? bit(K::None) : 0u);
    if (p[0] != rule.field || kind == notPlain || !((allowed >> kind) & 1u)) return nullptr;
    p += 2;
    std::size_t size = plainSize[tag];
    if (std::size_t(end - p) < size) return nullptr;
    if (tag == tagText) {
      quint32 n;
      std::memcpy(&n, p, 4);
      p += 4;
      size = n;
      if (std::size_t(end - p) < size) return nullptr;
    }
    if constexpr (keep) *out++ = PlainField{p, static_cast<quint32>(size), tag, nullptr, nullptr};
    p += size;
  }
  return reinterpret_cast<const char*>(p);
}
}  // namespace

const char* plainFields(const char* data, std::size_t size, std::span<const FieldRule> rules,
                        PlainField* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  return walkPlain<true>(p, p + size, rules, out);
}

void RecordChecker::check(Reader& reader, std::span<const FieldRule> rules) {
  if (++_stamp == 0) {  // wrapped: forget every old stamp
    _seen.fill(Seen{});
    _stamp = 1;
  }
  using K = Value::Kind;
  const unsigned char* const start = reader._p;
  const unsigned char* const end = reader._end;
  if (start == end) Reader::overrun();
  // The usual record, as the writer lays it out; anything else takes the general walk below.
  if (const char* after = walkPlain<false>(start, end, rules, nullptr)) {
    reader._p = reinterpret_cast<const unsigned char*>(after);
    return;
  }

  // Plain values are walked here, on local pointers; the rest by skipPayload.
  const unsigned char* p = start;
  const quint8 count = *p++;
  const quint32 stamp = _stamp;
  Seen* const seen = _seen.data();
  for (int i = 0; i < count; ++i) {
    if (end - p < 2) Reader::overrun();
    const quint8 number = p[0];
    const quint8 tag = p[1];
    p += 2;
    K kind;
    std::size_t size;
    switch (tag) {
      case tagNone: kind = K::None; size = 0; break;
      case tagInt: kind = K::Int; size = 8; break;
      case tagReal: kind = K::Real; size = 8; break;
      case tagBool: kind = K::Bool; size = 1; break;
      case tagDateTime: kind = K::DateTime; size = 9; break;
      case tagText: {
        if (end - p < 4) Reader::overrun();
        quint32 n;
        std::memcpy(&n, p, 4);
        p += 4;
        kind = K::Text;
        size = n;
        break;
      }
      default: {
        reader._p = p;
        const ValueShape shape = reader.skipPayload(tag);
        p = reader._p;
        seen[number] = Seen{stamp, shape};  // a later entry wins, as in FieldTable::find
        continue;
      }
    }
    if (std::size_t(end - p) < size) Reader::overrun();
    p += size;
    seen[number] = Seen{stamp, ValueShape{kind}};
  }
  reader._p = p;
  for (const FieldRule& rule : rules) {
    const Seen& seen = _seen[rule.field];
    const bool present = seen.stamp == _stamp;
    if (!present || seen.shape.kind == Value::Kind::None) {
      if (rule.presence == Presence::Required || (rule.presence == Presence::Present && !present))
        fail(QStringLiteral("required field %1 is missing").arg(rule.field));
      continue;
    }
    if (accepts(rule, seen.shape)) continue;
    if (rule.kind == FieldKind::IntMap && seen.shape.kind == Value::Kind::Map)
      fail(QStringLiteral("field %1: expected a map of texts to integers").arg(rule.field));
    if (rule.kind == FieldKind::Enum)
      fail(QStringLiteral("field %1: expected an enumeration of type id %2, found %3")
               .arg(rule.field)
               .arg(rule.enumTypeId)
               .arg(describe(seen.shape)));
    fail(QStringLiteral("field %1: expected %2, found %3")
             .arg(rule.field)
             .arg(QString::fromLatin1(expectedName(rule.kind)), describe(seen.shape)));
  }
}

}  // namespace pm::store::codec

namespace pm::store {

namespace {
double storedDouble(const unsigned char* bytes) {
  double v;
  std::memcpy(&v, bytes, 8);
  return v;
}
}  // namespace

// The same readings as Reader::value then Value's typed reads give.
qint64 PlainField::integer() const { return codec::truncateToInt(storedDouble(bytes)); }

double PlainField::real() const {
  return tag == integerTag ? static_cast<double>(integer()) : storedDouble(bytes);
}

QDateTime PlainField::dateTime() const {
  const bool utc = bytes[8] != 0;
  if (times && !utc) return times->at(integer());
  return DateTimeValue{integer(), utc, false}.toDateTime();
}

QString PlainField::decodedAnyhow() const {
  return codec::decodeText(reinterpret_cast<const char*>(bytes), size);
}

void TextBlock::makeRoom(PlainField* fields, std::size_t count) {
  qsizetype room = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (fields[i].tag != PlainField::textTag || fields[i].size == 0) continue;
    room += qsizetype(fields[i].size) + 1;
    fields[i].block = this;
  }
  makeRoom(room);
}

void TextBlock::makeRoom(qsizetype room) {
  if (room == 0 || _end - _next >= room) return;
  giveBackSpare();
  const qsizetype size = std::max(room, _chunk);
  _block = QString(size, Qt::Uninitialized);
  _next = reinterpret_cast<char16_t*>(_block.data());
  _end = _next + size;
  // Each text takes at least two characters (one and its terminator).
  _spare = static_cast<int>(std::min<qsizetype>(size / 2, std::numeric_limits<int>::max() / 2));
  _block.data_ptr().d_ptr()->ref_.fetchAndAddRelaxed(_spare);
}

void TextBlock::giveBackSpare() {
  // _block holds a reference of its own, so the count stays above zero.
  if (_spare > 0) _block.data_ptr().d_ptr()->ref_.fetchAndSubRelease(_spare);
  _spare = 0;
}

}  // namespace pm::store
