#include "core/services/pb_ids.h"

#include "core/store/settings_keys.h"

#include <QRandomGenerator>

#include <cstdint>

namespace pm {

namespace {
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kIdLength = 15;
}  // namespace

QString pbId() {
  QString id;
  id.reserve(kIdLength);
  auto* random = QRandomGenerator::system();
  for (int i = 0; i < kIdLength; ++i) id += QLatin1Char(kAlphabet[random->bounded(36)]);
  return id;
}

QString pbDeterministicId(const QString& seed) {
  QString id;
  id.reserve(kIdLength);
  for (std::uint32_t round = 0; round < 5; ++round) {
    // FNV-1a over whole UTF-16 code units, one differently seeded pass per three characters.
    std::uint32_t h = (round * 0x9E3779B1u) ^ 0x811C9DC5u;
    for (const QChar unit : seed) h = (h ^ unit.unicode()) * 16777619u;
    for (int digit = 0; digit < 3; ++digit) {
      id += QLatin1Char(kAlphabet[h % 36]);
      h /= 36;
    }
  }
  return id;
}

QString thisDeviceId(store::BoxStore& store) {
  auto settings = store::settingsBox(store);
  const QString key = QString::fromLatin1(settings_keys::usageDeviceId);
  if (auto stored = store::settingsText(*settings, key); stored && !stored->isEmpty()) return *stored;
  const QString made = pbId();
  settings->put(key, store::Value::text(made));
  return made;
}

}  // namespace pm
