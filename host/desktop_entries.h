#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace pm::host {

// The application desktop entries of the XDG `applications` folders, indexed once on first use. An
// application key (an X11 WM_CLASS class) names the entry whose StartupWMClass equals it, else the entry
// whose file id equals it, ignoring case. Keys with "#" (a browser tab's host) name no entry.
class DesktopEntries {
 public:
  struct Entry {
    QString fileId;
    QString name;
    QString icon;
  };
  static constexpr int kMaxIconSize = 64;

  // The data folders in precedence order; by default $XDG_DATA_HOME then $XDG_DATA_DIRS.
  explicit DesktopEntries(QStringList dataDirs = defaultDataDirs());
  static QStringList defaultDataDirs();

  std::optional<Entry> find(const QString& key);
  // The entry's Name.
  std::optional<QString> name(const QString& key);
  // The entry's Icon from the icon theme (or the data folders' hicolor and pixmaps), as a PNG of at
  // most 64 px; none when no image is found.
  std::optional<QByteArray> iconPng(const QString& key);

 private:
  void buildIndex();
  QString findIconFile(const QString& icon) const;

  QStringList _dataDirs;
  bool _indexed = false;
  QHash<QString, Entry> _byClass;   // lower-cased StartupWMClass
  QHash<QString, Entry> _byFileId;  // lower-cased file id
};

}  // namespace pm::host
