#pragma once

#include "core/domain/category_level.h"
#include "core/domain/tracking_category.h"
#include "core/widgets/info_overlay.h"

#include <QColor>
#include <QString>

namespace pm {

// What a level chip shows: built from a category level and its category (levelChipView), or filled by hand.
struct LevelChipView {
  int tierIndex = 0;        // 0 … 4
  QString tierName;         // "Noob" … "Legend"
  char32_t glyph = 0xE000;  // the category's tier glyph (U+E000 … U+E013)
  int level = 1;
  double progressToNext = 0;  // 0 … 1
  QColor color;             // the category's colour
};

LevelChipView levelChipView(const CategoryLevel& level, TrackingCategory category);

// The bubble's title: tier name, " - Level " and the level (Master - Level 12).
QString levelBubbleTitle(const LevelChipView& view);

// A chip with the tier glyph, the tier name and the progress within the level; hover, tap (toggles) or long
// press opens a bubble below it with the tier, the level and the percentage.
class LevelChip : public InfoOverlay {
  Q_OBJECT
 public:
  LevelChip(const CategoryLevel& level, TrackingCategory category, QWidget* parent = nullptr);
  explicit LevelChip(LevelChipView view, QWidget* parent = nullptr);
  const LevelChipView& view() const { return _view; }

 private:
  LevelChipView _view;
};

// The painted chip itself.
class LevelChipBody : public QWidget {
  Q_OBJECT
 public:
  explicit LevelChipBody(LevelChipView view, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LevelChipView _view;
};

}  // namespace pm
