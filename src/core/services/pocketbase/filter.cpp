#include "core/services/pocketbase/filter.h"

#include "core/utils/error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace pm {

QString jsonQuote(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    switch (c) {
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\b': out += QStringLiteral("\\b"); break;
      case u'\f': out += QStringLiteral("\\f"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      default: {
        const bool high = QChar::isHighSurrogate(c);
        const bool low = QChar::isLowSurrogate(c);
        const bool paired = (high && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ||
                            (low && i > 0 && text.at(i - 1).isHighSurrogate());
        if (c < 0x20 || ((high || low) && !paired)) {
          // Control characters and lone surrogates, as JSON.stringify writes them.
          out += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
        } else {
          out += QChar(c);
        }
      }
    }
  }
  out += QLatin1Char('"');
  return out;
}

namespace {

QString numberText(double value) {
  if (!std::isfinite(value)) throw Error(QStringLiteral("filter parameter is not a finite number"));
  if (value == 0) return QStringLiteral("0");
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString dateText(const QDateTime& value) {
  if (!value.isValid()) throw Error(QStringLiteral("filter parameter is an invalid date"));
  return value.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString literal(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    // A null QString is still a text: only a missing or null-typed value binds as null.
    if (value.typeId() == QMetaType::QString) return jsonQuote(QString());
    return QStringLiteral("null");
  }
  switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
      return jsonQuote(value.toString());
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return numberText(value.toDouble());
    case QMetaType::QDateTime:
      return jsonQuote(dateText(value.toDateTime()));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonValue: {
      // Lists and maps go in as their JSON text, quoted once more.
      const QJsonValue json = QJsonValue::fromVariant(value);
      QByteArray text;
      if (json.isArray()) text = QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
      else if (json.isObject()) text = QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
      else return literal(json.toVariant());
      return jsonQuote(QString::fromUtf8(text));
    }
    default:
      break;
  }
  if (value.typeId() == QMetaType::Nullptr) return QStringLiteral("null");
  throw Error(QStringLiteral("filter parameter of unsupported type ") + QString::fromLatin1(value.typeName()));
}

}  // namespace

QString bindFilter(const QString& expression, const QVariantMap& params) {
  if (params.isEmpty()) return expression;
  QString out;
  out.reserve(expression.size());
  qsizetype i = 0;
  while (i < expression.size()) {
    const qsizetype open = expression.indexOf(QStringLiteral("{:"), i);
    if (open < 0) break;
    const qsizetype close = expression.indexOf(QLatin1Char('}'), open + 2);
    if (close < 0) break;
    const QString name = expression.mid(open + 2, close - open - 2);
    out += QStringView(expression).mid(i, open - i);
    const auto found = params.constFind(name);
    if (found != params.constEnd()) {
      out += literal(found.value());
      i = close + 1;
    } else {
      // Not ours: keep the brace and look again right after it (a name never holds "{:").
      out += QStringView(expression).mid(open, 2);
      i = open + 2;
    }
  }
  out += QStringView(expression).mid(i);
  return out;
}

}  // namespace pm
