// The home screen, its group list and the profile sheet against the development server: the layouts at
// 899 and 900 pixels with and without a running timer, the refresh order, the invitation paths, the
// study-spot prompt and profile editing; rendered in both themes to <build>/gallery.
#include "core/router/app_router.h"
#include "core/router/navigator.h"
#include "core/services/location_service.h"
#include "core/services/notification_service.h"
#include "core/services/pb_client.h"
#include "core/services/update_check.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/user_avatar.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/deep_link_service.h"
#include "features/group/application/group_providers.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/edit_profile_sheet.h"
#include "features/home/presentation/group_list_section.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/progress_dot.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/application/timer_running.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/presentation/study_start_button.h"
#include "group_server_fixture.h"
#include "platform/method_channel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace pm::test {
namespace {

class SpotService : public LocationService {
 public:
  Task<> nameCluster(QString name, double lat, double lon) override {
    calls << QStringLiteral("%1 %2 %3").arg(name).arg(lat).arg(lon);
    co_return;
  }
  QStringList calls;
};

class QuietNotifications : public LocalNotifications {
 public:
  Task<> show(NotificationRequest) override { co_return; }
  Task<> cancel(int) override { co_return; }
};

class HomeScreenTest : public GroupServerTest {
 protected:
  void SetUp() override {
    GroupServerTest::SetUp();
    time.clock().setNow(QDateTime(QDate(2026, 6, 3), QTime(15, 0)));
    store.registerAdapter<Session>();
    store.registerAdapter<SleepRecord>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<CategorySettings>();
    runSync(DefaultSessionRepository::init(store));
    runSync(SleepHistoryRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    store.openUntypedBox(QString::fromLatin1(settings_keys::boxName));
    setLocalNotifications(std::make_shared<QuietNotifications>());
    MethodChannel::setHandler(kMenuBarChannel,
                              [](const QString&, const QVariant&) -> Task<QVariant> { co_return {}; });
    ann = signIn("ann@example.com", "Ann");
    bob = signIn("bob@example.com", "Bob");
    spots = std::make_shared<SpotService>();
    window.setAutoFillBackground(true);
  }
  void TearDown() override {
    for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) delete w;
    qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    settle();
    router.reset();
    setRootContainer(nullptr);
    container.reset();
    drainBackgroundWrites();
    MethodChannel::setHandler(kMenuBarChannel, {});
    setLocalNotifications(nullptr);
    ann = bob = GroupUser{};
    applyTheme(*qApp, Brightness::light);
    GroupServerTest::TearDown();
  }

  ProviderContainer& make(std::vector<Override> extra = {}) {
    std::vector<Override> overrides{
        sessionRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<SessionRepository>(DefaultSessionRepository::fromStore(nullptr, store))),
        sleepHistoryRepositoryProvider.overrideWithValue(std::make_shared<SleepHistoryRepository>(store)),
        topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store)),
        planningRepositoryProvider.overrideWithValue(std::make_shared<PlanningRepository>(nullptr, store)),
        examRepositoryProvider.overrideWithValue(std::make_shared<ExamRepository>(nullptr, store)),
        categorySettingsRepositoryProvider.overrideWithValue(
            std::make_shared<CategorySettingsRepository>(nullptr, store)),
        locationServiceProvider.overrideWithValue(std::static_pointer_cast<LocationService>(spots)),
        pbClientProvider.overrideWithValue(ann.pb),
        updateCheckProvider.overrideWithValue(std::nullopt),
        imagePathChooserProvider.overrideWithValue(
            ImagePathChooser([this](QWidget*, std::function<void(std::optional<QString>)> done) {
              ++dialogs;
              done(answer);
            })),
    };
    for (Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    // Avatars take their images from the app's one image cache.
    setRootContainer(container.get());
    return *container;
  }
  // A router with the home route and a group route; its pages are not shown.
  AppRouter& makeRouter() {
    AppRouter::Config config;
    config.routes = {
        RouteDef::page(QStringLiteral("/home"), QStringLiteral("Home"),
                       {RouteDef::page(QStringLiteral("group/:groupId"), QStringLiteral("Group"))})};
    config.initialLocation = QStringLiteral("/home");
    router = std::make_unique<AppRouter>(config);
    router->go(QStringLiteral("/home"));
    return *router;
  }
  HomeScreen* home(int width, AppRouter* r = nullptr) {
    window.resize(width, 800);
    auto* screen = new HomeScreen(r, container.get(), &window);
    screen->resize(width, 800);
    window.show();
    screen->show();
    settle();
    return screen;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      time.frames().flush();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void quiet() {
    waitForBackendCalls();
    for (int i = 0; i < 10; ++i) {
      time.advance(Millis(50));
      settle();
    }
    waitForBackendCalls();
    settle();
  }
  HomePromptDialog* prompt() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<HomePromptDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  void png(QWidget* w, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(w->grab().save(out + QStringLiteral("/home_") + name + QStringLiteral(".png")));
  }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QString writeImage(const QString& name, QColor color, const char* format) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  devserver::Json userRecord(const QString& id) const {
    for (const auto& r : server.records("users"))
      if (r.value("id", std::string()) == s(id)) return r;
    return {};
  }
  bool memberOf(const QString& groupId, const QString& userId) {
    return count("group_members", [&](const devserver::Json& r) {
             return r.value("group_id", std::string()) == s(groupId) &&
                    r.value("user_id", std::string()) == s(userId);
           }) > 0;
  }

  VirtualTime time;
  GroupUser ann, bob;
  std::shared_ptr<SpotService> spots;
  std::optional<QString> answer;
  int dialogs = 0;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<AppRouter> router;
  QWidget window;
};

TEST_F(HomeScreenTest, OneColumnBelow900PixelsOrWhileATimerRunsTwoColumnsOtherwise) {
  make();
  struct Case {
    int width;
    bool running;
    HomeScreen::Layout layout;
  };
  const Case cases[] = {{899, false, HomeScreen::Layout::singleColumn},
                        {900, false, HomeScreen::Layout::twoColumns},
                        {899, true, HomeScreen::Layout::singleColumn},
                        {1400, true, HomeScreen::Layout::singleColumn}};
  for (const Case& c : cases) EXPECT_EQ(HomeScreen::layoutFor(c.width, c.running), c.layout) << c.width;

  HomeScreen* screen = home(899);
  EXPECT_EQ(screen->currentLayout(), HomeScreen::Layout::singleColumn);
  EXPECT_TRUE(screen->showsAppBar());
  EXPECT_EQ(screen->appBar()->height(), HomeScreen::kAppBarHeight);
  EXPECT_FALSE(screen->sideList()->isVisible());
  EXPECT_TRUE(screen->mainList()->widget()->isAncestorOf(screen->groupList()));
  EXPECT_EQ(screen->settingsButton()->toolTip(), QStringLiteral("Settings"));
  // The closed panel floats over the list's bottom, which keeps room for it.
  EXPECT_EQ(screen->panel()->geometry().bottom(), screen->mainList()->geometry().bottom());
  EXPECT_EQ(screen->mainList()->widget()->layout()->contentsMargins().bottom(), HomeScreen::kPanelRoom);
  png(screen, QStringLiteral("narrow_light"));

  // One pixel wider: the groups get a column of their own, the panel sits under the list.
  window.resize(900, 800);
  screen->resize(900, 800);
  settle();
  EXPECT_EQ(screen->currentLayout(), HomeScreen::Layout::twoColumns);
  EXPECT_TRUE(screen->sideList()->isVisible());
  EXPECT_EQ(screen->sideList()->width(), HomeScreen::kSideColumnWidth);
  EXPECT_TRUE(screen->sideList()->widget()->isAncestorOf(screen->groupList()));
  EXPECT_LE(screen->mainList()->geometry().bottom(), screen->panel()->geometry().top());
  png(screen, QStringLiteral("wide_light"));
  window.resize(1280, 800);
  screen->resize(1280, 800);
  applyTheme(*qApp, Brightness::dark);
  settle();
  png(screen, QStringLiteral("wide_dark"));

  // A running timer: one column at any width, no app bar, and the back inputs stop at the screen.
  container->notifier(timerProvider).start();
  settle();
  EXPECT_TRUE(container->read(timerRunningProvider));
  EXPECT_EQ(screen->currentLayout(), HomeScreen::Layout::singleColumn);
  EXPECT_FALSE(screen->showsAppBar());
  EXPECT_FALSE(screen->sideList()->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
  QMouseEvent back(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::BackButton, Qt::BackButton,
                   Qt::NoModifier);
  for (QEvent* e : std::initializer_list<QEvent*>{&escape, &altLeft, &back}) {
    e->ignore();
    QApplication::sendEvent(screen, e);
    EXPECT_TRUE(e->isAccepted()) << int(e->type());
  }
  screen->panel()->completeAnimation();
  settle();
  png(screen, QStringLiteral("running_dark"));
  applyTheme(*qApp, Brightness::light);
  settle();
  png(screen, QStringLiteral("running_light"));

  // Stopped again, the width decides once more.
  runSync(container->notifier(timerProvider).stop());
  settle();
  EXPECT_EQ(screen->currentLayout(), HomeScreen::Layout::twoColumns);
  EXPECT_TRUE(screen->showsAppBar());
  escape.ignore();
  QApplication::sendEvent(screen, &escape);
  EXPECT_FALSE(escape.isAccepted());
  window.resize(899, 800);
  screen->resize(899, 800);
  applyTheme(*qApp, Brightness::dark);
  settle();
  EXPECT_EQ(screen->currentLayout(), HomeScreen::Layout::singleColumn);
  png(screen, QStringLiteral("narrow_dark"));
}

TEST_F(HomeScreenTest, RefreshRecomputesTheProgressViewsThenTheTimelines) {
  auto log = std::make_shared<QStringList>();
  auto progress = [log](const char* name) {
    return [log, name](Ref& ref) -> Task<CategoryProgress> {
      ref.onDispose([log, name] { *log << QLatin1String(name); });
      co_return CategoryProgress{};
    };
  };
  make({studyProgressProvider.overrideWith(progress("study")),
        sleepProgressProvider.overrideWith(progress("sleep")),
        sportProgressProvider.overrideWith(progress("sport")),
        screenTimeProgressProvider.overrideWith(progress("screenTime")),
        todayTimelineProvider.overrideWith([log](Ref& ref) -> Task<std::vector<TimelineEntry>> {
          ref.onDispose([log] { *log << QStringLiteral("today"); });
          co_return std::vector<TimelineEntry>{};
        }),
        weekTimelineProvider.overrideWith([log](Ref& ref) -> Task<EntryColumns> {
          ref.onDispose([log] { *log << QStringLiteral("week"); });
          co_return EntryColumns{};
        })});
  // Everything refreshed is watched (the dots, the strip, the panel): read each once to be sure.
  auto keep = {container->listen(studyProgressProvider, [](const auto&) {}),
               container->listen(sleepProgressProvider, [](const auto&) {}),
               container->listen(sportProgressProvider, [](const auto&) {}),
               container->listen(screenTimeProgressProvider, [](const auto&) {}),
               container->listen(todayTimelineProvider, [](const auto&) {}),
               container->listen(weekTimelineProvider, [](const auto&) {})};
  HomeScreen* screen = home(899);
  settle();
  const QStringList order{QStringLiteral("study"),      QStringLiteral("sleep"), QStringLiteral("sport"),
                          QStringLiteral("screenTime"), QStringLiteral("today"), QStringLiteral("week")};
  log->clear();
  QTest::keyClick(screen->mainList()->viewport(), Qt::Key_F5);
  EXPECT_EQ(*log, order);

  // A drag down past the list's top does the same, once per gesture.
  settle();
  log->clear();
  QWidget* viewport = screen->mainList()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 40));
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 140), viewport->mapToGlobal(QPointF(100, 140)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 140));
  EXPECT_EQ(*log, order);
}

TEST_F(HomeScreenTest, AnInvitationForMyOwnGroupOpensItWithoutADialog) {
  const QString group = putGroup(QStringLiteral("grp000000000001"), bob, "ABC234");
  putMember(group, ann.id);
  make();
  AppRouter& r = makeRouter();
  HomeScreen* screen = home(899, &r);
  QList<HomePromptDialog*> shown;
  QObject::connect(screen, &HomeScreen::promptOpened, [&](HomePromptDialog* d) { shown << d; });
  container->notifier(pendingInviteStateProvider)
      .set({Group{group, QStringLiteral("Chem crew"), bob.id, QStringLiteral("ABC234")}, true});
  settle();
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_FALSE(container->read(pendingInviteStateProvider));
  EXPECT_EQ(r.location(), QStringLiteral("/home/group/") + group);
  EXPECT_EQ(container->read(selectedGroupIdProvider), std::optional<QString>(group));
}

TEST_F(HomeScreenTest, AnInvitationAsksAndOnlyJoinJoins) {
  const QString group = putGroup(QStringLiteral("grp000000000001"), bob, "ABC234");
  make();
  AppRouter& r = makeRouter();
  home(899, &r);
  const Group invited{group, QStringLiteral("Chem \"crew\" <b>"), bob.id, QStringLiteral("ABC234")};

  // "Cancel": nothing joined, nowhere to go, and the invitation is gone.
  container->notifier(pendingInviteStateProvider).set({invited, false});
  settle();
  HomePromptDialog* dialog = prompt();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Join group?"));
  EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Join \"Chem \"crew\" <b>\" and study together?"));
  EXPECT_EQ(dialog->messageLabel()->textFormat(), Qt::PlainText);
  dialog->cancelButton()->click();
  quiet();

  // A name too long for the dialog is cut with an ellipsis.
  container->notifier(pendingInviteStateProvider)
      .set({Group{group, QString(300, QLatin1Char('w')), bob.id, QStringLiteral("ABC234")}, false});
  settle();
  dialog = prompt();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->messageLabel()->text().contains(QChar(0x2026)));
  EXPECT_LT(dialog->messageLabel()->text().size(), 120);
  EXPECT_FALSE(container->read(pendingInviteStateProvider));
  dialog->cancelButton()->click();
  quiet();
  EXPECT_FALSE(memberOf(group, ann.id));
  EXPECT_EQ(r.location(), QStringLiteral("/home"));

  // A failed join ends silently where it was.
  devserver::DevServer::Fault refuse;
  refuse.status = 500;
  server.setFault("POST", "/api/collections/group_members/records", refuse);
  container->notifier(pendingInviteStateProvider).set({invited, false});
  settle();
  ASSERT_TRUE(prompt());
  prompt()->acceptButton()->click();
  quiet();
  EXPECT_FALSE(memberOf(group, ann.id));
  EXPECT_EQ(r.location(), QStringLiteral("/home"));
  EXPECT_FALSE(prompt());
  server.clearFaults();

  // "Join": a member now, the group selected and open.
  container->notifier(pendingInviteStateProvider).set({invited, false});
  settle();
  ASSERT_TRUE(prompt());
  prompt()->acceptButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return r.location() == QStringLiteral("/home/group/") + group;
  }));
  EXPECT_TRUE(memberOf(group, ann.id));
  EXPECT_EQ(container->read(selectedGroupIdProvider), std::optional<QString>(group));
}

TEST_F(HomeScreenTest, AnInvitationPendingAtTheFirstBuildIsHandledAfterThatFrame) {
  const QString group = putGroup(QStringLiteral("grp000000000001"), bob, "ABC234");
  make();
  AppRouter& r = makeRouter();
  container->notifier(pendingInviteStateProvider)
      .set({Group{group, QStringLiteral("Chem crew"), bob.id, QStringLiteral("ABC234")}, false});
  window.resize(899, 800);
  auto* screen = new HomeScreen(&r, container.get(), &window);
  // Not during the build itself.
  EXPECT_TRUE(container->read(pendingInviteStateProvider));
  EXPECT_FALSE(prompt());
  screen->show();
  window.show();
  settle();
  ASSERT_TRUE(prompt());
  EXPECT_FALSE(container->read(pendingInviteStateProvider));
  png(prompt(), QStringLiteral("invite_light"));
  prompt()->acceptButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return r.location() == QStringLiteral("/home/group/") + group;
  }));
  EXPECT_TRUE(memberOf(group, ann.id));
  // One prompt only, whatever rebuilt meanwhile.
  EXPECT_FALSE(prompt());
}

TEST_F(HomeScreenTest, TheStudySpotPromptFollowsChangesOnly) {
  make();
  container->notifier(pendingLocationNameProvider).setState(PendingLocationName{4, 50.85, 4.35});
  HomeScreen* screen = home(899);
  // Pending before the first build: not asked.
  EXPECT_FALSE(prompt());

  container->notifier(pendingLocationNameProvider).setState(PendingLocationName{3, 50.5, 4.5});
  settle();
  HomePromptDialog* dialog = prompt();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Name this study spot?"));
  EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("3 sessions happened around the same place."));
  EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("e.g. Library, Home desk"));
  EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Not now"));
  png(dialog, QStringLiteral("spot_light"));
  // Spaces are no answer: the spot is dropped until it is raised again.
  dialog->field()->setText(QStringLiteral("   "));
  dialog->acceptButton()->click();
  settle();
  EXPECT_TRUE(spots->calls.isEmpty());
  EXPECT_FALSE(container->read(pendingLocationNameProvider));

  container->notifier(pendingLocationNameProvider).setState(PendingLocationName{3, 50.5, 4.5});
  settle();
  ASSERT_TRUE(prompt());
  QTest::keyClicks(prompt()->field(), QStringLiteral("  Library "));
  prompt()->acceptButton()->click();
  settle();
  EXPECT_EQ(spots->calls, QStringList{QStringLiteral("Library 50.5 4.5")});
  Q_UNUSED(screen);
}

TEST_F(HomeScreenTest, GroupCardsShowCountsDotsAndTheirLoadingStates) {
  EXPECT_EQ(memberCountText(1), QStringLiteral("1 member"));
  EXPECT_EQ(memberCountText(0), QStringLiteral("0 members"));
  EXPECT_EQ(memberCountText(12), QStringLiteral("12 members"));

  const Group solo{QStringLiteral("g1"), QStringLiteral("Solo"), QString(), QString()};
  const Group empty{QStringLiteral("g2"),
                    QStringLiteral("A very long group name that will never fit on the card"), QString(),
                    QString()};
  const Group broken{QStringLiteral("g3"), QStringLiteral("Broken"), QString(), QString()};
  const Group slow{QStringLiteral("g4"), QStringLiteral("Slow"), QString(), QString()};
  make({myGroupsProvider.overrideWithValue({solo, empty, broken, slow}),
        groupGlimpseProvider.overrideWith([](Ref&, const QString& id) -> Task<GroupGlimpse> {
          if (id == QLatin1String("g3")) throw std::runtime_error("offline");
          if (id == QLatin1String("g4")) {
            // Still loading when the test ends.
            co_await appClock().delay(Millis(24 * 3600 * 1000));
          }
          GroupGlimpse g;
          g.memberCount = id == QLatin1String("g1") ? 1 : 0;
          if (id == QLatin1String("g1")) {
            g.fractions = {{GroupRuleKind::sleepPerDay, 0.5}, {GroupRuleKind::focusPerDay, 1.4}};
            g.levels = {{GroupRuleKind::focusPerDay, CategoryLevel::fromXp(1200)}};
          }
          co_return g;
        })});
  window.resize(360, 520);
  auto* section = new GroupListSection(nullptr, container.get(), &window);
  section->setGeometry(10, 10, 340, 500);
  window.show();
  settle();
  const QList<GroupCard*> cards = section->cards();
  ASSERT_EQ(cards.size(), 4);
  EXPECT_EQ(cards[0]->countLine(), QStringLiteral("1 member"));
  ASSERT_TRUE(cards[0]->dots());
  // Study before sleep, whatever the glimpse's order.
  const std::vector<DotInputs>& dots = cards[0]->dots()->dots();
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].category, TrackingCategory::study);
  EXPECT_TRUE(dots[0].level.has_value());
  EXPECT_EQ(dots[1].category, TrackingCategory::sleep);
  EXPECT_FALSE(dots[1].level.has_value());
  EXPECT_FALSE(dots[0].title.has_value());
  EXPECT_EQ(cards[1]->countLine(), QStringLiteral("0 members"));
  // A name too long for the card is cut, and the card's tooltip gives it whole.
  EXPECT_EQ(cards[0]->shownName(), QStringLiteral("Solo"));
  EXPECT_TRUE(cards[0]->toolTip().isEmpty());
  EXPECT_TRUE(cards[1]->shownName().endsWith(QChar(0x2026)));
  EXPECT_EQ(cards[1]->toolTip(), empty.name);
  EXPECT_FALSE(cards[1]->dots()->isVisible());
  EXPECT_EQ(cards[2]->countLine(), QStringLiteral(" "));
  EXPECT_FALSE(cards[2]->dots());
  EXPECT_FALSE(cards[2]->showsSpinner());
  EXPECT_TRUE(cards[3]->showsSpinner());
  EXPECT_TRUE(section->addTile()->isVisible());
  cards[0]->dots()->finishAnimation();
  section->resize(340, section->sizeHint().height());
  window.resize(360, section->height() + 20);
  settle();
  png(&window, QStringLiteral("groups_light"));
  applyTheme(*qApp, Brightness::dark);
  settle();
  png(&window, QStringLiteral("groups_dark"));
}

TEST_F(HomeScreenTest, TheGroupListIsASpinnerWhileLoadingAndTheAddTileAloneOnFailure) {
  auto fail = std::make_shared<bool>(false);
  make({myGroupsProvider.overrideWith([fail](Ref&) -> Task<std::vector<Group>> {
    if (*fail) throw std::runtime_error("offline");
    co_await appClock().delay(Millis(24 * 3600 * 1000));
    co_return std::vector<Group>{};
  })});
  window.resize(360, 300);
  auto* section = new GroupListSection(nullptr, container.get(), &window);
  section->setGeometry(10, 10, 340, 280);
  window.show();
  settle();
  EXPECT_TRUE(section->showsSpinner());
  EXPECT_FALSE(section->addTile()->isVisible());
  png(&window, QStringLiteral("groups_loading_light"));
  *fail = true;
  container->invalidate(myGroupsProvider);
  settle();
  EXPECT_FALSE(section->showsSpinner());
  EXPECT_TRUE(section->cards().isEmpty());
  EXPECT_TRUE(section->addTile()->isVisible());
  applyTheme(*qApp, Brightness::dark);
  settle();
  png(&window, QStringLiteral("groups_failed_dark"));
}

// ---- the profile sheet ----

class ProfileSheetTest : public HomeScreenTest {
 protected:
  EditProfileSheet* open(HomeScreen* screen) {
    QTest::mouseClick(screen->avatar(), Qt::LeftButton);
    settle();
    auto* sheet = window.findChild<EditProfileSheet*>();
    if (sheet) {
      if (auto* box = window.findChild<BottomSheet*>()) box->completeAnimation();
    }
    return sheet;
  }
  int profileWrites() { return server.requestCount("PATCH", "/api/collections/users/records/*"); }
  bool sheetOpen() { return window.findChild<EditProfileSheet*>() != nullptr; }
};

TEST_F(ProfileSheetTest, NothingToSaveSendsNothingAndSpacesKeepTheName) {
  make();
  HomeScreen* screen = home(899);
  EditProfileSheet* sheet = open(screen);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Ann"));
  server.resetCounters();
  sheet->nameField()->clear();
  sheet->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sheetOpen();
  }));
  EXPECT_EQ(profileWrites(), 0);

  sheet = open(screen);
  ASSERT_TRUE(sheet);
  sheet->nameField()->setText(QStringLiteral("    "));
  sheet->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sheetOpen();
  }));
  EXPECT_EQ(profileWrites(), 0);
  EXPECT_EQ(userRecord(ann.id).value("name", std::string()), "Ann");
}

TEST_F(ProfileSheetTest, APickedImageIsUploadedOnSaveAndShows) {
  make();
  HomeScreen* screen = home(899);
  EXPECT_EQ(screen->avatar()->look().initials, QStringLiteral("A"));
  EXPECT_TRUE(screen->avatar()->look().imageUrl.isEmpty());
  EditProfileSheet* sheet = open(screen);
  ASSERT_TRUE(sheet);
  png(sheet->window(), QStringLiteral("profile_light"));
  answer = writeImage(QStringLiteral("me.webp"), QColor(0x2E7D32), "WEBP");
  server.resetCounters();
  QTest::mouseClick(sheet->avatarButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(sheet->pickedBytes());
  EXPECT_EQ(sheet->pickedFileName(), std::optional<QString>(QStringLiteral("me.webp")));
  EXPECT_FALSE(sheet->avatarButton()->picked().isNull());
  // Nothing leaves before Save.
  EXPECT_EQ(profileWrites(), 0);
  applyTheme(*qApp, Brightness::dark);
  settle();
  png(sheet->window(), QStringLiteral("profile_picked_dark"));
  sheet->nameField()->setText(QStringLiteral("  Annie "));
  sheet->saveButton()->click();
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sheetOpen();
  }));
  const devserver::Json user = userRecord(ann.id);
  EXPECT_EQ(user.value("name", std::string()), "Annie");
  EXPECT_FALSE(user.value("avatar", std::string()).empty());
  // The home avatar follows the refreshed sign-in.
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !screen->avatar()->look().imageUrl.isEmpty();
  }));
  EXPECT_EQ(screen->avatar()->look().initials, QStringLiteral("A"));
}

TEST_F(ProfileSheetTest, AFailedSaveKeepsNameAndImage) {
  make();
  HomeScreen* screen = home(899);
  EditProfileSheet* sheet = open(screen);
  ASSERT_TRUE(sheet);
  answer = writeImage(QStringLiteral("me.png"), QColor(0x1565C0), "PNG");
  sheet->pickImage();
  ASSERT_TRUE(sheet->pickedBytes());
  sheet->nameField()->setText(QStringLiteral("Annie"));
  devserver::DevServer::Fault refuse;
  refuse.status = 500;
  server.setFault("PATCH", "/api/collections/users/records/*", refuse);
  LogCapture logs;
  sheet->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sheet->saving();
  }));
  EXPECT_TRUE(sheetOpen());
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Save"));
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Annie"));
  EXPECT_EQ(sheet->pickedFileName(), std::optional<QString>(QStringLiteral("me.png")));
  EXPECT_FALSE(sheet->imageError()->isVisible());
  EXPECT_EQ(userRecord(ann.id).value("name", std::string()), "Ann");
  server.clearFaults();
}

TEST_F(ProfileSheetTest, ARefusedFileLeavesTheEarlierPick) {
  make();
  HomeScreen* screen = home(899);
  EditProfileSheet* sheet = open(screen);
  ASSERT_TRUE(sheet);
  answer = writeImage(QStringLiteral("first.jpg"), QColor(0xC62828), "JPEG");
  sheet->pickImage();
  ASSERT_TRUE(sheet->pickedBytes());
  const QByteArray first = *sheet->pickedBytes();

  QByteArray big(kMaxAvatarBytes + 1, '\0');
  struct Case {
    QString path;
    QString says;
  };
  const Case cases[] = {
      {writeFile(QStringLiteral("notes.png"), "just some text, not an image"),
       QStringLiteral("not a JPEG, PNG or WebP")},
      {writeImage(QStringLiteral("icon.bmp.png"), QColor(0x6A1B9A), "BMP"),
       QStringLiteral("not a JPEG, PNG or WebP")},
      {writeFile(QStringLiteral("huge.jpg"), big), QStringLiteral("larger than 5 MB")},
      {dir.filePath(QStringLiteral("gone.webp")), QStringLiteral("Couldn\u2019t read")},
  };
  server.resetCounters();
  for (const Case& c : cases) {
    answer = c.path;
    sheet->pickImage();
    settle();
    EXPECT_TRUE(sheet->imageError()->isVisible()) << c.path.toStdString();
    EXPECT_TRUE(sheet->imageError()->text().contains(c.says)) << sheet->imageError()->text().toStdString();
    EXPECT_TRUE(sheet->imageError()->text().contains(QFileInfo(c.path).fileName()));
    ASSERT_TRUE(sheet->pickedBytes());
    EXPECT_EQ(*sheet->pickedBytes(), first);
    EXPECT_EQ(sheet->pickedFileName(), std::optional<QString>(QStringLiteral("first.jpg")));
  }
  png(sheet->window(), QStringLiteral("profile_refused_light"));
  // A cancelled dialog changes nothing either; the next good pick clears the message.
  answer.reset();
  sheet->pickImage();
  EXPECT_EQ(*sheet->pickedBytes(), first);
  answer = writeImage(QStringLiteral("second.png"), QColor(0x00838F), "PNG");
  sheet->pickImage();
  EXPECT_FALSE(sheet->imageError()->isVisible());
  EXPECT_EQ(sheet->pickedFileName(), std::optional<QString>(QStringLiteral("second.png")));
  EXPECT_EQ(profileWrites(), 0);
}

}  // namespace
}  // namespace pm::test
