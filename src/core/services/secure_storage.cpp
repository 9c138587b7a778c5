#include "core/services/secure_storage.h"

#include "core/utils/log.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QThread>

#include <functional>
#include <utility>

namespace pm {

Task<std::optional<QString>> MemorySecureStorage::read(QString key) { co_return value(key); }

Task<> MemorySecureStorage::write(QString key, QString value) {
  setValue(key, value);
  co_return;
}

Task<> MemorySecureStorage::remove(QString key) {
  removeValue(key);
  co_return;
}

std::optional<QString> MemorySecureStorage::value(const QString& key) const {
  const auto found = _values.constFind(key);
  if (found == _values.constEnd()) return std::nullopt;
  return found.value();
}

namespace {

struct JobResult {
  QKeychain::Error error = QKeychain::NoError;
  QString text;
};

// Keychain jobs look for the keychain's libraries and talk to D-Bus on the thread that starts them,
// for several milliseconds at the first one. They all run on one thread of their own, so the event
// loop (and the first frame, which waits for the stored sign-in) does not wait for that. One thread
// for all of them: the keychain library runs its jobs one at a time, in one queue per process.
struct KeychainThread {
  QThread thread;
  QObject* home = nullptr;  // lives on the thread; the jobs are made there
};
KeychainThread* keychainThread = nullptr;

QObject* keychainHome() {
  if (!keychainThread) {
    keychainThread = new KeychainThread;
    keychainThread->thread.setObjectName(QStringLiteral("keychain"));
    keychainThread->home = new QObject;
    keychainThread->home->moveToThread(&keychainThread->thread);
    keychainThread->thread.start();
    // Ends with the application; a job still running then is dropped with it.
    qAddPostRoutine([] {
      KeychainThread* ending = std::exchange(keychainThread, nullptr);
      QObject* home = ending->home;
      QMetaObject::invokeMethod(home, [home] {
        delete home;
        QThread::currentThread()->quit();
      });
      ending->thread.wait();
      delete ending;
    });
  }
  return keychainThread->home;
}

// Makes a job with `make` on the keychain thread and runs it to its end there.
Task<JobResult> runJob(std::function<QKeychain::Job*()> make) {
  auto promise = std::make_shared<QPromise<JobResult>>();
  QFuture<JobResult> result = promise->future();
  promise->start();
  QMetaObject::invokeMethod(keychainHome(), [make = std::move(make), promise] {
    QKeychain::Job* job = make();
    job->setAutoDelete(false);
    // Listen before starting: a job without a backend may finish at once.
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
      JobResult outcome{finished->error(), {}};
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome.text = read->textData();
      promise->addResult(std::move(outcome));
      promise->finish();
      finished->deleteLater();
    });
    job->start();
  });
  JobResult outcome = co_await result;
  co_return outcome;
}

bool noKeychain(QKeychain::Error error) {
  return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
         error == QKeychain::OtherError || error == QKeychain::AccessDenied ||
         error == QKeychain::AccessDeniedByUser;
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {}

void KeychainSecureStorage::fallBackToMemory() {
  if (_inMemory) return;
  _inMemory = true;
  logLine(QStringLiteral("[securestorage] no keychain available; secrets are kept in memory for this run only"));
}

Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
  if (_inMemory) co_return _memory.value(key);
  Task<JobResult> running = runJob([service = _service, key] {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return job;
  });
  const JobResult result = co_await std::move(running);
  if (result.error == QKeychain::NoError) co_return result.text;
  if (!noKeychain(result.error)) co_return std::nullopt;
  fallBackToMemory();
  co_return _memory.value(key);
}

Task<> KeychainSecureStorage::write(QString key, QString value) {
  if (_inMemory) {
    _memory.setValue(key, value);
    co_return;
  }
  Task<JobResult> running = runJob([service = _service, key, value] {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(value);
    return job;
  });
  const JobResult result = co_await std::move(running);
  if (noKeychain(result.error)) {
    fallBackToMemory();
    _memory.setValue(key, value);
  }
}

Task<> KeychainSecureStorage::remove(QString key) {
  _memory.removeValue(key);
  if (_inMemory) co_return;
  Task<JobResult> running = runJob([service = _service, key] {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    return job;
  });
  const JobResult result = co_await std::move(running);
  if (noKeychain(result.error)) fallBackToMemory();
}

std::shared_ptr<SecureStorage> defaultSecureStorage() {
  static std::shared_ptr<SecureStorage> storage = std::make_shared<KeychainSecureStorage>();
  return storage;
}

}  // namespace pm
