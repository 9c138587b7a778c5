#include "desktop_entries.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>

namespace pm::host {

namespace {

constexpr qint64 kMaxEntryBytes = 256 * 1024;

QString unescape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar n = value[++i];
    if (n == QLatin1Char('s')) out += QLatin1Char(' ');
    else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
    else out += n;
  }
  return out;
}

// The keys of the [Desktop Entry] group; localised keys (Name[de]) are left out.
QHash<QString, QString> readEntryGroup(const QString& path) {
  QHash<QString, QString> keys;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes) return keys;
  bool inGroup = false;
  for (const QByteArray& rawLine : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inGroup) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    if (!keys.contains(key)) keys.insert(key, unescape(line.mid(eq + 1).trimmed()));
  }
  return keys;
}

}  // namespace

DesktopEntries::DesktopEntries(QStringList dataDirs) : _dataDirs(std::move(dataDirs)) {}

QStringList DesktopEntries::defaultDataDirs() {
  QStringList dirs;
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (!QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.local/share");
  dirs << home;
  QString system = qEnvironmentVariable("XDG_DATA_DIRS");
  if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(dir)) dirs << dir;
  return dirs;
}

void DesktopEntries::buildIndex() {
  _indexed = true;
  QSet<QString> seenIds;  // an entry of a folder earlier in the list hides the later ones of its id
  for (const QString& dataDir : _dataDirs) {
    const QString root = QDir::cleanPath(dataDir + QStringLiteral("/applications"));
    QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QString fileId = QDir(root).relativeFilePath(path);
      fileId.chop(8);  // ".desktop"
      fileId.replace(QLatin1Char('/'), QLatin1Char('-'));
      const QString idKey = fileId.toLower();
      if (seenIds.contains(idKey)) continue;
      seenIds.insert(idKey);
      const QHash<QString, QString> keys = readEntryGroup(path);
      if (keys.value(QStringLiteral("Type")) != QStringLiteral("Application")) continue;
      if (keys.value(QStringLiteral("Hidden")) == QStringLiteral("true")) continue;
      const Entry entry{fileId, keys.value(QStringLiteral("Name")), keys.value(QStringLiteral("Icon"))};
      _byFileId.insert(idKey, entry);
      const QString wmClass = keys.value(QStringLiteral("StartupWMClass")).toLower();
      if (!wmClass.isEmpty() && !_byClass.contains(wmClass)) _byClass.insert(wmClass, entry);
    }
  }
}

std::optional<DesktopEntries::Entry> DesktopEntries::find(const QString& key) {
  if (key.isEmpty() || key.contains(QLatin1Char('#'))) return std::nullopt;
  if (!_indexed) buildIndex();
  const QString lower = key.toLower();
  if (auto it = _byClass.constFind(lower); it != _byClass.constEnd()) return *it;
  if (auto it = _byFileId.constFind(lower); it != _byFileId.constEnd()) return *it;
  return std::nullopt;
}

std::optional<QString> DesktopEntries::name(const QString& key) {
  const auto entry = find(key);
  if (!entry || entry->name.isEmpty()) return std::nullopt;
  return entry->name;
}

QString DesktopEntries::findIconFile(const QString& icon) const {
  static const char* const kSizes[] = {"64x64", "48x48", "128x128", "256x256", "512x512", "32x32", "scalable"};
  for (const QString& dataDir : _dataDirs) {
    for (const char* size : kSizes) {
      for (const char* ext : {".png", ".svg"}) {
        const QString path = dataDir + QStringLiteral("/icons/hicolor/") + QLatin1String(size) +
                             QStringLiteral("/apps/") + icon + QLatin1String(ext);
        if (QFileInfo(path).isFile()) return path;
      }
    }
    for (const char* ext : {".png", ".svg", ".xpm"}) {
      const QString path = dataDir + QStringLiteral("/pixmaps/") + icon + QLatin1String(ext);
      if (QFileInfo(path).isFile()) return path;
    }
  }
  return {};
}

std::optional<QByteArray> DesktopEntries::iconPng(const QString& key) {
  const auto entry = find(key);
  if (!entry || entry->icon.isEmpty()) return std::nullopt;
  QIcon icon;
  if (QDir::isAbsolutePath(entry->icon)) {
    if (QFileInfo(entry->icon).isFile()) icon = QIcon(entry->icon);
  } else if (!entry->icon.contains(QLatin1Char('/'))) {
    icon = QIcon::fromTheme(entry->icon);
    if (icon.isNull()) {
      const QString file = findIconFile(entry->icon);
      if (!file.isEmpty()) icon = QIcon(file);
    }
  }
  if (icon.isNull()) return std::nullopt;
  QImage image = icon.pixmap(QSize(kMaxIconSize, kMaxIconSize), 1.0).toImage();
  if (image.isNull()) return std::nullopt;
  if (image.width() > kMaxIconSize || image.height() > kMaxIconSize)
    image = image.scaled(kMaxIconSize, kMaxIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return png;
}

}  // namespace pm::host
