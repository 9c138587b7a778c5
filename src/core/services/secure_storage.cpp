#include "core/services/secure_storage.h"

#include "core/utils/log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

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

// Runs a keychain job to its end; the job deletes itself afterwards.
Task<JobResult> runJob(QKeychain::Job* job) {
  job->setAutoDelete(false);
  // Listen before starting: a job without a backend may finish at once.
  auto finished = qCoro(job, &QKeychain::Job::finished);
  job->start();
  co_await std::move(finished);
  JobResult result{job->error(), {}};
  if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) result.text = read->textData();
  job->deleteLater();
  co_return result;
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
  auto* job = new QKeychain::ReadPasswordJob(_service);
  job->setKey(key);
  const JobResult result = co_await runJob(job);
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
  auto* job = new QKeychain::WritePasswordJob(_service);
  job->setKey(key);
  job->setTextData(value);
  const JobResult result = co_await runJob(job);
  if (noKeychain(result.error)) {
    fallBackToMemory();
    _memory.setValue(key, value);
  }
}

Task<> KeychainSecureStorage::remove(QString key) {
  _memory.removeValue(key);
  if (_inMemory) co_return;
  auto* job = new QKeychain::DeletePasswordJob(_service);
  job->setKey(key);
  const JobResult result = co_await runJob(job);
  if (noKeychain(result.error)) fallBackToMemory();
}

std::shared_ptr<SecureStorage> defaultSecureStorage() {
  static std::shared_ptr<SecureStorage> storage = std::make_shared<KeychainSecureStorage>();
  return storage;
}

}  // namespace pm
