#pragma once

#include "core/async/task.h"
#include "core/store/box.h"
#include "core/store/type_adapter.h"
#include "core/store/value.h"

#include <QString>

#include <map>
#include <memory>

namespace pm::store {

// The local store: named boxes in one directory, and the adapters of the stored types.
// Box names are lower-cased. Opening an open box again returns the same box.
// Used on one thread; only the reading of boxes opened with openBoxBehind runs on worker threads.
class BoxStore {
 public:
  BoxStore();
  ~BoxStore();  // closes every open box
  BoxStore(const BoxStore&) = delete;
  BoxStore& operator=(const BoxStore&) = delete;

  void init(const QString& directory);
  bool isInitialised() const { return !_directory.isEmpty(); }
  const QString& directory() const { return _directory; }

  // Waits for the boxes being read first: their workers read the adapters.
  template <typename T>
    requires RecordType<T> || EnumType<T>
  void registerAdapter() {
    settleAll();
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
    checkAdapter<T>(name);
    return openTyped<T>(name);
  }
  // The untyped box whose values are typed values (the settings box).
  std::shared_ptr<Box<Value>> openUntypedBox(const QString& name) { return openTyped<Value>(name); }

  // Opens the box of records of T in two halves. Now: takes its lock and opens its file, throwing what
  // openBox would for that (BoxLockedError, pm::Error). Then, on a worker thread: reads the file and
  // checks every record; content that cannot be decoded is reset as openBoxSafe does (logged, the file
  // moved aside, the box opened again, empty). Until the reading has settled, every call of this store
  // that names the box (openBox, openedBox, isBoxOpen, closeBox, ...) waits for it, so nothing ever
  // sees the box half-read, or empty because it is still being read. A reading that fails leaves the
  // box closed; openingsSettled() reports it. Does nothing more for a box that is open.
  template <RecordType T>
  void openBoxBehind(const QString& name) {
    checkAdapter<T>(name);
    const QString key = normalizedName(name);
    checkInitialised(key);
    settle(key);
    if (auto it = _boxes.find(key); it != _boxes.end()) {
      typedOrThrow<T>(it->second);
      return;
    }
    startReading(key, std::shared_ptr<Box<T>>(new Box<T>(key, _directory, _registry)));
  }
  // Completes once every box opened with openBoxBehind has been read, writing the lines the readings
  // logged; throws the first reading's failure not reported yet. Held readings are waited for until
  // released.
  Task<> openingsSettled();

  // From now until releaseReadings(), boxes opened with openBoxBehind are not read: their readings wait
  // in line (the start holds them while its first frame is built, which should have the CPUs to
  // itself). The first call that needs such a box, as one that names it, releases every held reading,
  // since a screen that reads one box reads others, and then waits for its box as it would have.
  // Readings are held once in a store's life: after a release, asked for before the hold or after it,
  // holdReadings does nothing.
  void holdReadings();
  void releaseReadings();

  // A box that is open already; nullptr when it is not open or holds another type. Waits for the
  // box's reading when one is under way, and throws that reading's failure, as openBox would have.
  template <typename T>
  std::shared_ptr<Box<T>> openedBox(const QString& name) const {
    const QString key = normalizedName(name);
    settle(key);
    auto it = _boxes.find(key);
    if (it == _boxes.end()) {
      rethrowFailedReading(key);
      return nullptr;
    }
    return std::dynamic_pointer_cast<Box<T>>(it->second);
  }

  bool isBoxOpen(const QString& name) const;
  void closeBox(const QString& name);
  // Waits for the readings under way, then closes every box; held readings are dropped unread.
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
  struct Reading;

  template <RecordType T>
  void checkAdapter(const QString& name) const {
    if (!_registry->has<T>())
      throw Error(QStringLiteral("Cannot open box \"%1\": type id %2 has no registered adapter")
                      .arg(normalizedName(name))
                      .arg(TypeAdapter<T>::typeId));
  }
  template <typename T>
  static std::shared_ptr<Box<T>> typedOrThrow(const std::shared_ptr<BoxBase>& box) {
    auto typed = std::dynamic_pointer_cast<Box<T>>(box);
    if (!typed) throw Error(QStringLiteral("Box \"%1\" is already open with another type").arg(box->name()));
    return typed;
  }
  template <typename T>
  std::shared_ptr<Box<T>> openTyped(const QString& rawName) {
    const QString name = normalizedName(rawName);
    checkInitialised(name);
    settle(name);
    if (auto it = _boxes.find(name); it != _boxes.end()) return typedOrThrow<T>(it->second);
    std::shared_ptr<Box<T>> box(new Box<T>(name, _directory, _registry));
    box->open();
    _boxes.emplace(name, box);
    _failedReadings.erase(name);
    return box;
  }
  void checkInitialised(const QString& name) const;
  // The untyped part of openBoxBehind: `box` is not open and not known to the store yet.
  void startReading(const QString& name, std::shared_ptr<BoxBase> box);
  static void handToWorker(Reading& reading);
  void releaseHeld() const;
  // Waits for the reading of this box (normalised name), if one is under way, and takes its outcome in.
  void settle(const QString& name) const;
  void settle(Reading& reading) const;
  void settleAll() const;
  // Throws the failure of the last reading of this box (normalised name), if it failed and the box has
  // not been opened since.
  void rethrowFailedReading(const QString& name) const;

  std::shared_ptr<TypeRegistry> _registry = std::make_shared<TypeRegistry>();
  QString _directory;
  // Settling a reading moves its box in here, also for the const readers that wait for it.
  mutable std::map<QString, std::shared_ptr<BoxBase>> _boxes;
  mutable std::map<QString, std::shared_ptr<Reading>> _readings;
  enum class Hold { Never, Holding, Released };
  mutable Hold _hold = Hold::Never;
  mutable std::exception_ptr _readingFailure;             // the first one openingsSettled has not reported
  mutable std::map<QString, std::exception_ptr> _failedReadings;
  std::shared_ptr<int> _life = std::make_shared<int>(0);  // tells a waiting openingsSettled the store went
};

// The store the app uses; tests may put their own in its place (nullptr restores the default).
BoxStore& appStore();
void setAppStore(BoxStore* store);

}  // namespace pm::store
