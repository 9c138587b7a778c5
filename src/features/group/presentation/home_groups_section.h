#pragma once

#include "core/di/di.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QPushButton;

namespace pm {

class AppRouter;
class ProviderWatcher;
class WidgetRef;

// The home page's list of my groups until the home screen's own list is built: one entry per group,
// leading to its page, and a button that opens the create-or-join sheet.
class HomeGroupsSection : public QWidget {
  Q_OBJECT
 public:
  HomeGroupsSection(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                    QWidget* parent = nullptr);
  QList<QPushButton*> entries() const;
  QPushButton* createButton() const { return _create; }
  void rebuildNow();

 private:
  void build(WidgetRef& ref);

  ProviderContainer* _container;
  QPointer<AppRouter> _router;
  QVBoxLayout* _list;
  QPushButton* _create;
  ProviderWatcher* _watcher;
};

}  // namespace pm
