#include "app/main.h"

#include "app/app.h"
#include "app/app_migrations.h"
#include "app/app_routes.h"
#include "app/larchwell_app_state.h"
#include "core/async/clock.h"
#include "core/services/crash_reporting.h"
#include "core/services/desktop_notifications.h"
#include "core/services/notification_service.h"
#include "core/services/pb_client.h"
#include "core/store/box_store.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/image_cache.h"
#include "features/auth/presentation/desktop_auth_platform.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/domain/category_settings.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/rules/data/default_rules_repository.h"
#include "features/rules/domain/passive_rule.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/screen_time_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/settings/presentation/export_file_dialog.h"
#include "features/sport/data/sport_repository.h"
#include "features/sport/domain/sport_session.h"
#include "features/timer/application/place_location_service.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/data/saved_location_repository.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"
#include "platform/app_links.h"
#include "platform/usage_tracker_channel.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace pm {

namespace {

// Local-time conversions read the zone file on every call unless TZ names it; ":/etc/localtime" keeps
// the same zone and lets the C library load it once.
void pinTimeZone() {
  if (qEnvironmentVariableIsEmpty("TZ")) {
    qputenv("TZ", ":/etc/localtime");
    tzset();
  }
}

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt's own errors: reported as the toolkit's, then printed as before.
  static thread_local bool reporting = false;
  if ((type == QtCriticalMsg || type == QtFatalMsg) && !reporting) {
    reporting = true;
    reportError(message, QStringLiteral("Qt"));
    reporting = false;
  }
  if (previousMessageHandler) {
    previousMessageHandler(type, context, message);
  } else {
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
  }
}

[[noreturn]] void terminateHook() {
  // An exception that escaped an event handler ends here; the process cannot go on, but the error
  // reaches the crash hook (and so the log) first.
  if (auto error = std::current_exception()) reportError(error, QStringLiteral("platform"));
  if (previousTerminate) previousTerminate();
  std::abort();
}

Task<QString> lookUpAppDataDirectory() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) throw Error(QStringLiteral("No application data directory"));
  if (!QDir().mkpath(dir)) throw Error(QStringLiteral("Cannot create the application data directory ") + dir);
  co_return dir;
}

// The services whose place-aware forms live above their interfaces.
std::vector<Override> withAppServices(std::vector<Override> overrides) {
  overrides.push_back(locationServiceProvider.overrideWith(
      [](Ref& ref) -> std::shared_ptr<LocationService> { return ref.watch(placeLocationServiceProvider); }));
  // A new avatar clears the app's one image cache, so the avatars shown load again.
  overrides.push_back(authPlatformProvider.overrideWith(
      [](Ref& ref) -> AuthPlatform { return desktopAuthPlatform(ref.watch(imageCacheProvider)); }));
  overrides.push_back(exportFileChooserProvider.overrideWithValue(
      std::static_pointer_cast<ExportFileChooser>(std::make_shared<ExportFileDialog>())));
  for (Override& o : rootStateOverrides()) overrides.push_back(std::move(o));
  return overrides;
}

Task<> startRulesAndSport() {
  // Both start at once; each failure reaches the crash hook on its own.
  startDetached(DefaultRulesRepository::init());
  startDetached(SportRepository::init());
  co_return;
}

// The desktop's notification service replaces the silent stand-in, then initialises.
Task<> startDesktopNotifications() {
  setLocalNotifications(std::make_shared<DesktopNotifications>());
  co_await initNotifications();
}

Task<> setUpUsageTracker() { co_await UsageTrackerChannel::setup(); }

const QString kStartingPage = QStringLiteral("startingPage");

// Finishes its promise at the first paint in `window` once the starting page is gone, or after
// kBackgroundAtTheLatest when nothing is painted (a window mapped where it cannot be seen gets no paint
// until it is looked at); canceled when the window goes first.
constexpr Millis kBackgroundAtTheLatest{2000};

class FirstFrameFilter : public QObject {
 public:
  explicit FirstFrameFilter(QMainWindow* window)
      : QObject(window),
        _window(window),
        _latest(appClock().singleShot(kBackgroundAtTheLatest, [this] { reached(); })) {
    _promise.start();
    qApp->installEventFilter(this);
  }
  QFuture<void> future() { return _promise.future(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || _done) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const QWidget* central = _window->centralWidget();
    if (!widget || widget->window() != _window || !central || central->objectName() == kStartingPage)
      return false;
    // Finished after this frame's paint events, which are sent together.
    QMetaObject::invokeMethod(
        this, [this] { reached(); }, Qt::QueuedConnection);
    _done = true;
    qApp->removeEventFilter(this);
    return false;
  }

 private:
  void reached() {
    _done = true;
    qApp->removeEventFilter(this);
    if (_latest) _latest->cancel();
    if (!_promise.future().isFinished()) _promise.finish();
  }

  QMainWindow* _window;
  QPromise<void> _promise;
  bool _done = false;
  std::unique_ptr<Timer> _latest;
};

Task<> startBackground(std::function<QFuture<void>()> after, std::function<void()> release,
                       std::vector<std::function<Task<>()>> steps) {
  bool canceled = false;
  if (after) {
    QFuture<void> gate = after();
    co_await gate;
    canceled = gate.isCanceled();
  }
  if (release) release();
  if (canceled) co_return;
  for (const auto& step : steps) startDetached(step(), QStringLiteral("zone"));
}

void showStartupFailure(QMainWindow* window, const QString& error) {
  if (!window) return;
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("startupFailure"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(32, 32, 32, 32);
  layout->addStretch();
  const QString log = logFilePath().isEmpty() ? defaultLogFilePath() : logFilePath();
  for (const QString& text : {QStringLiteral("Pellmoor could not start"), error,
                              QStringLiteral("The log is in ") + QDir::toNativeSeparators(log)}) {
    auto* label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
  }
  layout->addStretch();
  window->setCentralWidget(page);
}

}  // namespace

// The root scope's one override: the backend client.
Task<std::vector<Override>> createClientOverrides(std::shared_ptr<SecureStorage> storage) {
  std::shared_ptr<PocketBase> client = co_await createPbClient(std::move(storage));
  // Signed in, the first screen is home, which reads the boxes: their reading starts now.
  if (!client->authStore().token().isEmpty()) store::appStore().releaseReadings();
  co_return std::vector<Override>{pbClientProvider.overrideWithValue(client)};
}

void installErrorHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  previousMessageHandler = qInstallMessageHandler(messageHook);
  previousTerminate = std::set_terminate(terminateHook);
}

void registerRecordAdapters() {
  auto& store = store::appStore();
  store.registerAdapter<Session>();
  store.registerAdapter<Topic>();
  store.registerAdapter<PlannedHours>();
  store.registerAdapter<PassiveRule>();
  store.registerAdapter<RuleType>();
  store.registerAdapter<RuleViolation>();
  store.registerAdapter<SportSession>();
  store.registerAdapter<SleepRecord>();
  store.registerAdapter<CategorySettings>();
  store.registerAdapter<AppCategory>();
  store.registerAdapter<RuleMatchType>();
  store.registerAdapter<AppCategoryRule>();
  store.registerAdapter<DetectedApp>();
  store.registerAdapter<AppSubcategory>();
  store.registerAdapter<AppUsageRecord>();
  store.registerAdapter<ExamBlock>();
  store.registerAdapter<SavedLocation>();
}

StartupSteps defaultStartupSteps(HostContext& host) {
  StartupSteps steps;
  steps.createClient = [] { return createClientOverrides(defaultSecureStorage()); };
  steps.findAppDataDirectory = lookUpAppDataDirectory;
  // With a window, the boxes opened behind are read from its first frame on, from the first use of one,
  // or once a stored sign-in is found: until then the frame has the CPUs to itself.
  steps.initStore = [hold = host.window != nullptr](const QString& dir) {
    store::appStore().init(dir);
    if (hold) store::appStore().holdReadings();
  };
  steps.releaseBoxes = [] { store::appStore().releaseReadings(); };
  steps.registerAdapters = registerRecordAdapters;
  steps.openBoxes = {
      [] { return DefaultSessionRepository::init(); }, ScreenTimeRepository::init,
      [] { return TopicRepository::init(); },          [] { return PlanningRepository::init(); },
      [] { return ExamRepository::init(); },           [] { return SavedLocationRepository::init(); },
      [] { return SleepHistoryRepository::init(); },   [] { return CategorySettingsRepository::init(); },
      [] { return AppCategoryRepository::init(); },    [] { return UsageRepository::init(); },
  };
  steps.migrate = [] { return migrateAppStore(); };
  steps.background = {startRulesAndSport, startDesktopNotifications, setUpUsageTracker};
  // D-Bus, the tracker's process and the rules' boxes wait until the first frame is on screen.
  if (host.window) {
    steps.backgroundAfter = [window = QPointer<QMainWindow>(host.window)] {
      return window ? (new FirstFrameFilter(window))->future() : QFuture<void>();
    };
  }
  // On the desktop the sign-in callback never arrives through the start: it completes with false.
  steps.handleOAuthCallback = []() -> Task<bool> { co_return false; };
  QPointer<QMainWindow> window = host.window;
  steps.runApp = [window](std::vector<Override> overrides) {
    if (window) runLarchwellApp(*window, withAppServices(std::move(overrides)));
  };
  steps.settleBoxes = [] { return store::appStore().openingsSettled(); };
  return steps;
}

Task<> _bootstrap(StartupSteps steps) {
  // The toolkit binding is the host's QApplication, made before appMain.
  Task<std::vector<Override>> client = steps.createClient();
  const QString directory = co_await steps.findAppDataDirectory();
  steps.initStore(directory);
  steps.registerAdapters();

  std::vector<Task<>> openings;
  openings.reserve(steps.openBoxes.size());
  for (const auto& open : steps.openBoxes) openings.push_back(open());
  std::exception_ptr failure;
  for (auto& opening : openings) {
    try {
      co_await std::move(opening);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);

  co_await steps.migrate();
  startDetached(startBackground(std::move(steps.backgroundAfter), std::move(steps.releaseBoxes),
                                std::move(steps.background)),
                QStringLiteral("zone"));

  std::vector<Override> overrides = co_await std::move(client);
  co_await steps.handleOAuthCallback();
  co_await initCrashReporting([&steps, &overrides] { steps.runApp(std::move(overrides)); });
  // The first frame does not wait for the boxes it does not read; one it reads waits for its own.
  if (steps.settleBoxes) co_await steps.settleBoxes();
}

Task<> runStartupZone(HostContext host, StartupSteps steps) {
  try {
    co_await _bootstrap(std::move(steps));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    reportError(error, QStringLiteral("zone"));
    closeLarchwellApp();
    showStartupFailure(host.window, describeException(error));
  }
}

void appMain(HostContext& host) { appMain(host, defaultStartupSteps(host)); }

void appMain(HostContext& host, StartupSteps steps) {
  pinTimeZone();
  setLogFile(defaultLogFilePath());
  installErrorHooks();
  setPlatformInitialRoute(initialRouteFromLinks(AppLinks::instance().pending()));
  host.window->setWindowTitle(QStringLiteral("Pellmoor"));
  auto* waiting = new QWidget;
  waiting->setObjectName(kStartingPage);
  host.window->setCentralWidget(waiting);
  startDetached(runStartupZone(host, std::move(steps)), QStringLiteral("zone"));
}

}  // namespace pm
