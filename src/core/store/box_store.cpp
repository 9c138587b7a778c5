#include "core/store/box_store.h"

#include "core/async/clock.h"
#include "core/store/box_files.h"

#include <QDir>

namespace pm::store {

BoxStore::BoxStore() = default;

BoxStore::~BoxStore() { closeAll(); }

void BoxStore::init(const QString& directory) {
  if (directory.isEmpty()) throw Error(QStringLiteral("The store needs a directory"));
  // Private to the user, also when an older build made it readable to others.
  files::makePrivateDirectory(directory);
  files::tightenBoxFiles(directory);
  _directory = QDir(directory).absolutePath();
}

void BoxStore::checkInitialised(const QString& name) const {
  if (!isInitialised()) throw Error(QStringLiteral("Cannot use box \"%1\": the store is not initialised").arg(name));
}

QString BoxStore::normalizedName(const QString& name) {
  const QString lower = name.toLower();
  if (lower.isEmpty() || lower == QLatin1String(".") || lower == QLatin1String("..") ||
      lower.contains(QLatin1Char('/')) || lower.contains(QLatin1Char('\\')) || lower.contains(QChar(0)))
    throw Error(QStringLiteral("Invalid box name \"%1\"").arg(name));
  return lower;
}

QString BoxStore::dataPath(const QString& name) const {
  return _directory + QLatin1Char('/') + normalizedName(name) + QLatin1String(files::dataExtension);
}

bool BoxStore::isBoxOpen(const QString& name) const {
  auto it = _boxes.find(normalizedName(name));
  return it != _boxes.end() && it->second->isOpen();
}

void BoxStore::closeBox(const QString& name) {
  auto it = _boxes.find(normalizedName(name));
  if (it == _boxes.end()) return;
  it->second->close();
  _boxes.erase(it);
}

void BoxStore::closeAll() {
  for (auto& [name, box] : _boxes) box->close();
  _boxes.clear();
}

void BoxStore::deleteBoxFromDisk(const QString& rawName) {
  const QString name = normalizedName(rawName);
  checkInitialised(name);
  const QString base = _directory + QLatin1Char('/') + name;
  if (auto it = _boxes.find(name); it != _boxes.end()) {
    closeBox(name);
    files::removeIfExists(base + QLatin1String(files::dataExtension));
    return;
  }
  files::ScopedBoxLock lock(base + QLatin1String(files::lockExtension), name);  // deletes the lock file
  files::removeIfExists(base + QLatin1String(files::dataExtension));
  files::removeIfExists(base + QLatin1String(files::compactionExtension));
}

void BoxStore::clearBox(const QString& rawName) {
  const QString name = normalizedName(rawName);
  checkInitialised(name);
  if (auto it = _boxes.find(name); it != _boxes.end()) {
    it->second->clearContent();
    return;
  }
  deleteBoxFromDisk(name);
}

QString BoxStore::moveBoxAside(const QString& rawName) {
  const QString name = normalizedName(rawName);
  checkInitialised(name);
  if (_boxes.count(name)) closeBox(name);
  const QString base = _directory + QLatin1Char('/') + name;
  files::ScopedBoxLock lock(base + QLatin1String(files::lockExtension), name);
  const QString data = base + QLatin1String(files::dataExtension);
  QString target;
  if (files::exists(data)) {
    const QString stamp = appClock().now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString stem = data + QLatin1String(files::corruptMarker) + QLatin1Char('.') + stamp;
    target = stem;
    for (int n = 1; files::exists(target); ++n) target = stem + QLatin1Char('-') + QString::number(n);
    files::renameDurably(data, target);
  }
  files::removeIfExists(base + QLatin1String(files::compactionExtension));
  return target;
}

namespace {
BoxStore*& current() {
  static BoxStore* store = nullptr;
  return store;
}
BoxStore& fallback() {
  static BoxStore store;
  return store;
}
}  // namespace

BoxStore& appStore() { return current() ? *current() : fallback(); }
void setAppStore(BoxStore* store) { current() = store; }

}  // namespace pm::store
