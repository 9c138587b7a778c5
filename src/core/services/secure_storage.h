#pragma once

#include "core/async/task.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace pm {

// Secrets of the app (the stored authentication), kept in the system keychain.
class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  // The stored value, or none when the key is absent.
  virtual Task<std::optional<QString>> read(QString key) = 0;
  virtual Task<> write(QString key, QString value) = 0;
  virtual Task<> remove(QString key) = 0;
};

// Values kept in this process only.
class MemorySecureStorage : public SecureStorage {
 public:
  Task<std::optional<QString>> read(QString key) override;
  Task<> write(QString key, QString value) override;
  Task<> remove(QString key) override;

  // Synchronous access for tests and the keychain fallback.
  std::optional<QString> value(const QString& key) const;
  void setValue(const QString& key, const QString& value) { _values.insert(key, value); }
  void removeValue(const QString& key) { _values.remove(key); }

 private:
  QMap<QString, QString> _values;
};

// The system keychain (Secret Service or KWallet through QtKeychain). When no keychain answers,
// values are kept in memory for this run only, never in a plain file.
class KeychainSecureStorage : public SecureStorage {
 public:
  explicit KeychainSecureStorage(QString service = QStringLiteral("pellmoor"));
  Task<std::optional<QString>> read(QString key) override;
  Task<> write(QString key, QString value) override;
  Task<> remove(QString key) override;

  bool isInMemory() const { return _inMemory; }

 private:
  void fallBackToMemory();

  QString _service;
  bool _inMemory = false;
  MemorySecureStorage _memory;
};

// The process's secure storage (the keychain).
std::shared_ptr<SecureStorage> defaultSecureStorage();

}  // namespace pm
