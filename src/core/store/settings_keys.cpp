#include "core/store/settings_keys.h"

namespace pm::store {

std::shared_ptr<Box<Value>> settingsBox(BoxStore& store) {
  return store.openUntypedBox(QString::fromLatin1(settings_keys::boxName));
}

bool settingsBool(const Box<Value>& box, const BoxKey& key, bool fallback) {
  const auto v = box.get(key);
  return v ? v->asBool().value_or(fallback) : fallback;
}

qint64 settingsInt(const Box<Value>& box, const BoxKey& key, qint64 fallback) {
  const auto v = box.get(key);
  return v ? v->asInt().value_or(fallback) : fallback;
}

std::optional<QString> settingsText(const Box<Value>& box, const BoxKey& key) {
  const auto v = box.get(key);
  return v ? v->asText() : std::nullopt;
}

}  // namespace pm::store
