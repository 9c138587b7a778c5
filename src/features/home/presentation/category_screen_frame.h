#pragma once

#include "core/async/task.h"
#include "core/di/provider_container.h"
#include "core/domain/category_progress.h"
#include "core/domain/tracking_category.h"
#include "core/widgets/chart_segment.h"
#include "core/widgets/provider_watcher.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pm {

// The page of a category screen: a bar with the title and the actions, over a scrolling column at most
// 720 wide. Each build empties the actions and the column and fills them again; the scroll position
// stays.
class CategoryScreenFrame : public ConsumerWidget {
 public:
  CategoryScreenFrame(const QString& title, const QString& objectName, ProviderContainer* container);

  QHBoxLayout* actions() const { return _actions; }
  QVBoxLayout* column() const { return _column; }
  QWidget* body() const { return _body; }
  QScrollArea* scroll() const { return _scroll; }

 protected:
  // Empties the actions and the column (their widgets are deleted later).
  void clearPage();
  // A section title in the column.
  QLabel* addSection(const QString& title);
  void addDivider();
  // The "Enable" text button in the bar: the note first when the category has one, then the set-up.
  void addEnableAction(TrackingCategory category, bool screenTimeEnabled);
  // The enable card in the column, with the same action.
  void addEnableCard(TrackingCategory category, bool screenTimeEnabled);
  // A category that is off shows only the "Enable" action and card; true when it did.
  bool addEnableIfOff(TrackingCategory category, bool enabled, bool screenTimeEnabled);
  // The bar's level chip (when the progress has a level) and the picker of the current mode's target.
  void addLevelAndTarget(TrackingCategory category, const AsyncValue<CategoryProgress>& progress, int targetMinutes,
                         int maxHours);
  // Runs the note and the set-up of a category (what "Enable" does).
  void startEnable(TrackingCategory category, bool screenTimeEnabled);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The scrolled wrapper is as tall as the column needs: the wrapper hears of no change in its child.
  void fitScrolledHeight();

  QHBoxLayout* _actions;
  QVBoxLayout* _column;
  QWidget* _body;
  QScrollArea* _scroll;
};

// A one-line plain-text label.
QLabel* plainText(const QString& text, QWidget* parent = nullptr);
// Its children in rows, wrapping when a row is full (a sheet holding it lays out again on a new row count).
class FlowRow : public QWidget {
 public:
  static constexpr int kGap = 8;
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QList<QWidget*> items() const;
  int heightAt(int width) const;
  // Layouts ask again and again while the page is built; the items' hints stay until a child changes.
  mutable QHash<int, int> _heights;
  mutable std::optional<int> _rowWidth;
};

// Asks the bottom sheet holding the widget, if any, to size its panel again (its content changed).
void relayoutEnclosingSheet(QWidget* widget);

// A chart slice without children or icon.
ChartSegment makeSegment(QString label, double value, QColor color,
                         std::optional<QString> detail = std::nullopt);
// The compact empty message of a section.
QWidget* compactEmpty(const QString& message, QWidget* parent = nullptr);

// A busy bar centred in a box of the given height.
QWidget* loadingBox(int height, QWidget* parent = nullptr);
// A "Material Icons" glyph drawn once per colour and size.
QPixmap glyphPixmap(char16_t glyph, const QColor& color, int size);
// A "Material Icons" glyph as a label of that size.
QLabel* glyphLabel(char16_t glyph, const QColor& color, int size, QWidget* parent = nullptr);

}  // namespace pm
