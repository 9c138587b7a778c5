#pragma once

#include "core/utils/error.h"

#include <QString>

#include <compare>
#include <cstdint>

namespace pm::store {

// A key of a box: an unsigned 32-bit integer or a text of at most 255 ASCII bytes.
// Integer keys sort before text keys; text keys sort in text order.
class BoxKey {
 public:
  BoxKey(quint32 key) : _int(key), _isInt(true) {}  // NOLINT: keys convert implicitly
  BoxKey(int key) : _int(static_cast<quint32>(key)), _isInt(true) {  // NOLINT
    if (key < 0) throw Error(QStringLiteral("box keys are not negative: %1").arg(key));
  }
  BoxKey(const QString& key) : _text(key) {}         // NOLINT
  BoxKey(QString&& key) : _text(std::move(key)) {}   // NOLINT
  BoxKey(const char* key) : _text(QString::fromUtf8(key)) {}  // NOLINT

  bool isInt() const { return _isInt; }
  bool isText() const { return !_isInt; }
  quint32 toInt() const { return _int; }
  const QString& text() const { return _text; }
  QString toString() const { return _isInt ? QString::number(_int) : _text; }

  // The first four code units of a text key (or the integer), packed so that comparing prefixes
  // agrees with comparing keys of the same kind whenever the prefixes differ.
  quint64 orderPrefix() const {
    if (_isInt) return _int;
    quint64 p = 0;
    const qsizetype n = _text.size();
    const QChar* d = _text.constData();
    for (int i = 0; i < 4; ++i) p = (p << 16) | (i < n ? d[i].unicode() : 0u);
    return p;
  }

  friend bool operator==(const BoxKey& a, const BoxKey& b) {
    return a._isInt == b._isInt && (a._isInt ? a._int == b._int : a._text == b._text);
  }
  friend bool operator<(const BoxKey& a, const BoxKey& b) {
    if (a._isInt != b._isInt) return a._isInt;
    return a._isInt ? a._int < b._int : QString::compare(a._text, b._text, Qt::CaseSensitive) < 0;
  }

 private:
  QString _text;
  quint32 _int = 0;
  bool _isInt = false;
};

}  // namespace pm::store
