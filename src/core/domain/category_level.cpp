#include "core/domain/category_level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pm {

namespace LevelTierX {

int index(LevelTier tier) { return std::clamp(static_cast<int>(tier), 0, 4); }

LevelTier fromIndex(int index) { return static_cast<LevelTier>(std::clamp(index, 0, 4)); }

QString displayName(LevelTier tier) {
  static const std::array<const char*, 5> names{"Noob", "Apprentice", "Master", "Grand Master", "Legend"};
  return QString::fromLatin1(names[static_cast<std::size_t>(index(tier))]);
}

LevelTier forLevel(int level) {
  if (level >= 35) return LevelTier::diamond;
  if (level >= 20) return LevelTier::platinum;
  if (level >= 10) return LevelTier::gold;
  if (level >= 5) return LevelTier::silver;
  return LevelTier::bronze;
}

}  // namespace LevelTierX

CategoryLevel CategoryLevel::fromXp(int xp) {
  const qint64 points = std::max(xp, 0);
  // floor(sqrt(points / 100)), corrected in integers so rounding of the square root never shows.
  qint64 b = static_cast<qint64>(std::floor(std::sqrt(static_cast<double>(points) / 100.0)));
  while (b > 0 && 100 * b * b > points) --b;
  while (100 * (b + 1) * (b + 1) <= points) ++b;
  const qint64 level = b + 1;
  const qint64 start = 100 * b * b;
  const qint64 next = 100 * level * level;

  CategoryLevel result;
  result.level = static_cast<int>(level);
  result.xp = static_cast<int>(points);
  result.tier = LevelTierX::forLevel(result.level);
  result.xpIntoLevel = static_cast<int>(points - start);
  result.xpForLevel = static_cast<int>(next - start);
  return result;
}

CategoryLevel CategoryLevel::from(int goalPeriods, int streak, double minutes) {
  return fromXp(categoryXpFrom(goalPeriods, streak, minutes));
}

CategoryLevel CategoryLevel::atLevel() { return fromXp(0); }

double CategoryLevel::progressToNext() const {
  if (xpForLevel < 1) return 1.0;
  return std::clamp(static_cast<double>(xpIntoLevel) / xpForLevel, 0.0, 1.0);
}

int categoryXpFrom(int goalPeriods, int streak, double minutes) {
  const double s = streak;
  const double raw = goalPeriods * 100.0 + s * (s + 1.0) / 2.0 * 5.0 + minutes * 0.5;
  if (std::isnan(raw)) return 0;
  const double rounded = std::round(raw);
  // Converting an out-of-range real to int is undefined; hold it to the ends of the range.
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

}  // namespace pm
