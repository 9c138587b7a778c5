#include "features/home/presentation/category_setup_screen.h"

#include "core/di/container_or.h"
#include "core/theme/app_theme.h"
#include "core/utils/crash_hook.h"
#include "core/widgets/center_column.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/onboarding/presentation/onboarding_steps.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/presentation/app_rules_list.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

namespace {


QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setProperty("pmDivider", true);
  line->setFrameShape(QFrame::NoFrame);
  return line;
}

// The screen-time set-up edits the rules in place, in the same list as the rules screen.
QWidget* embeddedRulesList(ProviderContainer* container) {
  return new AppRulesList(/*embedded=*/true, container);
}

}  // namespace

CategorySetupScreen::CategorySetupScreen(TrackingCategory category, QWidget* parent,
                                         ProviderContainer* container)
    : QWidget(parent), _category(category), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("CategorySetupScreen"));
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  _values = SetupValues::from(_container->read(homeProvider));

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // App bar: back and "Set up …".
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("pmAppBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 8, 16, 8);
  _back = backArrowButton(QStringLiteral("setupBack"), bar);
  connect(_back, &QPushButton::clicked, this, &CategorySetupScreen::backRequested);
  barRow->addWidget(_back);
  auto* title = new QLabel(QStringLiteral("Set up ") + TrackingCategoryX::label(category), bar);
  title->setObjectName(QStringLiteral("setupTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setFont(AppTheme::current().appBarTitleFont());
  barRow->addWidget(title, 1);
  page->addWidget(bar);

  // The steps in one scrolling column, at most 720 wide, centred at the top.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("setupScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _column = new QWidget;
  _column->setObjectName(QStringLiteral("setupColumn"));
  _steps = new QVBoxLayout(_column);
  _steps->setContentsMargins(24, 24, 24, 24);
  _steps->setSpacing(0);
  scroll->setWidget(centerColumn(_column));
  page->addWidget(scroll, 1);

  QPointer<CategorySetupScreen> self = this;
  const auto redrawSoon = [self] {
    if (self) self->redraw();
  };
  switch (category) {
    case TrackingCategory::screenTime: {
      QList<AppCategory> categories = _container->read(appCategoryProvider);
      _rules = new ScreenTimeRulesStep;
      _rules->setRulesList(embeddedRulesList(_container));
      addStep(_rules);
      _counts = new ScreenTimeCountsStep(
          _values.stDailyLimitMin, _values.stCountedKeys.list(), categories,
          [self, redrawSoon](int minutes) {
            if (!self) return;
            self->_values.stDailyLimitMin = minutes;
            redrawSoon();
          },
          [self, redrawSoon](const QString& key, bool ticked) {
            if (!self) return;
            self->_values.stCountedKeys.set(key, ticked);
            redrawSoon();
          });
      addStep(_counts);
      _focus = new ScreenTimeFocusStep(_values.focusKeys.list(), categories,
                                       [self, redrawSoon](const QString& key, bool ticked) {
                                         if (!self) return;
                                         self->_values.focusKeys.set(key, ticked);
                                         redrawSoon();
                                       });
      addStep(_focus);
      break;
    }
    case TrackingCategory::sleep:
      _sleep =
          new SleepSetupStep(_values.bedtimeHour, _values.wakeHour, [self, redrawSoon](int bed, int wake) {
            if (!self) return;
            self->_values.bedtimeHour = bed;
            self->_values.wakeHour = wake;
            redrawSoon();
          });
      addStep(_sleep);
      break;
    case TrackingCategory::sport:
      _sport = new SportSetupStep(_values.sportWeeklyMin, [self, redrawSoon](int minutes) {
        if (!self) return;
        self->_values.sportWeeklyMin = minutes;
        redrawSoon();
      });
      addStep(_sport);
      break;
    case TrackingCategory::study: break;
  }
  _steps->addStretch(1);

  // Under the scrolling part: a divider and the full-width "Finish", also at most 720 wide.
  page->addWidget(divider(this));
  auto* finishBox = new QWidget;
  auto* finishRow = new QVBoxLayout(finishBox);
  finishRow->setContentsMargins(24, 12, 24, 16);
  _finish = new QPushButton(QStringLiteral("Finish"));
  _finish->setObjectName(QStringLiteral("setupFinish"));
  setButtonKind(_finish, "filled");
  _finish->setMinimumHeight(48);
  _finish->setCursor(Qt::PointingHandCursor);
  finishRow->addWidget(_finish);
  page->addWidget(centerColumn(finishBox, this));
  connect(_finish, &QPushButton::clicked, this, [this] { startDetached(finish()); });
}

void CategorySetupScreen::addStep(QWidget* step) {
  if (_steps->count() > 0) {
    // A thin divider with 24 above and below between steps.
    _steps->addSpacing(24);
    _steps->addWidget(divider(_column));
    _steps->addSpacing(24);
  }
  step->setParent(_column);
  _steps->addWidget(step);
}

void CategorySetupScreen::redraw() {
  if (_sleep) _sleep->setHours(_values.bedtimeHour, _values.wakeHour);
  if (_sport) _sport->setMinutes(_values.sportWeeklyMin);
  if (_counts) _counts->setValues(_values.stDailyLimitMin, _values.stCountedKeys.list());
  if (_focus) _focus->setKeys(_values.focusKeys.list());
}

Task<> CategorySetupScreen::finish() {
  if (_running) co_return;
  _running = true;
  _finish->setEnabled(false);
  QPointer<CategorySetupScreen> self = this;
  ProviderContainer* container = _container;
  const auto change = setupChange(_category, _values);
  try {
    if (change) {
      auto repository = container->read(categorySettingsRepositoryProvider);
      co_await repository->update(change);
    }
  } catch (...) {
    // The screen stays with the user's choices; nothing is invalidated.
    reportError(std::current_exception(), QStringLiteral("zone"));
    if (self) {
      self->_running = false;
      self->_finish->setEnabled(true);
    }
    co_return;
  }
  // Every view reads the stored record again.
  container->invalidate(homeProvider);
  if (!self) co_return;
  self->_running = false;
  Q_EMIT self->finished();
}

void CategorySetupScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Q_EMIT backRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Keeps a page the size of the window it covers.
class FollowWindow : public QObject {
 public:
  FollowWindow(QWidget* page, QWidget* window) : QObject(page), _page(page) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      if (auto* w = qobject_cast<QWidget*>(watched)) _page->setGeometry(w->rect());
    }
    return false;
  }

 private:
  QWidget* _page;
};

}  // namespace

Task<std::optional<bool>> showCategorySetup(QWidget* context, TrackingCategory category,
                                            ProviderContainer* container) {
  QPointer<QWidget> anchor = context;
  const auto opener = [&](ModalResult<bool>::Done done) {
    if (!anchor) {
      done(std::nullopt);
      return;
    }
    QWidget* window = anchor->window();
    auto* screen = new CategorySetupScreen(category, window, container);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    new FollowWindow(screen, window);
    // Once: "Finish" answers true, leaving or the page going away answers none.
    QObject::connect(screen, &CategorySetupScreen::finished, screen, [screen, done] {
      done(true);
      screen->close();
    });
    QObject::connect(screen, &CategorySetupScreen::backRequested, screen, [screen, done] {
      done(std::nullopt);
      screen->close();
    });
    QObject::connect(screen, &QObject::destroyed, [done] { done(std::nullopt); });
    screen->setGeometry(window->rect());
    screen->raise();
    screen->show();
    screen->setFocus();
  };
  // Named, not written inside the co_await: GCC 12 miscompiles that form.
  ModalResult<bool> modal(opener);
  const std::optional<bool> result = co_await std::move(modal);
  co_return result;
}

}  // namespace pm
