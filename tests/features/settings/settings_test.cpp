// The settings screen's data: the export file, the feedback mail, clearing and deleting the account;
// and the screen driven as a user would, rendered in both themes to <build>/gallery.
#include "core/services/device_preferences.h"
#include "core/services/pb_client.h"
#include "core/services/preferences_store.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "features/group/application/deep_link_service.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/settings/application/account_data.h"
#include "features/settings/application/data_export_service.h"
#include "features/settings/application/feedback_mail.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/timer/data/default_session_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <sys/resource.h>
#include <csignal>

namespace pm::test {
namespace {

class FixedChooser : public ExportFileChooser {
 public:
  std::optional<QString> answer;
  QString startedIn, suggested;
  Task<std::optional<QString>> choose(QString start, QString name) override {
    startedIn = start;
    suggested = name;
    std::optional<QString> chosen = answer;  // copied: the task may move from what it returns
    co_return chosen;
  }
};

QDateTime local(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

class SettingsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    store.registerAdapter<Session>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<SleepRecord>();
    store.registerAdapter<CategorySettings>();
    store::setAppStore(&store);
    runSync(DefaultSessionRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(SleepHistoryRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
  }
  void TearDown() override {
    container.reset();
    store::setAppStore(nullptr);
    BackendTest::TearDown();
  }
  void makeContainer(std::shared_ptr<PocketBase> client) {
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        pbClientProvider.overrideWithValue(client),
        preferencesStoreProvider.overrideWithValue(std::static_pointer_cast<PreferencesStore>(preferences)),
        exportFileChooserProvider.overrideWithValue(std::static_pointer_cast<ExportFileChooser>(chooser)),
        externalLinkOpenerProvider.overrideWithValue(
            std::function<bool(const QUrl&)>([this](const QUrl& url) {
              opened << url;
              return openSucceeds;
            })),
    });
  }
  void putSample() {
    Session a;
    a.id = QStringLiteral("s1");
    a.durationSeconds = 1500;
    a.completedAt = local(2026, 3, 1, 10, 30);
    a.mode = QStringLiteral("pomodoro");
    Session b;
    b.id = QStringLiteral("s2");
    b.durationSeconds = 60;
    b.completedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 250), Qt::UTC);
    b.completed = true;
    b.mode = QStringLiteral("chrono");
    b.topicId = QStringLiteral("t1");
    b.lat = 50.8;
    b.lon = 4.3;
    auto sessions = store.openedBox<Session>(QStringLiteral("sessions"));
    sessions->put(a.id, a);
    sessions->put(b.id, b);
    store.openedBox<Topic>(QStringLiteral("topics"))
        ->put(QStringLiteral("t1"), Topic{QStringLiteral("t1"), QStringLiteral("Maths ✓"), 0xFF4CAF50, true});
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))
        ->put(QStringLiteral("p1"),
              PlannedHours{QStringLiteral("p1"), QStringLiteral("2026-03-02"), QStringLiteral("t1"), 1});
    auto sleep = store.openedBox<SleepRecord>(QStringLiteral("sleep_records"));
    for (int day : {27, 28}) {
      SleepRecord r;
      r.id = QStringLiteral("n%1").arg(day);
      r.date = QStringLiteral("2026-02-%1").arg(day);
      r.bedtime = local(2026, 2, day, 23, 15);
      r.wakeTime = local(2026, 3 - (day == 28 ? 0 : 1), day == 28 ? 1 : 28, 7, 0);
      r.source = QStringLiteral("manual");
      sleep->put(r.id, r);
    }
  }

  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<FixedChooser> chooser = std::make_shared<FixedChooser>();
  QList<QUrl> opened;
  bool openSucceeds = true;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(SettingsTest, TheExportTextEmptyAndWithASample) {
  makeContainer(std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl())));
  const auto service = container->read(dataExportServiceProvider);
  EXPECT_EQ(DataExportService::encode(service->buildJson()),
            QStringLiteral("{\n  \"schemaVersion\": 2,\n  \"sessions\": [],\n  \"topics\": [],\n"
                           "  \"plannedHours\": [],\n  \"sleepRecords\": []\n}"));

  putSample();
  const QString expected = QStringLiteral(R"({
  "schemaVersion": 2,
  "sessions": [
    {
      "id": "s1",
      "durationSeconds": 1500,
      "completedAt": "2026-03-01T10:30:00.000",
      "completed": true,
      "mode": "pomodoro",
      "topicId": null
    },
    {
      "id": "s2",
      "durationSeconds": 60,
      "completedAt": "2026-03-01T09:00:00.250Z",
      "completed": true,
      "mode": "chrono",
      "topicId": "t1"
    }
  ],
  "topics": [
    {
      "id": "t1",
      "name": "Maths ✓",
      "colorValue": 4283215696,
      "isActive": true
    }
  ],
  "plannedHours": [
    {
      "id": "p1",
      "dateKey": "2026-03-02",
      "topicId": "t1",
      "period": 1
    }
  ],
  "sleepRecords": [
    {
      "id": "n28",
      "date": "2026-02-28",
      "bedtime": "2026-02-28T23:15:00.000",
      "wakeTime": "2026-03-01T07:00:00.000",
      "source": "manual"
    },
    {
      "id": "n27",
      "date": "2026-02-27",
      "bedtime": "2026-02-27T23:15:00.000",
      "wakeTime": "2026-02-28T07:00:00.000",
      "source": "manual"
    }
  ]
})");
  const QString text = DataExportService::encode(service->buildJson());
  EXPECT_EQ(text, expected);

  // Through the dialog: its start folder and name, the bytes as UTF-8; a cancel writes nothing.
  const QString path = dir.filePath(QStringLiteral("out.json"));
  chooser->answer = path;
  EXPECT_EQ(runSync(service->exportData()), path);
  EXPECT_EQ(chooser->suggested, QStringLiteral("wendmarsh_export.json"));
  EXPECT_EQ(chooser->startedIn,
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).isEmpty() ||
                    !QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).exists()
                ? QString()
                : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), expected.toUtf8());
  file.close();
  chooser->answer.reset();
  QFile::remove(path);
  EXPECT_EQ(runSync(service->exportData()), std::nullopt);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileWhole) {
  const QString path = dir.filePath(QStringLiteral("old.json"));
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\"old\": true}");
  }
  // A folder that does not exist.
  EXPECT_THROW(writeExportFile(dir.filePath(QStringLiteral("missing/out.json")), "{}"), Error);
  // A disk that fills up half-way: the file size limit stands in for it.
  const QByteArray big(64 * 1024, 'x');
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  QString failure;
  try {
    writeExportFile(path, big);
  } catch (const Error& e) {
    failure = e.message();
  }
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_FALSE(failure.isEmpty());
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("{\"old\": true}"));
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("old.json*")}, QDir::Files),
            QStringList{QStringLiteral("old.json")});
}

TEST(FeedbackMail, LinksAsATable) {
  FeedbackContext in{QStringLiteral("Ann & Co"), QStringLiteral("u123"), QStringLiteral("v1.2.0"),
                     QStringLiteral("fr_BE"), QStringLiteral("dark")};
  FeedbackContext out{std::nullopt, std::nullopt, QString(), QStringLiteral("en_US"),
                      QStringLiteral("system")};
  const QString block = QStringLiteral(
      "\n\n------------------------------\n"
      "Please keep the lines below — they help me fix things faster.\n");
  struct Case {
    FeedbackKind kind;
    FeedbackContext context;
    QString subject;
    QString body;
  };
  const Case cases[] = {
      {FeedbackKind::bug, in, QStringLiteral("Pellmoor Bug 🐛"),
       QStringLiteral("Hey, this is Ann & Co 👋\n\n") + block +
           QStringLiteral("Pellmoor v1.2.0 • Linux\nLocale: fr_BE\nTheme: dark\nUser: u123")},
      // The version unknown yet: "Pellmoor " straight before " • ".
      {FeedbackKind::bug, out, QStringLiteral("Pellmoor Bug 🐛"),
       QStringLiteral("Hey there 👋\n\n") + block +
           QStringLiteral("Pellmoor  • Linux\nLocale: en_US\nTheme: system\nUser: Not signed in")},
      {FeedbackKind::feature, in, QStringLiteral("Pellmoor Feature 💡"),
       QStringLiteral("Hey, this is Ann & Co 👋\n\nIt would be great if Pellmoor could ")},
      {FeedbackKind::feature, out, QStringLiteral("Pellmoor Feature 💡"),
       QStringLiteral("Hey there 👋\n\nIt would be great if Pellmoor could ")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feedbackSubject(c.kind), c.subject);
    EXPECT_EQ(feedbackBody(c.kind, c.context), c.body);
    const QUrl link = feedbackMailLink(QStringLiteral("help@pellmoor.example"), c.kind, c.context);
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(link.path(), QStringLiteral("help@pellmoor.example"));
    const QString encoded = QString::fromLatin1(link.toEncoded());
    // As URI components: spaces %20, "&" %26, line breaks %0A; nothing of the body splits the query.
    EXPECT_TRUE(encoded.startsWith(QStringLiteral("mailto:help@pellmoor.example?subject=Pellmoor%20")));
    EXPECT_EQ(encoded.count(QLatin1Char('&')), 1) << encoded.toStdString();
    EXPECT_FALSE(encoded.contains(QLatin1Char(' ')));
    const QString query = link.query(QUrl::FullyEncoded);
    const qsizetype amp = query.indexOf(QStringLiteral("&body="));
    EXPECT_EQ(QUrl::fromPercentEncoding(query.mid(8, amp - 8).toLatin1()), c.subject);
    EXPECT_EQ(QUrl::fromPercentEncoding(query.mid(amp + 6).toLatin1()), c.body);
  }
}

TEST_F(SettingsTest, DeletingTheAccountClearsThisDeviceOnlyWhenTheServerDeleted) {
  addUser("ann@example.com", "Ann");
  auto client = signIn("ann@example.com");
  makeContainer(client);
  putSample();
  auto settings = store::settingsBox();
  settings->put(settings_keys::uiThemeMode, store::Value::integer(2));
  settings->put(settings_keys::selectedGroupId, store::Value::text(QStringLiteral("g1")));
  settings->put(settings_keys::seenOnboarding, store::Value::boolean(true));
  const QString codeKey = QString::fromLatin1(DeepLinkService::kPendingCodeKey);
  preferences->setText(codeKey, QStringLiteral("ABC234"));

  devserver::DevServer::Fault refuse;
  refuse.status = 500;
  server.setFault("DELETE", "/api/collections/users/records/*", refuse);
  EXPECT_THROW(runSync(deleteAccountAndData(container.get())), std::exception);
  EXPECT_TRUE(client->authStore().isValid());
  EXPECT_EQ(store.openedBox<Session>(QStringLiteral("sessions"))->length(), 2);
  EXPECT_EQ(store.openedBox<Topic>(QStringLiteral("topics"))->length(), 1);
  EXPECT_EQ(store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->length(), 2);
  EXPECT_TRUE(store::settingsText(*settings, settings_keys::selectedGroupId));
  EXPECT_TRUE(store::settingsBool(*settings, settings_keys::seenOnboarding));
  EXPECT_EQ(preferences->text(codeKey), QStringLiteral("ABC234"));

  server.clearFaults();
  runSync(deleteAccountAndData(container.get()));
  EXPECT_FALSE(client->authStore().isValid());
  EXPECT_EQ(store.openedBox<Session>(QStringLiteral("sessions"))->length(), 0);
  EXPECT_EQ(store.openedBox<Topic>(QStringLiteral("topics"))->length(), 0);
  EXPECT_EQ(store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))->length(), 0);
  EXPECT_EQ(store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->length(), 0);
  EXPECT_FALSE(store::settingsText(*settings, settings_keys::selectedGroupId));
  EXPECT_FALSE(store::settingsBool(*settings, settings_keys::seenOnboarding));
  EXPECT_TRUE(store::settingsBool(*settings, settings_keys::accountIsNew));
  EXPECT_EQ(store::settingsInt(*settings, settings_keys::uiThemeMode), 2);  // the device's own choice
  EXPECT_FALSE(preferences->text(codeKey));
}

TEST_F(SettingsTest, ClearingAllDataKeepsSleepAndTheServer) {
  makeContainer(std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl())));
  putSample();
  runSync(clearStudyData(container.get()));
  EXPECT_EQ(store.openedBox<Session>(QStringLiteral("sessions"))->length(), 0);
  EXPECT_EQ(store.openedBox<Topic>(QStringLiteral("topics"))->length(), 0);
  EXPECT_EQ(store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))->length(), 0);
  EXPECT_EQ(store.openedBox<SleepRecord>(QStringLiteral("sleep_records"))->length(), 2);
}

class SettingsScreenTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    makeContainer(std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl())));
    window.resize(480, 1000);
    window.setAutoFillBackground(true);
    screen = new SettingsScreen(container.get(), &window);
    screen->resize(window.size());
    window.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &window && w->isWindow() && qobject_cast<QDialog*>(w)) delete w;
    delete screen;
    applyTheme(*qApp, Brightness::light);
    SettingsTest::TearDown();
  }
  BottomSheet* openSheet() {
    QApplication::processEvents();
    auto* sheet = window.findChild<BottomSheet*>();
    if (sheet) sheet->completeAnimation();
    return sheet;
  }
  void tap(QWidget* root, const QString& name) {
    auto* tile = root->findChild<SettingsTile*>(name);
    ASSERT_TRUE(tile) << name.toStdString();
    QTest::mouseClick(tile, Qt::LeftButton);
    QApplication::processEvents();
    // A sheet that closes slides away first.
    for (auto* sheet : window.findChildren<BottomSheet*>())
      if (sheet != root) sheet->completeAnimation();
    if (auto* sheet = qobject_cast<BottomSheet*>(root)) sheet->completeAnimation();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  void passSnack() {
    time.advance(Millis(5000));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  QString snack() const {
    auto* bar = window.findChild<QLabel*>(QStringLiteral("snackBar"));
    return bar ? bar->text() : QString();
  }
  void save(const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    QApplication::processEvents();
    ASSERT_TRUE(window.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  QWidget window;
  SettingsScreen* screen = nullptr;
};

TEST_F(SettingsScreenTest, TheDayRolloverSheetWritesOnlyAnotherHour) {
  EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("dayRolloverHour"))->text(), QStringLiteral("03:00"));
  int writes = 0;
  auto subscription = store.openedBox<CategorySettings>(QStringLiteral("category_settings"))
                          ->listen([&](const store::BoxEvent&) { ++writes; });
  tap(screen, QStringLiteral("dayRolloverTile"));
  BottomSheet* sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->findChildren<SettingsTile*>().size(), 7);
  tap(sheet, QStringLiteral("cutoffHour3"));
  QApplication::processEvents();
  EXPECT_EQ(writes, 0);
  EXPECT_FALSE(window.findChild<BottomSheet*>());

  tap(screen, QStringLiteral("dayRolloverTile"));
  tap(openSheet(), QStringLiteral("cutoffHour5"));
  ASSERT_TRUE(waitUntil([&] { return container->read(homeProvider).dayCutoffHour == 5; }));
  EXPECT_GT(writes, 0);
  ASSERT_TRUE(waitUntil([&] {
    return screen->findChild<QLabel*>(QStringLiteral("dayRolloverHour"))->text() == QStringLiteral("05:00");
  }));
}

TEST_F(SettingsScreenTest, ExportFromTheDataSheetAndItsFailure) {
  chooser->answer = dir.filePath(QStringLiteral("export.json"));
  tap(screen, QStringLiteral("dataTile"));
  tap(openSheet(), QStringLiteral("exportTile"));
  ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), QStringLiteral("Exported to ") + *chooser->answer);
  EXPECT_TRUE(QFile::exists(*chooser->answer));
  passSnack();

  chooser->answer = dir.filePath(QStringLiteral("missing/export.json"));
  runSync(screen->exportFlow());
  EXPECT_TRUE(snack().startsWith(QStringLiteral("Export failed: "))) << snack().toStdString();
  passSnack();

  // A cancelled dialog shows nothing.
  chooser->answer.reset();
  runSync(screen->exportFlow());
  QApplication::processEvents();
  EXPECT_EQ(snack(), QString());
}

TEST_F(SettingsScreenTest, FeedbackOpensOnlyAMailLink) {
  tap(screen, QStringLiteral("feedbackTile"));
  tap(openSheet(), QStringLiteral("featureTile"));
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened.first().scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(snack(), QStringLiteral("Thanks for the feedback! 🙏"));
  passSnack();
  openSucceeds = false;
  tap(screen, QStringLiteral("feedbackTile"));
  tap(openSheet(), QStringLiteral("bugTile"));
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
  EXPECT_TRUE(snack().startsWith(QStringLiteral("No mail app found. Write to ")));
  EXPECT_TRUE(QString::fromLatin1(opened[1].toEncoded()).contains(QStringLiteral("%E2%80%A2%20Linux")));
}

TEST_F(SettingsScreenTest, ScreenAndSheetsInBothThemes) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    applyTheme(*qApp, b);
    const QString theme = b == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
    delete screen;
    screen = new SettingsScreen(container.get(), &window);
    screen->resize(window.size());
    screen->show();
    QApplication::processEvents();
    save(QStringLiteral("settings-") + theme);
    for (const auto& [tile, name] :
         {std::pair{"dayRolloverTile", "rollover"}, std::pair{"notificationsTile", "notifications"},
          std::pair{"dataTile", "data"}, std::pair{"feedbackTile", "feedback"}}) {
      tap(screen, QString::fromLatin1(tile));
      BottomSheet* sheet = openSheet();
      ASSERT_TRUE(sheet) << tile;
      save(QStringLiteral("settings-sheet-%1-").arg(QString::fromLatin1(name)) + theme);
      QTest::keyClick(sheet, Qt::Key_Escape);
      QApplication::processEvents();
      delete window.findChild<BottomSheet*>();
    }
    startDetached(screen->clearFlow());
    QApplication::processEvents();
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) dialog = d;
    ASSERT_TRUE(dialog);
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    ASSERT_TRUE(
        dialog->grab().save(out + QStringLiteral("/settings-confirm-") + theme + QStringLiteral(".png")));
    // "Cancel" confirms nothing.
    putSample();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmCancel")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(store.openedBox<Session>(QStringLiteral("sessions"))->length(), 2);
  }
}

}  // namespace
}  // namespace pm::test
