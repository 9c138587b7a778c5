#pragma once

#include "core/store/box.h"
#include "core/store/type_adapter.h"
#include "core/store/value.h"

#include <QString>

#include <map>
#include <memory>

namespace pm::store {

// The local store: named boxes in one directory, and the adapters of the stored types.
// Box names are lower-cased. Opening an open box again returns the same box.
class BoxStore {
 public:
  BoxStore();
  ~BoxStore();  // closes every open box
  BoxStore(const BoxStore&) = delete;
  BoxStore& operator=(const BoxStore&) = delete;

  void init(const QString& directory);
  bool isInitialised() const { return !_directory.isEmpty(); }
  const QString& directory() const { return _directory; }

  template <typename T>
    requires RecordType<T> || EnumType<T>
  void registerAdapter() {
    _registry->add<T>();
  }
  template <typename T>
  bool isAdapterRegistered() const {
    return _registry->has<T>();
  }

  // Opens (or returns the open) box of records of T. Throws BoxDecodeError when its content
  // cannot be decoded, BoxLockedError when another instance holds it, pm::Error otherwise.
  template <RecordType T>
  std::shared_ptr<Box<T>> openBox(const QString& name) {
    if (!_registry->has<T>())
      throw Error(QStringLiteral("Cannot open box \"%1\": type id %2 has no registered adapter")
                      .arg(normalizedName(name))
                      .arg(TypeAdapter<T>::typeId));
    return openTyped<T>(name);
  }
  // The untyped box whose values are typed values (the settings box).
  std::shared_ptr<Box<Value>> openUntypedBox(const QString& name) { return openTyped<Value>(name); }

  // A box that is open already; nullptr when it is not open or holds another type.
  template <typename T>
  std::shared_ptr<Box<T>> openedBox(const QString& name) const {
    auto it = _boxes.find(normalizedName(name));
    return it == _boxes.end() ? nullptr : std::dynamic_pointer_cast<Box<T>>(it->second);
  }

  bool isBoxOpen(const QString& name) const;
  void closeBox(const QString& name);
  void closeAll();

  // Open: closes the box and deletes its data file. Not open: deletes the data, compaction and
  // lock files that exist, unless another instance holds the lock (BoxLockedError).
  void deleteBoxFromDisk(const QString& name);
  // Moves an unreadable box's data file aside (its name plus ".corrupt." and a UTC time stamp)
  // instead of deleting it, and removes its compaction file. Returns the new path, or an empty
  // text when there was no data file.
  QString moveBoxAside(const QString& name);
  // Empties a box: an open one in place (its holders keep a valid, empty box), one not open on disk.
  void clearBox(const QString& name);

  QString dataPath(const QString& name) const;

  // Lower-cases and checks a box name (non-empty, no path separators).
  static QString normalizedName(const QString& name);

 private:
  template <typename T>
  std::shared_ptr<Box<T>> openTyped(const QString& rawName) {
    const QString name = normalizedName(rawName);
    checkInitialised(name);
    if (auto it = _boxes.find(name); it != _boxes.end()) {
      auto typed = std::dynamic_pointer_cast<Box<T>>(it->second);
      if (!typed) throw Error(QStringLiteral("Box \"%1\" is already open with another type").arg(name));
      return typed;
    }
    std::shared_ptr<Box<T>> box(new Box<T>(name, _directory, _registry));
    box->open();
    _boxes.emplace(name, box);
    return box;
  }
  void checkInitialised(const QString& name) const;

  std::shared_ptr<TypeRegistry> _registry = std::make_shared<TypeRegistry>();
  QString _directory;
  std::map<QString, std::shared_ptr<BoxBase>> _boxes;
};

// The store the app uses; tests may put their own in its place (nullptr restores the default).
BoxStore& appStore();
void setAppStore(BoxStore* store);

}  // namespace pm::store
