#pragma once

#include "features/home/presentation/category_screen_frame.h"
#include "features/screen_time/domain/usage_view_rules.h"
#include "features/screen_time/presentation/usage_segments.h"

#include <QSet>
#include <QString>

#include <functional>

#include <optional>

class QVBoxLayout;

namespace pm {

class ScreenTimeCategoryDetail;

// The usage of the view on top of the stack: the tracker warning, the period switch, the donut, legend
// and bar of the categories, usage over time, the categories and the three buttons. It reads the stack
// and the unfolded categories from its screen, so they outlive the screen's rebuilds.
class UsageSection : public ConsumerWidget {
  Q_OBJECT
 public:
  UsageSection(ScreenTimeCategoryDetail* screen, ProviderContainer* container);

  void drillInto(const UsageView& view);
  void back();
  void selectBase(const UsageView& view);

 protected:
  void build(WidgetRef& ref) override;

 private:
  void addOverTime(WidgetRef& ref, const UsageView& view, bool canGoBack);
  void addCategory(const CategorizedUsage& group, double total, const DetectedAppLookup& lookup);

  ScreenTimeCategoryDetail* _screen;
  QVBoxLayout* _col;
};

// The screen-time category's screen: today's progress against the limit with seven days, the usage
// section, the screen-time windows and the stop button; the enable card while screen time is off.
class ScreenTimeCategoryDetail : public CategoryScreenFrame {
  Q_OBJECT
 public:
  // `openCategories` shows the app category screen ("Manage categories").
  explicit ScreenTimeCategoryDetail(std::function<void()> openCategories = {},
                                    ProviderContainer* container = nullptr);
  void openCategories() const {
    if (_openCategories) _openCategories();
  }

  std::optional<int> selectedDay() const { return _selected; }
  UsageViewStack& views() { return _views; }
  QSet<QString>& unfolded() { return _unfolded; }
  UsageSection* usageSection() const;
  // A tap on history day i (6 is today): that day's hours in the usage section, every time.
  void pickDay(int index);

 protected:
  void build(WidgetRef& ref) override;

 private:
  std::function<void()> _openCategories;
  std::optional<int> _selected;
  UsageViewStack _views;
  QSet<QString> _unfolded;
};

}  // namespace pm
