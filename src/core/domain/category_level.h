#pragma once

#include <QLatin1String>
#include <QString>

namespace pm {

// Level tiers in rising order (index 0 to 4).
enum class LevelTier { bronze = 0, silver = 1, gold = 2, platinum = 3, diamond = 4 };

namespace LevelTierX {
int index(LevelTier tier);
// The tier at an index, clamped to 0..4.
LevelTier fromIndex(int index);
// "Noob", "Apprentice", "Master", "Grand Master", "Legend".
QString displayName(LevelTier tier);
// diamond from level 35, platinum from 20, gold from 10, silver from 5, else bronze.
LevelTier forLevel(int level);
}  // namespace LevelTierX

// The level a category reaches from its experience points.
struct CategoryLevel {
  int level = 1;           // from 1
  int xp = 0;              // never negative
  LevelTier tier = LevelTier::bronze;
  int xpIntoLevel = 0;     // points since the start of `level`
  int xpForLevel = 100;    // points from the start of `level` to the start of the next

  // Negative points count as 0. Exact for every 32-bit value.
  static CategoryLevel fromXp(int xp);
  // fromXp(categoryXpFrom(goalPeriods, streak, minutes)).
  static CategoryLevel from(int goalPeriods, int streak, double minutes);
  // The first level's record (0 points).
  static CategoryLevel atLevel();

  // Share of the way to the next level, 0..1.
  double progressToNext() const;

  bool operator==(const CategoryLevel&) const = default;
};

// Points from the periods on target (days; weeks for sport), the current streak and the total minutes:
// round(goalPeriods * 100 + streak * (streak + 1) / 2 * 5 + minutes * 0.5), halves away from zero,
// held to the range of int.
int categoryXpFrom(int goalPeriods, int streak, double minutes);

// Key of the `settings` box holding the last study level shown to the user.
inline constexpr QLatin1String lastSeenLevelKey{"last_level_study"};

}  // namespace pm
