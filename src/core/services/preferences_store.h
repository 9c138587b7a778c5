#pragma once

#include "core/di/di.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace pm {

// Small values of this device that live outside the app's boxes (a code waiting for the next sign-in).
// Writes take effect at once for later reads; no value here is a secret.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  virtual std::optional<QString> text(const QString& key) const = 0;
  virtual void setText(const QString& key, const QString& value) = 0;
  virtual void remove(const QString& key) = 0;
};

// Values kept in this process only: the tests' store.
class MemoryPreferencesStore : public PreferencesStore {
 public:
  std::optional<QString> text(const QString& key) const override;
  void setText(const QString& key, const QString& value) override { _values.insert(key, value); }
  void remove(const QString& key) override { _values.remove(key); }

 private:
  QMap<QString, QString> _values;
};

// QSettings in the user's configuration folder ("pellmoor/preferences.ini").
class QSettingsPreferencesStore : public PreferencesStore {
 public:
  QSettingsPreferencesStore();
  // A store in the given file, for tests that restart on the same folder.
  explicit QSettingsPreferencesStore(QString file);
  std::optional<QString> text(const QString& key) const override;
  void setText(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

 private:
  QString _file;
};

extern const Provider<std::shared_ptr<PreferencesStore>> preferencesStoreProvider;

}  // namespace pm
