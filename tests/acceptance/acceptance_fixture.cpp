#include "acceptance_fixture.h"

#include "host_shell.h"
#include "single_instance.h"
#include "usage_tracker_handler.h"

#include "app/app.h"
#include "app/main.h"
#include "core/services/pb_client.h"
#include "core/services/pocketbase/calls_in_flight.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/box_store.h"
#include "platform/app_links.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

namespace pm::test {

using namespace std::chrono_literals;

FakeWallet* Journey::wallet = nullptr;

namespace {

Task<> fillSignInPage(std::shared_ptr<FakeBrowser> person, QUrl url) { co_await person->open(url); }

// The start-up's first step with the development server's address in place of the build's.
Task<std::vector<Override>> clientOf(QString baseUrl) {
  std::shared_ptr<PocketBase> client = co_await createPbClient(defaultSecureStorage(), baseUrl);
  co_return std::vector<Override>{pbClientProvider.overrideWithValue(client)};
}

// Real time for the loopback server and the event loop, a few milliseconds at a time.
void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

}  // namespace

void BrowserStandIn::openUrl(const QUrl& url) {
  ++opened;
  startDetached(fillSignInPage(std::make_shared<FakeBrowser>(name, email), url));
}

void Journey::SetUpTestSuite() {
  if (wallet) return;
  wallet = new FakeWallet;
  ASSERT_TRUE(wallet->start()) << "no session bus for the keyring stand-in";
}

void Journey::SetUp() {
  ASSERT_TRUE(wallet);
  // A Tuesday morning in Brussels.
  time.clock().setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
  _home = std::make_unique<QTemporaryDir>(tempRoot() + QStringLiteral("/journey-XXXXXX"));
  ASSERT_TRUE(_home->isValid());
  const QString root = _home->path();
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  qputenv("HOME", root.toLocal8Bit());
  QCoreApplication::setApplicationName(QStringLiteral("pellmoor"));
  QGuiApplication::setDesktopFileName(QStringLiteral("pellmoor"));

  server = std::make_unique<devserver::DevServer>();
  ASSERT_TRUE(server->start());
  ASSERT_TRUE(notifications.start()) << "no session bus for the notification service";
  wallet->clear();
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
}

void Journey::TearDown() {
  quitApp();
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  notifications.stop();
  if (server) server->stop();
  // Nothing reached the crash hook, and QtKeychain asked the keyring for nothing it does not answer.
  QStringList crashes;
  for (const QString& line : logs.lines())
    if (line.startsWith(QStringLiteral("[crash]"))) crashes << line;
  EXPECT_TRUE(crashes.isEmpty()) << crashes.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(wallet->unknownCalls().isEmpty())
      << wallet->unknownCalls().join(QLatin1Char(' ')).toStdString();
}

// ---- the app ----

void Journey::startApp(const QStringList& arguments) {
  ASSERT_FALSE(_shell) << "the app runs already";
  // A new process: its own box store, then the host as the program makes it.
  _store = std::make_unique<store::BoxStore>();
  store::setAppStore(_store.get());
  _instance = std::make_unique<host::SingleInstance>(host::SingleInstance::defaultBasePath(), appClock());
  ASSERT_EQ(runSync(_instance->start(arguments)), host::SingleInstance::Outcome::Primary);
  _shell = std::make_unique<host::HostShell>(appClock(), true);
  // This desktop has no tracker installed: its start is asked for and fails quietly.
  _shell->usageTracker().setTrackerProgram(_home->path() + QStringLiteral("/no-tracker-here"));
  _shell->followHandOvers(*_instance);
  AppLinks::instance().receiveArguments(arguments);

  HostContext context{&_shell->window(), QStringList{QStringLiteral("pellmoor")} + arguments};
  StartupSteps steps = defaultStartupSteps(context);
  steps.createClient = [url = QString::fromStdString(server->baseUrl())] { return clientOf(url); };
  appMain(context, std::move(steps));
  _shell->window().show();
  ASSERT_TRUE(until([&] {
    return window().centralWidget() &&
           window().centralWidget()->objectName() == QStringLiteral("LarchwellApp");
  })) << "the app did not start";
}

void Journey::quitApp() {
  if (!_shell) return;
  // Calls still on their way end first: a client destroyed under a waiting call leaves that call
  // suspended for good, which the leak checker reports at exit.
  waitForBackendCalls();
  closeLarchwellApp();
  // What the app started on its way out (stops, the last writes) ends before the process would.
  drainBackgroundWrites(time);
  // Subscriptions ended on the way out send their last request; it is answered before the process
  // would end, so no call is left waiting on a client that is gone.
  waitForBackendCalls();
  settle(10);
  _shell.reset();
  _instance.reset();
  _store->closeAll();
  store::setAppStore(nullptr);
  _store.reset();
}

void Journey::startAgain(const QStringList& arguments) {
  host::SingleInstance second(host::SingleInstance::defaultBasePath(), appClock());
  EXPECT_EQ(runSync(second.start(arguments)), host::SingleInstance::Outcome::HandedOver);
}

QMainWindow& Journey::window() { return _shell->window(); }

// ---- waiting ----

bool Journey::until(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer bound;
  bound.start();
  for (;;) {
    time.frames().flush();
    if (done()) return true;
    if (bound.elapsed() > boundMs) return false;
    // A call's time limit runs on the virtual clock: it moves only while no call is on its way.
    if (backendCallsInFlight() == 0) time.advance(50ms);
    spin(5);
  }
}

void Journey::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    time.frames().flush();
    waitForBackendCalls();
    time.advance(100ms);
    spin(10);
  }
  time.frames().flush();
}

void Journey::pass(Millis span, Millis step) {
  for (Millis done{0}; done < span; done += step) {
    waitForBackendCalls();
    time.advance(std::min(step, span - done));
    time.frames().flush();
    QCoreApplication::processEvents();
  }
  settle(2);
}

// ---- what a user sees and does ----

QList<QWidget*> Journey::visibleAll(const QString& objectName, QWidget* within) const {
  QList<QWidget*> out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    QList<QWidget*> candidates = top->findChildren<QWidget*>(objectName);
    if (top->objectName() == objectName) candidates.prepend(top);
    for (QWidget* w : candidates)
      if (w->isVisible() && (!within || within->isAncestorOf(w))) out << w;
  }
  return out;
}

QWidget* Journey::visible(const QString& objectName, QWidget* within) const {
  const QList<QWidget*> all = visibleAll(objectName, within);
  return all.isEmpty() ? nullptr : all.first();
}

QStringList Journey::visibleTexts(QWidget* within) const {
  QStringList out;
  QList<QWidget*> tops;
  if (within) {
    tops << within;
  } else {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) tops << top;
  }
  for (QWidget* top : tops) {
    for (QLabel* label : top->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) out << label->text();
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
      if (button->isVisible() && !button->text().isEmpty()) out << button->text();
  }
  return out;
}

void Journey::click(QWidget* widget, QPoint at) {
  ASSERT_TRUE(widget);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.x() < 0 ? widget->rect().center() : at);
}

void Journey::clickOn(const QString& objectName) {
  ASSERT_TRUE(until([&] { return shows(objectName); }))
      << "nothing visible named " << objectName.toStdString();
  click(visible(objectName));
}

void Journey::type(const QString& objectName, const QString& text) {
  ASSERT_TRUE(until([&] { return shows(objectName); }))
      << "nothing visible named " << objectName.toStdString();
  QWidget* field = visible(objectName);
  click(field);
  QTest::keyClicks(field, text);
}

QString Journey::trayToolTip() const { return _shell->tray() ? _shell->tray()->toolTip() : QString(); }

QString Journey::trayStatusLine() const {
  QMenu* menu = _shell->menuBar().menu();
  return menu && !menu->actions().isEmpty() ? menu->actions().first()->text() : QString();
}

QAbstractButton* Journey::studyAction() const {
  return qobject_cast<QAbstractButton*>(visible(QStringLiteral("studyAction")));
}

void Journey::signInAsNewUser() {
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("loginScreen")); })) << "no login screen";
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Sign in with Google")))
      << visibleTexts().join(QStringLiteral(" | ")).toStdString();
  clickOn(QStringLiteral("signInButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("OnboardingScreen")); }, 30000))
      << "no onboarding after the sign-in; visible: "
      << visibleTexts().join(QStringLiteral(" | ")).toStdString();
  passOnboarding();
}

void Journey::passOnboarding() {
  const QStringList waysOn{QStringLiteral("onboardingGetStarted"), QStringLiteral("onboardingContinue"),
                           QStringLiteral("onboardingSkip")};
  for (int page = 0; page < 12 && !shows(QStringLiteral("HomeScreen")); ++page) {
    QPointer<QWidget> way;
    // One page at rest shows one way on; a sliding pair shows two.
    ASSERT_TRUE(until([&] {
      if (shows(QStringLiteral("HomeScreen"))) return true;
      QList<QWidget*> found;
      for (const QString& name : waysOn) found += visibleAll(name);
      if (found.size() != 1) return false;
      way = found.first();
      return true;
    })) << "no way on from the onboarding page; visible: "
        << visibleTexts().join(QStringLiteral(" | ")).toStdString();
    if (!way) break;
    click(way);
    ASSERT_TRUE(until([&] { return !way || !way->isVisible(); })) << "the onboarding page stayed";
  }
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); })) << "no home after the onboarding";
  settle();
}

void Journey::signInAgain() {
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("loginScreen")); })) << "no login screen";
  clickOn(QStringLiteral("signInButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); }, 30000))
      << "not home after the sign-in; visible: " << visibleTexts().join(QStringLiteral(" | ")).toStdString();
  settle();
}

std::vector<devserver::Json> Journey::recordsOf(const std::string& collection, const QString& userId) const {
  std::vector<devserver::Json> out;
  for (const devserver::Json& r : server->records(collection))
    if (r.value("user", std::string()) == userId.toStdString()) out.push_back(r);
  return out;
}

QString Journey::userIdOf(const QString& email) const {
  for (const devserver::Json& r : server->records("users"))
    if (r.value("email", std::string()) == email.toStdString())
      return QString::fromStdString(r.value("id", std::string()));
  return {};
}

void Journey::screenshot() {
  if (!_shell) return;
  const QString dir = QStringLiteral(ACCEPTANCE_SHOTS_DIR);
  QDir().mkpath(dir);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString path = dir + QLatin1Char('/') + QString::fromLatin1(info->name()) + QStringLiteral(".png");
  EXPECT_TRUE(window().grab().save(path)) << path.toStdString();
}

// ---- another device ----

OtherDevice::OtherDevice(const std::string& baseUrl)
    : pb(std::make_shared<PocketBase>(QString::fromStdString(baseUrl))) {}

OtherDevice::~OtherDevice() = default;

Task<> OtherDevice::signIn(QString name, QString email) {
  auto person = std::make_shared<FakeBrowser>(name, email);
  OAuth2UrlCallback open = [person](QUrl url) { return fillSignInPage(person, url); };
  co_await pb->collection(QStringLiteral("users")).authWithOAuth2(QStringLiteral("google"), open);
}

}  // namespace pm::test

namespace pm::test {

void Journey::writeTrackerWeek() const {
  const QString dir = host::UsageTrackerHandler::dataDir();
  QDir().mkpath(dir);
  const QDate today = appClock().now().toLocalTime().date();
  const QStringList keys{QStringLiteral("code"), QStringLiteral("firefox#docs.example"),
                         QStringLiteral("some.window.class.nobody.named")};
  for (int back = 0; back < 7; ++back) {
    const QDate day = today.addDays(-back);
    const QString key = day.toString(QStringLiteral("yyyy-MM-dd"));
    double t = double(QDateTime(day, QTime(8, 0)).toSecsSinceEpoch());
    QByteArray usage = "{";
    QByteArray rows = "[";
    for (int i = 0; i < keys.size(); ++i) {
      const double length = 600.0 * (i + 1) + 300.0 * back;
      if (i) {
        usage += ',';
        rows += ',';
      }
      usage += '"' + keys[i].toUtf8() + "\":" + QByteArray::number(length);
      rows += "[\"" + keys[i].toUtf8() + "\"," + QByteArray::number(t, 'f', 0) + ',' +
              QByteArray::number(t + length, 'f', 0) + ']';
      t += length + 60;
    }
    usage += '}';
    rows += ']';
    QFile u(dir + QStringLiteral("/usage_") + key + QStringLiteral(".json"));
    QFile s(dir + QStringLiteral("/segments_") + key + QStringLiteral(".json"));
    if (u.open(QIODevice::WriteOnly)) u.write(usage);
    if (s.open(QIODevice::WriteOnly)) s.write(rows);
  }
}

}  // namespace pm::test
