#pragma once

#include <QDateTime>
#include <QString>

#include <cstring>

namespace pm::store {

// One field of a stored record laid out as the writer lays it out (see codec::plainFields): its
// tag and its payload, a text's payload being the bytes after its byte count. A record in that
// layout is read field by field straight from the file's bytes, with no typed values between.
struct PlainField {
  enum Tag : quint8 { none = 0, integerTag = 1, realTag = 2, booleanTag = 3, textTag = 4, dateTimeTag = 18 };

  const unsigned char* bytes = nullptr;
  quint32 size = 0;
  quint8 tag = none;

  bool isNone() const { return tag == none; }
  qint64 integer() const;  // an integer field
  double real() const;     // a real or an integer field
  bool boolean() const { return bytes[0] != 0; }
  QDateTime dateTime() const;
  // `last`, when given, holds the text this field had in the record read before: an equal text
  // shares its string instead of making one more.
  QString text(QString* last = nullptr) const;
};

}  // namespace pm::store
