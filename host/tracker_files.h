#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace pm::host {

// Reads the tracker's daily files (usage_<day>.json, activity_<day>.json, segments_<day>.json) in its
// data folder. The host never writes them. A missing file reads as empty; a file that cannot be read or
// parsed, or whose top level has the wrong kind, is a channel error naming it.
class TrackerFiles {
 public:
  explicit TrackerFiles(QString dataDir) : _dir(std::move(dataDir)) {}

  // A day key as the tracker names its files: "YYYY-MM-DD" of a real date, nothing else.
  static std::optional<QDate> parseDayKey(const QString& key);

  // The usage object of a day, as a map (values as the file holds them).
  QVariant usage(const QString& dayKey) const;
  // The activity or segment rows of a day, as a list of lists.
  QVariant activity(const QString& dayKey) const;
  QVariant segments(const QString& dayKey) const;

 private:
  QVariant read(const QString& prefix, const QString& dayKey, bool object) const;
  QString _dir;
};

}  // namespace pm::host
