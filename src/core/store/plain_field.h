#pragma once

#include <QDateTime>
#include <QString>

#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pm::store {

// Stored texts are plain ASCII as a rule: these take eight bytes at a time (the last eight again
// when the length is not a multiple), reading and writing nothing outside the n.
namespace ascii {

#if defined(__SSE2__)
// Eight bytes from `p` widened to eight characters; their bits are or-ed into `high`.
inline __m128i widened8(const unsigned char* p, quint64& high) {
  quint64 v;
  std::memcpy(&v, p, 8);
  high |= v;
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
}
#endif

// Writes the n bytes widened to `out`; false when one is not ASCII (`out` then holds garbage).
inline bool widen(char16_t* out, const unsigned char* bytes, quint32 n) {
#if defined(__SSE2__)
  if (n >= 8) {
    quint64 high = 0;
    const auto eight = [&](quint32 i) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), widened8(bytes + i, high));
    };
    quint32 i = 0;
    for (; i + 8 <= n; i += 8) eight(i);
    if (i < n) eight(n - 8);
    return (high & 0x8080808080808080ull) == 0;
  }
#endif
  unsigned char high = 0;
  for (quint32 i = 0; i < n; ++i) {
    out[i] = bytes[i];
    high |= bytes[i];
  }
  return high < 0x80;
}

// Whether a string holds exactly these bytes, all of them ASCII.
inline bool same(const QString& s, const unsigned char* bytes, quint32 n) {
  if (s.size() != qsizetype(n)) return false;
  const char16_t* d = reinterpret_cast<const char16_t*>(s.constData());
#if defined(__SSE2__)
  if (n >= 8) {
    quint64 high = 0;
    const auto eight = [&](quint32 i) {
      const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      return _mm_movemask_epi8(_mm_cmpeq_epi16(widened8(bytes + i, high), held)) == 0xFFFF;
    };
    quint32 i = 0;
    for (; i + 8 <= n; i += 8)
      if (!eight(i)) return false;
    if (i < n && !eight(n - 8)) return false;
    return (high & 0x8080808080808080ull) == 0;
  }
#endif
  for (quint32 i = 0; i < n; ++i)
    if (bytes[i] >= 0x80 || d[i] != bytes[i]) return false;
  return true;
}

}  // namespace ascii

class LocalTimes;
class TextBlock;

// The text a field had in the record read before, which an equal text shares, and how many records
// in a row it has differed.
struct LastText {
  QString text;
  quint8 misses = 0;
};

// One field of a stored record laid out as the writer lays it out (see codec::plainFields): its
// tag and its payload, a text's payload being the bytes after its byte count. A record in that
// layout is read field by field straight from the file's bytes, with no typed values between.
struct PlainField {
  enum Tag : quint8 { none = 0, integerTag = 1, realTag = 2, booleanTag = 3, textTag = 4, dateTimeTag = 18 };

  // No initialisers: a record's fields are set up whole by plainFields, not cleared before.
  const unsigned char* bytes;
  quint32 size;
  quint8 tag;
  TextBlock* block;   // where a text's characters go, when texts read together share one
  LocalTimes* times;  // makes a local date-time, when many records are read in a row

  bool isNone() const { return tag == none; }
  qint64 integer() const;  // an integer field
  double real() const;     // a real or an integer field
  bool boolean() const { return bytes[0] != 0; }
  QDateTime dateTime() const;
  // `last`, when given, holds the text this field had in the record read before: an equal text
  // shares its string instead of making one more.
  inline QString text(LastText* last = nullptr) const;
  // Whether a text field holds exactly the non-empty `s`.
  bool holds(const QString& s) const { return size > 0 && ascii::same(s, bytes, size); }

 private:
  inline QString decoded() const;
  QString decodedAnyhow() const;  // any text, ASCII or not
};

// One allocation for the texts of one record, or of many records read in a row, which their
// strings share: texts then cost one allocation per block instead of one each, and copies of a
// record touch one reference count. Each text is followed by the terminator QString keeps. A string
// changed later detaches as usual.
//
// The block's references for the strings it hands out are counted in one step when it is made
// (as many as it could hold), and those not handed out are given back when the next block or the
// end comes: a reference count changed per string would wait on every write before it.
class TextBlock {
 public:
  // `chunk`: the least room made at once, in characters (0: just what each record needs).
  explicit TextBlock(qsizetype chunk = 0) : _chunk(chunk) {}
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock() { giveBackSpare(); }

  // Makes room for the texts among `fields` and points them at it.
  void makeRoom(PlainField* fields, std::size_t count);
  // A string of the n bytes in the room made for it, when they are all ASCII (else null, with
  // nothing taken).
  std::optional<QString> take(const unsigned char* bytes, quint32 n) {
    Q_ASSERT(n > 0 && _end - _next >= qsizetype(n) + 1 && _spare > 0);
    char16_t* const start = _next;
    if (!ascii::widen(start, bytes, n)) return std::nullopt;
    start[n] = u'\0';
    _next += n + 1;
    --_spare;  // the new string's reference, counted when the block was made
    return QString(QString::DataPointer(_block.data_ptr().d_ptr(), start, n));
  }
  // The same, making its room first.
  std::optional<QString> add(const unsigned char* bytes, quint32 n) {
    makeRoom(qsizetype(n) + 1);
    return take(bytes, n);
  }

 private:
  void makeRoom(qsizetype room);
  void giveBackSpare();

  QString _block;
  char16_t* _next = nullptr;
  char16_t* _end = nullptr;
  qsizetype _chunk = 0;
  int _spare = 0;  // references counted on _block's data and not handed out yet
};

QString PlainField::text(LastText* last) const {
  if (!last || size > 64) return decoded();
  // A field that keeps changing (an id) is compared no more, but tried again every 256 records.
  constexpr quint8 giveUp = 16;
  if (last->misses >= giveUp) {
    ++last->misses;
    return decoded();
  }
  if (ascii::same(last->text, bytes, size)) {
    last->misses = 0;
    return last->text;
  }
  ++last->misses;
  last->text = decoded();
  return last->text;
}

QString PlainField::decoded() const {
  if (block && size > 0) {
    if (std::optional<QString> s = block->take(bytes, size)) return std::move(*s);
  }
  return decodedAnyhow();
}

}  // namespace pm::store
