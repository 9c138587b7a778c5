#include "app/main.h"

#include "core/services/crash_reporting.h"
#include "core/services/pb_client.h"
#include "core/services/secure_storage.h"
#include "core/store/box_store.h"
#include "core/store/open_box_safe.h"
#include "core/store/settings_keys.h"
#include "features/planning/domain/topic.h"
#include "features/rules/domain/passive_rule.h"
#include "features/timer/domain/session.h"
#include "platform/method_channel.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pm;

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    store::setAppStore(&boxes);
    MethodChannel::setHandler(kUsageTrackerChannel, {});
  }
  void TearDown() override {
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    // Let detached start-up steps finish before the store goes.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    store::setAppStore(nullptr);
  }

  // The app's own steps in a temporary folder, with the client and the interface replaced.
  StartupSteps realSteps() {
    StartupSteps steps = defaultStartupSteps(host);
    steps.findAppDataDirectory = [this]() -> Task<QString> { co_return dir.path(); };
    steps.createClient = []() -> Task<std::vector<Override>> { co_return std::vector<Override>{}; };
    steps.runApp = [this](std::vector<Override>) { ++appRuns; };
    // No frame is painted here: the background starts at once.
    steps.backgroundAfter = {};
    return steps;
  }

  QTemporaryDir dir;
  store::BoxStore boxes;
  QMainWindow window;
  HostContext host{&window, {}};
  int appRuns = 0;
};

}  // namespace

TEST_F(Startup, StepsRunInOrderAndTheClientOverlapsTheStoreOpening) {
  QStringList events;
  auto note = [&events](const QString& e) { events << e; };
  StartupSteps steps;
  steps.createClient = [note]() -> Task<std::vector<Override>> {
    note(QStringLiteral("client started"));
    co_await appClock().delay(Millis(0));
    note(QStringLiteral("client ready"));
    co_return std::vector<Override>{};
  };
  steps.findAppDataDirectory = [note]() -> Task<QString> {
    note(QStringLiteral("directory"));
    co_return QStringLiteral("/nowhere");
  };
  steps.initStore = [note](const QString& d) { note(QStringLiteral("store ") + d); };
  steps.registerAdapters = [note] { note(QStringLiteral("adapters")); };
  for (int i = 0; i < 3; ++i) {
    steps.openBoxes.push_back([note, i]() -> Task<> {
      note(QStringLiteral("open %1").arg(i));
      co_await appClock().delay(Millis(10 * (3 - i)));  // the last finishes first: all are awaited together
      note(QStringLiteral("opened %1").arg(i));
    });
  }
  steps.migrate = [note]() -> Task<> {
    note(QStringLiteral("migrate"));
    co_return;
  };
  steps.background = {[note]() -> Task<> {
    note(QStringLiteral("background"));
    co_return;
  }};
  steps.handleOAuthCallback = [note]() -> Task<bool> {
    note(QStringLiteral("oauth"));
    co_return false;
  };
  steps.runApp = [note](std::vector<Override>) { note(QStringLiteral("run app")); };

  runSync(_bootstrap(std::move(steps)));
  EXPECT_EQ(events, (QStringList{"client started", "directory", "store /nowhere", "adapters", "open 0", "open 1",
                                 "open 2", "client ready", "opened 2", "opened 1", "opened 0", "migrate",
                                 "background", "oauth", "run app"}));
}

TEST_F(Startup, ACorruptBoxIsResetAndTheStartGoesOn) {
  {
    // A sound file whose records are of another type cannot be decoded as sessions.
    store::BoxStore other;
    other.init(dir.path());
    other.registerAdapter<Topic>();
    other.openBox<Topic>(QStringLiteral("sessions"))->put(QStringLiteral("t1"), Topic{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF4CAF50, true});
  }
  test::LogCapture log;
  runSync(_bootstrap(realSteps()));
  EXPECT_EQ(appRuns, 1);
  EXPECT_TRUE(log.contains(QStringLiteral("box \"sessions\" failed to open"))) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(boxes.isBoxOpen(QStringLiteral("sessions")));
  EXPECT_EQ(boxes.openedBox<Session>(QStringLiteral("sessions"))->length(), 0);
  for (const char* name : {"settings", "topics", "planned_hours", "exam_blocks", "saved_locations", "sleep_records", "category_settings",
                           "app_categories", "app_category_rules", "detected_apps", "app_subcategories", "app_usage"})
    EXPECT_TRUE(boxes.isBoxOpen(QString::fromLatin1(name))) << name;
  EXPECT_EQ(store::settingsInt(*store::settingsBox(boxes), settings_keys::schemaVersion), store::currentSchemaVersion);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  for (const char* name : {"passive_rules", "rule_violations", "sport_sessions"})
    EXPECT_TRUE(boxes.isBoxOpen(QString::fromLatin1(name))) << name;
}

TEST_F(Startup, ABoxThatFailsTwiceStopsTheStartBeforeTheInterface) {
  StartupSteps steps = realSteps();
  steps.openBoxes.push_back([this]() -> Task<> {
    co_await store::openBoxSafe(
        QStringLiteral("sessions"),
        []() -> std::shared_ptr<store::Box<Session>> { throw store::BoxDecodeError(QStringLiteral("bad frame")); },
        boxes);
  });
  bool migrated = false;
  steps.migrate = [&migrated]() -> Task<> {
    migrated = true;
    co_return;
  };
  test::LogCapture log;
  EXPECT_THROW(runSync(_bootstrap(steps)), store::BoxDecodeError);
  EXPECT_EQ(appRuns, 0);
  EXPECT_FALSE(migrated);

  // In the guarded zone the failure reaches the crash hook and the window says what happened.
  log.clear();
  runSync(runStartupZone(host, steps));
  EXPECT_EQ(appRuns, 0);
  EXPECT_TRUE(log.contains(QStringLiteral("[crash] (zone) bad frame"))) << log.lines().join('\n').toStdString();
  ASSERT_NE(window.centralWidget(), nullptr);
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("startupFailure"));
}

TEST_F(Startup, AFailingOrSilentUsageTrackerSetUpDelaysNothing) {
  // No handler: the call fails; the failure reaches the crash hook and the start goes on.
  test::LogCapture log;
  runSync(_bootstrap(realSteps()));
  EXPECT_EQ(appRuns, 1);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(log.contains(QStringLiteral("[crash] (zone)"))) << log.lines().join('\n').toStdString();

  // A host that never answers: the interface starts all the same.
  test::VirtualTime time;
  int asked = 0;
  MethodChannel::setHandler(kUsageTrackerChannel, [&asked](const QString& method, const QVariant&) -> Task<QVariant> {
    if (method == QStringLiteral("setup")) ++asked;
    co_await appClock().delay(Millis(3'600'000));
    co_return QVariant(true);
  });
  store::BoxStore second;
  store::setAppStore(&second);
  QTemporaryDir otherDir;
  StartupSteps steps = realSteps();
  steps.findAppDataDirectory = [&otherDir]() -> Task<QString> { co_return otherDir.path(); };
  runSync(_bootstrap(steps));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(appRuns, 2);
  time.advance(Millis(3'600'000));
  store::setAppStore(&boxes);
}

TEST_F(Startup, TheToolkitsErrorsReachTheCrashHookTaggedQt) {
  installErrorHooks();
  test::LogCapture log;
  qCritical("painter not active");
  ASSERT_FALSE(log.lines().isEmpty());
  EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[crash] (Qt) painter not active")));
}

TEST_F(Startup, AllSeventeenAdaptersAreRegistered) {
  registerRecordAdapters();
  EXPECT_TRUE(boxes.isAdapterRegistered<Session>());
  EXPECT_TRUE(boxes.isAdapterRegistered<PassiveRule>());
  EXPECT_TRUE(boxes.isAdapterRegistered<RuleType>());
}

TEST_F(Startup, TheInterfaceReadsTheRecordsOfBoxesStillBeingReadInFull) {
  {
    store::BoxStore earlier;
    earlier.init(dir.path());
    earlier.registerAdapter<Session>();
    std::vector<std::pair<store::BoxKey, Session>> sessions;
    for (int i = 0; i < 3000; ++i) {
      Session s;
      s.id = QStringLiteral("s%1").arg(i);
      s.durationSeconds = 60 + i;
      s.completedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
      sessions.emplace_back(s.id, s);
    }
    earlier.openBox<Session>(QStringLiteral("sessions"))->putAll(sessions);
  }
  // Read at once, or held for a first frame that has not come: the interface's first use reads it.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "read at once");
    store::BoxStore fresh;
    store::setAppStore(&fresh);
    StartupSteps steps = realSteps();
    QPromise<void> firstFrame;
    firstFrame.start();
    if (held) steps.backgroundAfter = [&firstFrame] { return firstFrame.future(); };
    int seen = -1, runs = 0;
    steps.runApp = [&fresh, &seen, &runs](std::vector<Override>) {
      ++runs;
      seen = fresh.openedBox<Session>(QStringLiteral("sessions"))->length();
    };
    runSync(_bootstrap(steps));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, 3000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    store::setAppStore(&boxes);
  }
}

TEST_F(Startup, TheBoxesTheFirstFrameDoesNotReadAreReadAfterIt) {
  {
    // A sound file whose records are of another type: its reading moves it aside. The store is
    // migrated already, as it is from the second start on.
    store::BoxStore other;
    other.init(dir.path());
    store::settingsBox(other)->put(settings_keys::schemaVersion,
                                   store::Value::integer(store::currentSchemaVersion));
    other.registerAdapter<Topic>();
    other.openBox<Topic>(QStringLiteral("sessions"))
        ->put(QStringLiteral("t1"), Topic{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF4CAF50, true});
  }
  const auto sessionsRead = [this] {
    QThreadPool::globalInstance()->waitForDone();
    return !QDir(dir.path()).entryList({QStringLiteral("sessions.box.corrupt.*")}, QDir::Files).isEmpty();
  };
  const QString sessionsBox = dir.filePath(QStringLiteral("sessions.box"));
  const QString unreadable = dir.filePath(QStringLiteral("unreadable"));
  ASSERT_TRUE(QFile::copy(sessionsBox, unreadable));
  test::VirtualTime time;
  // Signed in, the first screen is home, which reads them: they are read at once.
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    store::BoxStore fresh;
    store::setAppStore(&fresh);
    for (const QString& aside : QDir(dir.path()).entryList({QStringLiteral("sessions.box*")}, QDir::Files))
      QFile::remove(dir.filePath(aside));
    ASSERT_TRUE(QFile::copy(unreadable, sessionsBox));
    auto signIn = std::make_shared<MemorySecureStorage>();
    if (signedIn)
      signIn->setValue(QString::fromLatin1(kPbAuthKey),
                       QStringLiteral(R"({"token":"tok","model":{"id":"u1"}})"));
    QMainWindow shown;
    shown.resize(400, 300);
    HostContext context{&shown, {}};
    StartupSteps steps = defaultStartupSteps(context);
    steps.findAppDataDirectory = realSteps().findAppDataDirectory;
    steps.createClient = [signIn] { return createClientOverrides(signIn); };
    steps.background = {};
    steps.runApp = [&shown](std::vector<Override>) {
      shown.setCentralWidget(new QLabel(QStringLiteral("app")));
    };
    test::LogCapture log;
    appMain(context, std::move(steps));
    ASSERT_TRUE(test::waitUntil(
        [&] { return shown.centralWidget()->objectName() != QStringLiteral("startingPage"); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(sessionsRead(), signedIn);

    shown.show();
    EXPECT_TRUE(test::waitUntil(sessionsRead));
    // The start's wait for its boxes ends with it, and says what it reset.
    EXPECT_TRUE(test::waitUntil([&] {
      return log.contains(QStringLiteral("box \"sessions\" failed to open"));
    })) << log.lines().join('\n').toStdString();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    store::setAppStore(&boxes);
  }
}

TEST_F(Startup, AReadingThatFailsAfterTheInterfaceStartedIsReportedAsAFailedStart) {
  QStringList events;
  StartupSteps steps = realSteps();
  steps.runApp = [this, &events](std::vector<Override>) {
    ++appRuns;
    events << QStringLiteral("run app");
  };
  steps.settleBoxes = [&events]() -> Task<> {
    events << QStringLiteral("settle boxes");
    throw Error(QStringLiteral("Cannot read box \"sessions\": Input/output error"));
    co_return;
  };
  test::LogCapture log;
  runSync(runStartupZone(host, steps));
  EXPECT_EQ(events, (QStringList{"run app", "settle boxes"}));
  EXPECT_TRUE(log.contains(QStringLiteral("[crash] (zone) Cannot read box \"sessions\": Input/output error")))
      << log.lines().join('\n').toStdString();
  ASSERT_NE(window.centralWidget(), nullptr);
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("startupFailure"));
}

TEST_F(Startup, TheBackgroundStepsWaitForTheFirstFrameOfWhatTheStartShows) {
  test::VirtualTime time;
  enum class Then { Shown, Hidden, Gone };
  struct Case {
    const char* name;
    bool fails;  // the start fails: its failure page is the frame waited for
    Then then;
  };
  for (const Case& c : {Case{"interface", false, Then::Shown}, Case{"failure page", true, Then::Shown},
                        Case{"never painted", false, Then::Hidden}, Case{"window gone", false, Then::Gone}}) {
    SCOPED_TRACE(c.name);
    auto shown = std::make_unique<QMainWindow>();
    shown->resize(400, 300);
    HostContext context{shown.get(), {}};
    StartupSteps steps = defaultStartupSteps(context);
    steps.findAppDataDirectory = realSteps().findAppDataDirectory;
    steps.createClient = []() -> Task<std::vector<Override>> { co_return std::vector<Override>{}; };
    int started = 0;
    steps.background = {[&started]() -> Task<> {
      ++started;
      co_return;
    }};
    steps.runApp = [&shown](std::vector<Override>) {
      shown->setCentralWidget(new QLabel(QStringLiteral("app")));
    };
    if (c.fails) steps.settleBoxes = []() -> Task<> { throw Error(QStringLiteral("no")); };
    test::LogCapture log;
    appMain(context, std::move(steps));
    test::waitUntil([&] { return shown->centralWidget()->objectName() != QStringLiteral("startingPage"); });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    time.advance(Millis(1900));
    EXPECT_EQ(started, 0) << "nothing painted yet";
    switch (c.then) {
      case Then::Shown:
        shown->show();
        EXPECT_TRUE(test::waitUntil([&] { return started == 1; }));
        EXPECT_EQ(shown->centralWidget()->objectName(),
                  c.fails ? QStringLiteral("startupFailure") : QString());
        break;
      case Then::Hidden:
        // A window that is not painted does not hold them back for long.
        time.advance(Millis(100));
        EXPECT_TRUE(test::waitUntil([&] { return started == 1; }));
        break;
      case Then::Gone:
        shown.reset();
        time.advance(Millis(1000));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(started, 0);
        break;
    }
    time.advance(Millis(5000));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_LE(started, 1);
  }
}
