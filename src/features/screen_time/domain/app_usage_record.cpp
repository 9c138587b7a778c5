#include "features/screen_time/domain/app_usage_record.h"

#include <cstdint>

namespace pm {

QString AppUsageRecord::recordId(const QString& a, const QString& b, const QString& c) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const QString s = a + QLatin1Char('|') + b + QLatin1Char('|') + c;
  std::uint32_t h1 = 0x811C9DC5u;
  std::uint32_t h2 = 0x84222325u;
  for (const QChar unit : s) {
    h1 = (h1 ^ unit.unicode()) * 0x01000193u;
    h2 = (h2 ^ unit.unicode()) * 0x01000193u;
  }
  // The first value keeps all 48 bits: cutting it to 32 would change the first character.
  std::uint64_t value = std::uint64_t(h1) * 65536u + (h2 & 0xFFFFu);
  QString id;
  id.reserve(15);
  for (int i = 0; i < 15; ++i) {
    id += QLatin1Char(kAlphabet[value % 36]);
    h1 = (h1 ^ (h2 >> 5)) * 0x9E3779B9u;
    h2 = (h2 ^ (h1 >> 3)) * 0x6C62272Eu;
    value = std::uint32_t(h1 * 31u + h2);
  }
  return id;
}

}  // namespace pm
