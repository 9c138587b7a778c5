#include "core/services/preferences_store.h"

#include <QSettings>
#include <QStandardPaths>

namespace pm {

std::optional<QString> MemoryPreferencesStore::text(const QString& key) const {
  const auto found = _values.constFind(key);
  if (found == _values.constEnd()) return std::nullopt;
  return *found;
}

QSettingsPreferencesStore::QSettingsPreferencesStore()
    : QSettingsPreferencesStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                QStringLiteral("/pellmoor/preferences.ini")) {}

QSettingsPreferencesStore::QSettingsPreferencesStore(QString file) : _file(std::move(file)) {}

std::optional<QString> QSettingsPreferencesStore::text(const QString& key) const {
  const QSettings settings(_file, QSettings::IniFormat);
  const QVariant value = settings.value(key);
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void QSettingsPreferencesStore::setText(const QString& key, const QString& value) {
  QSettings settings(_file, QSettings::IniFormat);
  settings.setValue(key, value);
}

void QSettingsPreferencesStore::remove(const QString& key) {
  QSettings settings(_file, QSettings::IniFormat);
  settings.remove(key);
}

const Provider<std::shared_ptr<PreferencesStore>> preferencesStoreProvider{
    [](Ref&) -> std::shared_ptr<PreferencesStore> { return std::make_shared<QSettingsPreferencesStore>(); },
    {.name = "preferencesStoreProvider"}};

}  // namespace pm
