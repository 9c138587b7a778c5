#include "core/services/pocketbase/sse_parser.h"

namespace pm {

std::vector<SseEvent> SseParser::feed(QByteArrayView chunk) {
  std::vector<SseEvent> out;
  for (const char c : chunk) {
    if (_overflowed) break;
    if (_afterCR) {
      _afterCR = false;
      if (c == '\n') continue;  // the second half of a CRLF split across chunks
    }
    if (c == '\r' || c == '\n') {
      _afterCR = c == '\r';
      processLine(_line, out);
      _line.clear();
    } else if (_line.size() >= _maxLineBytes) {
      overflow();
    } else {
      _line.append(c);
    }
  }
  return out;
}

void SseParser::reset() { *this = SseParser(_maxLineBytes); }

void SseParser::overflow() {
  _overflowed = true;
  _line = QByteArray();
  _data.clear();
  _data.squeeze();
  _dataBytes = 0;
  _hasData = false;
}

void SseParser::processLine(const QByteArray& rawLine, std::vector<SseEvent>& out) {
  QByteArrayView line(rawLine);
  if (!_started) {
    _started = true;
    if (line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
  }
  if (line.isEmpty()) {
    if (_hasData) {
      out.push_back({_lastId, _event.isEmpty() ? QStringLiteral("message") : _event, _data});
    }
    _event.clear();
    _data.clear();
    _dataBytes = 0;
    _hasData = false;
    return;
  }
  if (line.startsWith(':')) return;  // comment
  const qsizetype colon = line.indexOf(':');
  QByteArrayView field = colon < 0 ? line : line.first(colon);
  QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
  if (value.startsWith(' ')) value = value.sliced(1);
  const QString text = QString::fromUtf8(value);
  if (field == "event") {
    _event = text;
  } else if (field == "data") {
    _dataBytes += value.size() + 1;
    if (_dataBytes > _maxLineBytes) {
      overflow();
      return;
    }
    if (_hasData) _data += QLatin1Char('\n');
    _data += text;
    _hasData = true;
  } else if (field == "id") {
    if (!text.contains(QChar(0))) _lastId = text;
  }
  // "retry" and unknown fields are ignored.
}

}  // namespace pm
