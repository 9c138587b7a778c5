#pragma once

#include <QDateTime>
#include <QString>

#include <cstring>

namespace pm::store {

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
  QString text(LastText* last = nullptr) const;
  // Whether a text field holds exactly the non-empty `s`.
  bool holds(const QString& s) const;

 private:
  QString decoded() const;
};

// One allocation for the texts of one record, or of many records read in a row, which their
// strings share: texts then cost one allocation per block instead of one each, and copies of a
// record touch one reference count. Each text is followed by the terminator QString keeps. A string
// changed later detaches as usual.
class TextBlock {
 public:
  // `chunk`: the least room made at once, in characters (0: just what each record needs).
  explicit TextBlock(qsizetype chunk = 0) : _chunk(chunk) {}
  // Makes room for the texts among `fields` and points them at it.
  void makeRoom(PlainField* fields, std::size_t count);
  // A string of the n ASCII bytes, in the room made for it.
  QString take(const unsigned char* ascii, quint32 n);
  // The same, making its room first.
  QString add(const unsigned char* ascii, quint32 n);

 private:
  void makeRoom(qsizetype room);
  QString _block;
  char16_t* _next = nullptr;
  char16_t* _end = nullptr;
  qsizetype _chunk = 0;
};

}  // namespace pm::store
