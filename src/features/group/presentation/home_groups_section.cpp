#include "features/group/presentation/home_groups_section.h"

#include "core/di/container_or.h"
#include "core/router/app_router.h"
#include "core/widgets/provider_watcher.h"
#include "core/widgets/ui_helpers.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/group_screen.h"
#include "features/group/presentation/group_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

HomeGroupsSection::HomeGroupsSection(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)), _router(router) {
  setObjectName(QStringLiteral("homeGroups"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->addWidget(plainLabel(QStringLiteral("Groups"), TextStyle::titleMedium, this, QFont::DemiBold), 1);
  _create = new QPushButton(QStringLiteral("Create or join"), this);
  _create->setObjectName(QStringLiteral("homeCreateGroup"));
  setButtonKind(_create, "tonal");
  connect(_create, &QPushButton::clicked, this, [this] { showCreateGroupSheet(this, _container); });
  head->addWidget(_create);
  col->addLayout(head);
  _list = new QVBoxLayout;
  _list->setSpacing(4);
  col->addLayout(_list);
  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, _container);
  _watcher->rebuildNow();
}

QList<QPushButton*> HomeGroupsSection::entries() const {
  QList<QPushButton*> out;
  for (int i = 0; i < _list->count(); ++i) {
    if (auto* b = qobject_cast<QPushButton*>(_list->itemAt(i)->widget())) out << b;
  }
  return out;
}

void HomeGroupsSection::rebuildNow() { _watcher->rebuildNow(); }

void HomeGroupsSection::build(WidgetRef& ref) {
  const auto groups = ref.watch(myGroupsProvider);
  while (_list->count() > 0) {
    QLayoutItem* item = _list->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (!groups.value()) {
    auto* l = plainLabel(groups.hasError() ? QStringLiteral("Could not load your groups.")
                                           : QStringLiteral("Loading groups\u2026"),
                         TextStyle::bodySmall, this);
    setLabelColor(l, themeColors().onSurfaceVariant);
    _list->addWidget(l);
    return;
  }
  for (const Group& g : *groups.value()) {
    // A push button's text is never rich text; "&" would mark a shortcut.
    auto* entry = new QPushButton(QString(g.name).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    entry->setObjectName(QStringLiteral("homeGroupEntry"));
    setButtonKind(entry, "text");
    entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; }"));
    entry->setCursor(Qt::PointingHandCursor);
    const QString path = QStringLiteral("/home/group/") + g.id;
    QPointer<AppRouter> router = _router;
    connect(entry, &QPushButton::clicked, entry, [router, path] {
      if (router) router->push(path);
    });
    _list->addWidget(entry);
  }
}

}  // namespace pm
