#include "app/adaptive_shell.h"

#include "core/router/app_router.h"
#include "features/home/presentation/little_dots_row.h"
#include "features/timer/application/timer_running.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

void goShellHome(AppRouter& router) { router.goShellBranchStart(); }

namespace shell {

namespace {

QFrame* hairline(QWidget* parent, bool vertical) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("hairline"));
  line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setLineWidth(1);
  line->setStyleSheet(QStringLiteral("color: palette(mid);"));
  return line;
}

QToolButton* homeIconButton(AppRouter& router, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("homeButton"));
  button->setToolTip(QStringLiteral("Home"));
  button->setAutoRaise(true);
  button->setText(QString(QChar(0xE88A)));  // Material Icons "home"
  button->setFont(QFont(QStringLiteral("Material Icons"), 24));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QPointer<AppRouter> target = &router;
  QObject::connect(button, &QToolButton::clicked, button, [target] {
    if (target) goShellHome(*target);
  });
  return button;
}

}  // namespace

// The sidebar's home button: a tile with the icon above "Home" in the wide form, else an icon button.
class SidebarHomeButton : public QWidget {
 public:
  SidebarHomeButton(AppRouter& router, bool wide, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("_SidebarHomeButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QToolButton* button = homeIconButton(router, this);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    if (wide) {
      auto* label = new QLabel(QStringLiteral("Home"), this);
      label->setObjectName(QStringLiteral("homeLabel"));
      label->setTextFormat(Qt::PlainText);
      QFont small = label->font();
      small.setPixelSize(11);
      label->setFont(small);
      layout->addWidget(label, 0, Qt::AlignHCenter);
      button->setToolTip(QString());
    }
  }
};

// Sidebar, hairline and navigator in a row; the navigator alone while the timer runs.
class SidebarLayout : public QWidget {
 public:
  SidebarLayout(AppRouter& router, QWidget* navigator, bool wide, bool running, QWidget* parent,
                ProviderContainer* container)
      : QWidget(parent) {
    setObjectName(QStringLiteral("_SidebarLayout"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!running) {
      auto* sidebar = new QWidget(this);
      sidebar->setObjectName(QStringLiteral("sidebar"));
      sidebar->setFixedWidth(wide ? 96 : 72);
      auto* column = new QVBoxLayout(sidebar);
      column->setContentsMargins(0, 16, 0, 16);
      auto* dots = new LittleDotsRow(router, 30, Qt::Vertical, new SidebarHomeButton(router, wide, nullptr),
                                     wide, sidebar, container);
      column->addWidget(dots, 0, Qt::AlignTop | Qt::AlignHCenter);
      column->addStretch();
      row->addWidget(sidebar);
      row->addWidget(hairline(this, true));
    }
    row->addWidget(navigator, 1);
  }
};

// The navigator over a 64-high bottom bar set off by a hairline; no bar while the timer runs.
class BottomNavLayout : public QWidget {
 public:
  BottomNavLayout(AppRouter& router, QWidget* navigator, bool running, QWidget* parent,
                  ProviderContainer* container)
      : QWidget(parent) {
    setObjectName(QStringLiteral("_BottomNavLayout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(navigator, 1);
    if (!running) {
      column->addWidget(hairline(this, false));
      auto* bar = new QWidget(this);
      bar->setObjectName(QStringLiteral("bottomBar"));
      bar->setFixedHeight(64);
      auto* barLayout = new QHBoxLayout(bar);
      barLayout->setContentsMargins(8, 0, 8, 0);
      barLayout->addWidget(new LittleDotsRow(router, 30, Qt::Horizontal, homeIconButton(router, nullptr),
                                             false, bar, container));
      column->addWidget(bar);
    }
  }
};

}  // namespace shell

AdaptiveShell::AdaptiveShell(AppRouter& router, QWidget* navigator, QWidget* parent,
                             ProviderContainer* container)
    : QWidget(parent), _router(&router), _navigator(navigator), _container(container) {
  setObjectName(QStringLiteral("AdaptiveShell"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _watcher = new ProviderWatcher(
      this,
      [this](WidgetRef& ref) {
        _running = ref.watch(timerRunningProvider);
        arrange();
      },
      container);
  _watcher->rebuildNow();
}

AdaptiveShell::Form AdaptiveShell::formFor(int width) {
  if (width >= kWideMinWidth) return Form::wideSidebar;
  if (width >= kSidebarMinWidth) return Form::sidebar;
  return Form::bottomBar;
}

void AdaptiveShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (formFor(event->size().width()) != _form) arrange();
}

void AdaptiveShell::arrange() {
  if (!_router || !_navigator) return;
  const Form form = formFor(width());
  // The navigator moves to the new layout before the old one goes, so its pages survive.
  _navigator->setParent(nullptr);
  QWidget* next = form == Form::bottomBar
                      ? static_cast<QWidget*>(
                            new shell::BottomNavLayout(*_router, _navigator, _running, this, _container))
                      : new shell::SidebarLayout(*_router, _navigator, form == Form::wideSidebar, _running,
                                                 this, _container);
  if (_layout) {
    layout()->removeWidget(_layout);
    _layout->deleteLater();
  }
  _layout = next;
  layout()->addWidget(next);
  _navigator->show();
  _form = form;
  _arranged = true;
}

}  // namespace pm
