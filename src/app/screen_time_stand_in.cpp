#include "app/screen_time_stand_in.h"

#include "core/constants/route_paths.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/widgets/ui_helpers.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace pm {

QWidget* buildScreenTimeStandIn(AppRouter* router) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ScreenTimeStandIn"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(32, 32, 32, 32);
  col->addStretch(1);
  auto* title = new QLabel(QStringLiteral("Screen time"), page);
  title->setTextFormat(Qt::PlainText);
  styleLabel(title, TextStyle::headlineSmall, QFont::Bold);
  col->addWidget(title, 0, Qt::AlignHCenter);
  auto* manage = new QPushButton(QStringLiteral("Manage categories"), page);
  manage->setObjectName(QStringLiteral("manageCategoriesButton"));
  setButtonKind(manage, "tonal");
  manage->setMinimumHeight(44);
  manage->setCursor(Qt::PointingHandCursor);
  col->addSpacing(16);
  col->addWidget(manage, 0, Qt::AlignHCenter);
  col->addStretch(1);
  QPointer<AppRouter> target(router);
  QObject::connect(manage, &QPushButton::clicked, page, [target] {
    if (target) target->push(QString(route_paths::screenTimeCategories));
  });
  return page;
}

}  // namespace pm
