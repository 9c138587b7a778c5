#include "app/onboarding_stand_in.h"

#include "core/async/task.h"
#include "core/services/onboarding_flag.h"
#include "core/theme/app_theme.h"
#include "core/widgets/ui_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace pm {

QWidget* buildOnboardingStandIn() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("OnboardingStandIn"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(32, 32, 32, 32);
  col->addStretch(1);
  auto* title = new QLabel(QStringLiteral("Welcome"), page);
  styleLabel(title, TextStyle::headlineSmall, QFont::Bold);
  col->addWidget(title, 0, Qt::AlignHCenter);
  auto* go = new QPushButton(QStringLiteral("Continue"), page);
  go->setObjectName(QStringLiteral("onboardingContinue"));
  setButtonKind(go, "filled");
  go->setMinimumHeight(44);
  col->addSpacing(16);
  col->addWidget(go, 0, Qt::AlignHCenter);
  col->addStretch(1);
  QObject::connect(go, &QPushButton::clicked, page, [go] {
    go->setEnabled(false);
    startDetached(OnboardingFlag::markSeen());
  });
  return page;
}

}  // namespace pm
