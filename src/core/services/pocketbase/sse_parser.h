#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace pm {

struct SseEvent {
  QString id;     // the last event id seen on the stream
  QString event;  // "message" when the stream names none
  QString data;   // data lines joined by "\n"
};

// Incremental text/event-stream parser: feed it chunks as they arrive, in any split.
// A line, or a message's data, longer than the limit overflows the parser: it keeps nothing more and
// the stream must be dropped.
class SseParser {
 public:
  explicit SseParser(qsizetype maxLineBytes = 1024 * 1024) : _maxLineBytes(maxLineBytes) {}

  // The events completed by this chunk, up to an overflow.
  std::vector<SseEvent> feed(QByteArrayView chunk);
  // Forgets the stream's state; the limit stays.
  void reset();
  bool overflowed() const { return _overflowed; }
  qsizetype maxLineBytes() const { return _maxLineBytes; }

 private:
  void processLine(const QByteArray& line, std::vector<SseEvent>& out);

  void overflow();

  qsizetype _maxLineBytes;
  bool _overflowed = false;
  QByteArray _line;
  bool _afterCR = false;
  bool _started = false;
  QString _lastId;
  QString _event;
  QString _data;
  qsizetype _dataBytes = 0;
  bool _hasData = false;
};

}  // namespace pm
