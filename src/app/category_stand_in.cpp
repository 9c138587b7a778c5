#include "app/category_stand_in.h"

#include "core/async/task.h"
#include "core/widgets/center_column.h"
#include "core/widgets/provider_watcher.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/category_setup_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pm {

namespace {

bool enabledIn(const CategorySettings& s, TrackingCategory category) {
  switch (category) {
    case TrackingCategory::study: return s.studyEnabled;
    case TrackingCategory::screenTime: return s.screenTimeEnabled;
    case TrackingCategory::sleep: return s.sleepEnabled;
    case TrackingCategory::sport: return s.sportEnabled;
  }
  return false;
}

Task<> turnOff(HomeNotifier& home, TrackingCategory category) {
  switch (category) {
    case TrackingCategory::study: co_await home.setStudyEnabled(false); break;
    case TrackingCategory::screenTime: co_await home.setScreenTimeEnabled(); break;
    case TrackingCategory::sleep: co_await home.setSleepEnabled(false); break;
    case TrackingCategory::sport: co_await home.setSportEnabled(false); break;
  }
}

class CategoryStandIn : public ConsumerWidget {
 public:
  CategoryStandIn(TrackingCategory category, ProviderContainer* container)
      : ConsumerWidget(nullptr, container), _category(category) {
    setObjectName(QStringLiteral("categoryStandIn:") + TrackingCategoryX::name(category));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    _body = new QWidget;
    _col = new QVBoxLayout(_body);
    _col->setContentsMargins(24, 32, 24, 24);
    _col->setSpacing(16);
    page->addWidget(centerColumn(_body, this), 1);
  }

 protected:
  void build(WidgetRef& ref) override {
    while (QLayoutItem* item = _col->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    const CategorySettings settings = ref.watch(homeProvider);
    auto* title = new QLabel(TrackingCategoryX::label(_category), _body);
    title->setTextFormat(Qt::PlainText);
    styleLabel(title, TextStyle::headlineSmall, QFont::Bold);
    _col->addWidget(title);
    QPointer<CategoryStandIn> self = this;
    const TrackingCategory category = _category;
    ProviderContainer* container = &ref.container();
    if (!enabledIn(settings, category)) {
      const bool screenTimeOn = settings.screenTimeEnabled;
      _col->addWidget(new EnableCard(
          category, enableCardDescription(category), [self, category, container, screenTimeOn] {
            if (!self) return;
            // The note first, then the set-up as the enable action.
            std::function<Task<>()> setup = [self, category, container]() -> Task<> {
              if (!self) co_return;
              co_await showCategorySetup(self, category, container);
            };
            startDetached(confirmEnableCategory(self, category, setup, screenTimeOn));
          }));
    } else {
      auto* on = new QLabel(TrackingCategoryX::label(category) + QStringLiteral(" is being tracked."), _body);
      on->setObjectName(QStringLiteral("categoryTracked"));
      on->setTextFormat(Qt::PlainText);
      styleLabel(on, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
      _col->addWidget(on);
      _col->addWidget(new StopTrackingButton(category, [container, category] {
        startDetached(turnOff(container->notifier(homeProvider), category));
      }));
    }
    _col->addStretch(1);
  }

 private:
  TrackingCategory _category;
  QWidget* _body;
  QVBoxLayout* _col;
};

}  // namespace

QWidget* buildCategoryStandIn(TrackingCategory category, ProviderContainer* container) {
  return new CategoryStandIn(category, container);
}

}  // namespace pm
