#include "core/store/box_store.h"

#include "core/async/clock.h"
#include "core/async/worker.h"
#include "core/store/box_files.h"
#include "core/store/store_log.h"
#include "core/utils/log.h"

#include <QDir>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <coroutine>
#include <functional>
#include <utility>

namespace pm::store {

namespace {

// Moves a closed box's data file aside and removes its compaction file; see moveBoxAside.
QString moveAsideOnDisk(const QString& directory, const QString& name) {
  const QString base = directory + QLatin1Char('/') + name;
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

// Resumes a coroutine on its own thread once a future has finished.
class FinishedAwaiter {
 public:
  explicit FinishedAwaiter(QFuture<void> future) : _future(std::move(future)) {}
  bool await_ready() const { return _future.isFinished(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    // Deleted later: the watcher is still emitting when the coroutine resumes and lets it go.
    _watcher =
        std::shared_ptr<QFutureWatcher<void>>(new QFutureWatcher<void>, [](QFutureWatcher<void>* watcher) {
          watcher->disconnect();
          watcher->deleteLater();
        });
    QObject::connect(_watcher.get(), &QFutureWatcherBase::finished, _watcher.get(),
                     [waiting] { waiting.resume(); });
    _watcher->setFuture(_future);
  }
  void await_resume() { _watcher.reset(); }

 private:
  QFuture<void> _future;
  std::shared_ptr<QFutureWatcher<void>> _watcher;  // shared: the task copies its awaiter
};

}  // namespace

// A box whose records are being read on a worker. Until `done` has finished, the worker alone touches
// `box`, `error` and `lines`; after that only the store's thread does.
struct BoxStore::Reading {
  QString name;
  std::shared_ptr<BoxBase> box;
  QFuture<void> done;
  std::exception_ptr error;
  std::vector<QString> lines;  // logged on the worker, written when the reading settles
  std::function<void()> work;  // set while the reading is held, not handed to a worker yet
  bool settled = false;
};

BoxStore::BoxStore() = default;

BoxStore::~BoxStore() { closeAll(); }

void BoxStore::init(const QString& directory) {
  if (directory.isEmpty()) throw Error(QStringLiteral("The store needs a directory"));
  settleAll();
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

void BoxStore::startReading(const QString& name, std::shared_ptr<BoxBase> box) {
  box->openFiles();
  _failedReadings.erase(name);
  auto reading = std::make_shared<Reading>();
  reading->name = name;
  reading->box = std::move(box);
  auto promise = std::make_shared<QPromise<void>>();
  reading->done = promise->future();
  promise->start();
  _readings.emplace(name, reading);
  // Holds the reading until it is handed to a worker, which lets it go.
  reading->work = [reading, promise, directory = _directory, handedOver = appClock().now()] {
    {
      detail::PinnedClockScope pinned(handedOver);
      HeldLogLines held;
      try {
        try {
          reading->box->readContent();
        } catch (const BoxDecodeError& e) {
          // openBoxSafe's policy: unreadable content is moved aside and the box starts empty.
          logLine(boxResetLine(reading->name, e.message()));
          moveAsideOnDisk(directory, reading->name);
          reading->box->open();
        }
      } catch (...) {
        reading->error = std::current_exception();
      }
      reading->lines = held.take();
    }
    promise->finish();
  };
  if (_hold != Hold::Holding) handToWorker(*reading);
}

void BoxStore::handToWorker(Reading& reading) {
  QThreadPool::globalInstance()->start(std::exchange(reading.work, nullptr));
}

void BoxStore::holdReadings() {
  if (_hold == Hold::Never) _hold = Hold::Holding;
}

void BoxStore::releaseReadings() { releaseHeld(); }

void BoxStore::releaseHeld() const {
  _hold = Hold::Released;
  for (auto& [name, reading] : _readings)
    if (reading->work) handToWorker(*reading);
}

Task<> BoxStore::openingsSettled() {
  const std::weak_ptr<int> life = _life;
  while (!_readings.empty()) {
    const std::shared_ptr<Reading> next = _readings.begin()->second;
    // A named awaiter: GCC 12 destroys a temporary one in a co_await operand twice.
    FinishedAwaiter finished(next->done);
    co_await finished;
    if (life.expired()) co_return;  // the store settled every reading as it went
    settle(*next);
  }
  if (auto failure = std::exchange(_readingFailure, nullptr)) std::rethrow_exception(failure);
}

void BoxStore::settle(const QString& name) const {
  if (_readings.empty()) return;
  if (auto it = _readings.find(name); it != _readings.end()) settle(*it->second);
}

void BoxStore::settle(Reading& reading) const {
  if (reading.settled) return;
  if (reading.work) releaseHeld();
  reading.done.waitForFinished();
  reading.settled = true;
  std::shared_ptr<Reading> held;  // taking it out of _readings must not end it here
  if (auto it = _readings.find(reading.name); it != _readings.end() && it->second.get() == &reading) {
    held = std::move(it->second);
    _readings.erase(it);
  }
  for (const QString& line : reading.lines) logLine(line);
  reading.lines.clear();
  if (!reading.error) {
    _boxes.emplace(reading.name, reading.box);
    return;
  }
  // Kept for whoever asks for the box: a screen built before the start has reported the failure must
  // not take the box for one that is not there.
  _failedReadings[reading.name] = reading.error;
  if (!_readingFailure) _readingFailure = reading.error;
}

void BoxStore::rethrowFailedReading(const QString& name) const {
  if (auto it = _failedReadings.find(name); it != _failedReadings.end()) std::rethrow_exception(it->second);
}

void BoxStore::settleAll() const {
  while (!_readings.empty()) settle(*_readings.begin()->second);
}

bool BoxStore::isBoxOpen(const QString& rawName) const {
  const QString name = normalizedName(rawName);
  settle(name);
  auto it = _boxes.find(name);
  return it != _boxes.end() && it->second->isOpen();
}

void BoxStore::closeBox(const QString& rawName) {
  const QString name = normalizedName(rawName);
  settle(name);
  auto it = _boxes.find(name);
  if (it == _boxes.end()) return;
  it->second->close();
  _boxes.erase(it);
}

void BoxStore::closeAll() {
  // A held reading is dropped unread: nobody has had its box. (At exit, the workers may be gone too.)
  for (auto it = _readings.begin(); it != _readings.end();) {
    Reading& reading = *it->second;
    if (!reading.work) {
      ++it;
      continue;
    }
    reading.work = nullptr;  // its promise ends canceled with it
    reading.settled = true;
    reading.box->close();
    it = _readings.erase(it);
  }
  settleAll();
  for (auto& [name, box] : _boxes) box->close();
  _boxes.clear();
}

void BoxStore::deleteBoxFromDisk(const QString& rawName) {
  const QString name = normalizedName(rawName);
  checkInitialised(name);
  settle(name);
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
  settle(name);
  if (auto it = _boxes.find(name); it != _boxes.end()) {
    it->second->clearContent();
    return;
  }
  deleteBoxFromDisk(name);
}

QString BoxStore::moveBoxAside(const QString& rawName) {
  const QString name = normalizedName(rawName);
  checkInitialised(name);
  settle(name);
  if (_boxes.count(name)) closeBox(name);
  return moveAsideOnDisk(_directory, name);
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
