#include "features/home/presentation/home_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/ui_helpers.h"
#include "features/group/presentation/home_groups_section.h"
#include "features/home/presentation/today_timeline.h"
#include "features/planning/presentation/planning_week_preview.h"
#include "features/timer/presentation/focus_mode_card.h"
#include "features/timer/presentation/study_start_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pm {

HomePage::HomePage(AppRouter* router, ProviderContainer* container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("HomePage"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* bar = new QWidget(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(20, 14, 20, 10);
  auto* title = new QLabel(QStringLiteral("Home"), bar);
  title->setFont(AppTheme::current().appBarTitleFont());
  barRow->addWidget(title);
  barRow->addStretch(1);
  barRow->addWidget(new FocusModePill(container, bar));
  col->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("homeList"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("homeSections"));
  auto* listCol = new QVBoxLayout(list);
  listCol->setContentsMargins(20, 8, 20, kPanelRoom);
  listCol->setSpacing(16);
  _sections = new QVBoxLayout;
  _sections->setSpacing(16);
  listCol->addLayout(_sections);
  listCol->addStretch(1);
  scroll->setWidget(list);
  col->addWidget(scroll, 1);

  _panel = new StudyStartButton(router, container, this);
}

QWidget* buildHomePage(AppRouter* router, ProviderContainer* container) {
  auto* page = new HomePage(router, container);
  page->sections()->addWidget(new TodayTimeline(container));
  page->sections()->addWidget(new HomeGroupsSection(router, container));
  // The way into the study plan until the home screen places it.
  page->sections()->addWidget(new PlanningWeekPreview(router, container));
  return page;
}

}  // namespace pm
