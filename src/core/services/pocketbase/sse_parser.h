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
class SseParser {
 public:
  std::vector<SseEvent> feed(QByteArrayView chunk);
  void reset();

 private:
  void processLine(const QByteArray& line, std::vector<SseEvent>& out);

  QByteArray _line;
  bool _afterCR = false;
  bool _started = false;
  QString _lastId;
  QString _event;
  QString _data;
  bool _hasData = false;
};

}  // namespace pm
