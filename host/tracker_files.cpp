#include "tracker_files.h"

#include "platform/method_channel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pm::host {

namespace {
// Far beyond a day of segments; a larger file is not read into memory.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}  // namespace

std::optional<QDate> TrackerFiles::parseDayKey(const QString& key) {
  if (key.size() != 10 || key[4] != QLatin1Char('-') || key[7] != QLatin1Char('-')) return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!isDigit(key[i])) return std::nullopt;
  const QDate date(key.left(4).toInt(), key.mid(5, 2).toInt(), key.mid(8, 2).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

QVariant TrackerFiles::usage(const QString& dayKey) const { return read(QStringLiteral("usage"), dayKey, true); }
QVariant TrackerFiles::activity(const QString& dayKey) const { return read(QStringLiteral("activity"), dayKey, false); }
QVariant TrackerFiles::segments(const QString& dayKey) const { return read(QStringLiteral("segments"), dayKey, false); }

QVariant TrackerFiles::read(const QString& prefix, const QString& dayKey, bool object) const {
  // Checked here too: no text that is not a day key ever becomes part of a path.
  if (!parseDayKey(dayKey)) throw ChannelError(QStringLiteral("bad_args"), QStringLiteral("Not a day key"));
  const QString name = prefix + QLatin1Char('_') + dayKey + QStringLiteral(".json");
  const QVariant empty = object ? QVariant(QVariantMap{}) : QVariant(QVariantList{});
  if (_dir.isEmpty()) return empty;
  QFile file(_dir + QLatin1Char('/') + name);
  if (!file.exists()) return empty;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
    throw ChannelError(QStringLiteral("bad_file"), QStringLiteral("Cannot read ") + name);
  const QByteArray bytes = file.readAll();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || (object ? !doc.isObject() : !doc.isArray()))
    throw ChannelError(QStringLiteral("bad_file"), QStringLiteral("Cannot parse ") + name);
  return object ? QVariant(doc.object().toVariantMap()) : QVariant(doc.array().toVariantList());
}

}  // namespace pm::host
