#include "core/domain/category_level.h"
#include "core/domain/category_progress.h"
#include "core/domain/focus_mode.h"
#include "core/domain/limit_color.h"
#include "core/domain/timeline_entry.h"
#include "core/domain/tracking_category.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pm;

TEST(TrackingCategory, TableInOrder) {
  struct Row {
    TrackingCategory c;
    const char* name;
    const char* label;
    Argb color;
    bool limit;
    char32_t first;
  };
  const Row rows[] = {
      {TrackingCategory::study, "study", "Study", 0xFF4CAF50, false, 0xE000},
      {TrackingCategory::screenTime, "screenTime", "Screen Time", 0xFF7B1FA2, true, 0xE00F},
      {TrackingCategory::sleep, "sleep", "Sleep", 0xFF1A237E, false, 0xE005},
      {TrackingCategory::sport, "sport", "Sport", 0xFFFF9800, false, 0xE00A},
  };
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(allTrackingCategories[static_cast<std::size_t>(i)], r.c);
    EXPECT_EQ(TrackingCategoryX::index(r.c), i++);
    EXPECT_EQ(TrackingCategoryX::name(r.c), QLatin1String(r.name));
    EXPECT_EQ(TrackingCategoryX::fromName(QLatin1String(r.name)), r.c);
    EXPECT_EQ(TrackingCategoryX::label(r.c), QLatin1String(r.label));
    EXPECT_EQ(TrackingCategoryX::color(r.c), r.color);
    EXPECT_EQ(TrackingCategoryX::isLimit(r.c), r.limit);
    EXPECT_EQ(TrackingCategoryX::icon(r.c), (IconGlyph{IconFont::larchwell, r.first}));
    EXPECT_EQ(TrackingCategoryX::tierIcon(r.c, 4).codePoint, r.first + 4);
  }
  EXPECT_EQ(TrackingCategoryX::fromName(QStringLiteral("Study")), std::nullopt);
}

TEST(TrackingCategory, TierIconClampsTheIndex) {
  EXPECT_EQ(TrackingCategoryX::tierIcon(TrackingCategory::study, 7).codePoint, 0xE004u);
  EXPECT_EQ(TrackingCategoryX::tierIcon(TrackingCategory::study, -1).codePoint, 0xE000u);
  EXPECT_EQ(TrackingCategoryX::tierIcon(TrackingCategory::screenTime, 99).codePoint, 0xE013u);
  const IconGlyph g = TrackingCategoryX::tierIcon(TrackingCategory::sleep, 2);
  EXPECT_EQ(g.fontFamily(), QStringLiteral("LarchwellIcons"));
  EXPECT_EQ(g.text(), QString(QChar(0xE007)));
}

TEST(FocusMode, NamesColoursAndReadingStoredNames) {
  EXPECT_EQ(FocusModeX::name(FocusMode::blocus), QStringLiteral("blocus"));
  EXPECT_EQ(FocusModeX::label(FocusMode::holidays), QStringLiteral("Holidays"));
  EXPECT_EQ(FocusModeX::color(FocusMode::normal), 0xFF4CAF50u);
  EXPECT_EQ(FocusModeX::color(FocusMode::blocus), 0xFFE53935u);
  EXPECT_EQ(FocusModeX::color(FocusMode::holidays), 0xFF039BE5u);
  EXPECT_TRUE(FocusModeX::description(FocusMode::blocus).startsWith(QStringLiteral("Exam crunch.")));
  for (FocusMode m : allFocusModes) EXPECT_EQ(FocusModeX::fromName(FocusModeX::name(m)), m);
  for (const char* other : {"Blocus", "", "holiday", " blocus"})
    EXPECT_EQ(FocusModeX::fromName(QLatin1String(other)), FocusMode::normal) << other;
}

TEST(CategoryLevel, LevelsAtTierBorders) {
  struct Row {
    int xp, level, into, span;
    LevelTier tier;
    const char* shown;
  };
  const Row rows[] = {
      {-50, 1, 0, 100, LevelTier::bronze, "Noob"},
      {0, 1, 0, 100, LevelTier::bronze, "Noob"},
      {99, 1, 99, 100, LevelTier::bronze, "Noob"},
      {100, 2, 0, 300, LevelTier::bronze, "Noob"},
      {1'599, 4, 699, 700, LevelTier::bronze, "Noob"},
      {1'600, 5, 0, 900, LevelTier::silver, "Apprentice"},
      {8'099, 9, 1'699, 1'700, LevelTier::silver, "Apprentice"},
      {8'100, 10, 0, 1'900, LevelTier::gold, "Master"},
      {36'100, 20, 0, 3'900, LevelTier::platinum, "Grand Master"},
      {115'599, 34, 6'699, 6'700, LevelTier::platinum, "Grand Master"},
      {115'600, 35, 0, 6'900, LevelTier::diamond, "Legend"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.xp);
    const CategoryLevel l = CategoryLevel::fromXp(r.xp);
    EXPECT_EQ(l.level, r.level);
    EXPECT_EQ(l.xp, std::max(r.xp, 0));
    EXPECT_EQ(l.xpIntoLevel, r.into);
    EXPECT_EQ(l.xpForLevel, r.span);
    EXPECT_EQ(l.tier, r.tier);
    EXPECT_EQ(LevelTierX::displayName(l.tier), QLatin1String(r.shown));
  }
  EXPECT_EQ(CategoryLevel::fromXp(-50), CategoryLevel::fromXp(0));
  EXPECT_EQ(CategoryLevel::atLevel(), CategoryLevel::fromXp(0));
}

TEST(CategoryLevel, HugeXpStaysExactWithoutOverflow) {
  const int max = std::numeric_limits<int>::max();  // 2,147,483,647
  const CategoryLevel top = CategoryLevel::fromXp(max);
  EXPECT_EQ(top.level, 4635);  // starts at 100 * 4634^2 = 2,147,395,600
  EXPECT_EQ(top.xpIntoLevel, max - 2'147'395'600);
  EXPECT_EQ(top.xpForLevel, 926'900);  // the next start lies beyond int
  EXPECT_EQ(top.tier, LevelTier::diamond);
  EXPECT_GT(top.progressToNext(), 0.0);
  EXPECT_LT(top.progressToNext(), 1.0);

  const CategoryLevel border = CategoryLevel::fromXp(2'147'395'600);
  EXPECT_EQ(border.level, 4635);
  EXPECT_EQ(border.xpIntoLevel, 0);
  const CategoryLevel below = CategoryLevel::fromXp(2'147'395'599);
  EXPECT_EQ(below.level, 4634);
  EXPECT_EQ(below.xpIntoLevel, below.xpForLevel - 1);
  EXPECT_EQ(CategoryLevel::fromXp(std::numeric_limits<int>::min()), CategoryLevel::atLevel());
}

TEST(CategoryLevel, ExperiencePoints) {
  EXPECT_EQ(categoryXpFrom(0, 0, 1), 1);  // 0.5 rounds away from zero
  EXPECT_EQ(categoryXpFrom(3, 2, 0), 315);
  EXPECT_EQ(categoryXpFrom(1, 1, 3), 107);  // 100 + 5 + 1.5
  EXPECT_EQ(categoryXpFrom(0, 0, -1), -1);  // -0.5 rounds away from zero
  EXPECT_EQ(CategoryLevel::from(3, 2, 0), CategoryLevel::fromXp(315));
  // Inputs whose points lie beyond int are held to the range instead of wrapping.
  EXPECT_EQ(categoryXpFrom(std::numeric_limits<int>::max(), 100'000, 1e12), std::numeric_limits<int>::max());
  EXPECT_EQ(categoryXpFrom(0, 0, std::nan("")), 0);
  EXPECT_EQ(CategoryLevel::from(std::numeric_limits<int>::max(), 0, 0).level, 4635);
}

TEST(CategoryLevel, ProgressToNext) {
  EXPECT_DOUBLE_EQ(CategoryLevel::fromXp(0).progressToNext(), 0.0);
  EXPECT_DOUBLE_EQ(CategoryLevel::fromXp(50).progressToNext(), 0.5);
  EXPECT_DOUBLE_EQ(CategoryLevel::fromXp(250).progressToNext(), 0.5);
  CategoryLevel degenerate;
  degenerate.xpForLevel = 0;
  EXPECT_DOUBLE_EQ(degenerate.progressToNext(), 1.0);
  EXPECT_EQ(QString(lastSeenLevelKey), QStringLiteral("last_level_study"));
}

TEST(LimitColor, Ramp) {
  EXPECT_EQ(limitColor(0.0), 0xFF4CAF50u);
  EXPECT_EQ(limitColor(-3.0), 0xFF4CAF50u);
  EXPECT_EQ(limitColor(0.75), 0xFFFFB300u);
  EXPECT_EQ(limitColor(1.0), 0xFFE53935u);
  EXPECT_EQ(limitColor(2.0), 0xFFE53935u);
  EXPECT_EQ(limitColor(std::numeric_limits<double>::infinity()), 0xFFE53935u);
  EXPECT_EQ(limitColor(std::nan("")), 0xFFE53935u);
  // Halfway green to amber: each channel in the middle.
  const Argb mid = limitColor(0.375);
  EXPECT_EQ(mid >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), (0x4C + 0xFF) / 2, 1);
  EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xFF), (0xAF + 0xB3) / 2, 1);
  EXPECT_NEAR(static_cast<int>(mid & 0xFF), (0x50 + 0x00) / 2, 1);
}

TEST(CategoryProgress, UntrackedSummary) {
  const CategoryProgress p = CategoryProgress::untracked(TrackingCategory::screenTime);
  EXPECT_EQ(p.category, TrackingCategory::screenTime);
  EXPECT_TRUE(p.isLimit());
  EXPECT_FALSE(p.tracked);
  EXPECT_EQ(p.progress, 0.0);
  EXPECT_EQ(p.streak, 0);
  EXPECT_EQ(p.history, QList<double>(7, 0.0));
  EXPECT_TRUE(p.label.isEmpty());
  EXPECT_FALSE(p.level.has_value());
  EXPECT_EQ(p.historyLabels, (QStringList{"6d ago", "5d ago", "4d ago", "3d ago", "2d ago", "Yesterday", "Today"}));
  EXPECT_FALSE(CategoryProgress::untracked(TrackingCategory::sport).isLimit());
}

TEST(TimelineEntry, ColourAndDuration) {
  TimelineEntry e;
  e.category = TrackingCategory::sleep;
  e.start = QDateTime(QDate(2026, 3, 28), QTime(23, 0));
  e.end = QDateTime(QDate(2026, 3, 29), QTime(7, 0));  // across the spring clock change
  EXPECT_EQ(e.color(), 0xFF1A237Eu);
  EXPECT_EQ(e.duration(), std::chrono::hours(7));
  e.colorOverride = 0xFF123456u;
  EXPECT_EQ(e.color(), 0xFF123456u);
  EXPECT_FALSE(e.planned);
  EXPECT_FALSE(e.isAuto);
  EXPECT_FALSE(e.isExam);
}
