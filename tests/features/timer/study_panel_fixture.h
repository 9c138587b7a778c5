#pragma once

#include "core/di/di.h"
#include "core/services/location_service.h"
#include "core/services/notification_service.h"
#include "core/services/pb_client.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/presentation/study_start_button.h"
#include "platform/method_channel.h"
#include "support/test_env.h"
#include "timer_fixture.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace pm::test {

// A signed-in user's stores (sessions, settings, topics, plans, exams) in a temporary folder, the real
// timer over them with fake notifications, location and menu bar, on virtual time at 10:00 on a
// Tuesday; the panel is made by show(), so a test can set the stores up first.
class StudyPanelTest : public ::testing::Test {
 protected:
  StudyPanelTest() {
    time.clock().setNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<CategorySettings>();
    store::setAppStore(&store);
    runSync(DefaultSessionRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    store.openUntypedBox(QString::fromLatin1(settings_keys::boxName));
    sessions = DefaultSessionRepository::fromStore(nullptr, store);
    topics = std::make_shared<TopicRepository>(nullptr, store);
    plans = std::make_shared<PlanningRepository>(nullptr, store);
    exams = std::make_shared<ExamRepository>(nullptr, store);
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    setLocalNotifications(std::make_shared<FakeNotifications>(log));
    MethodChannel::setHandler(kMenuBarChannel,
                              [](const QString&, const QVariant&) -> Task<QVariant> { co_return {}; });
    window.resize(420, 720);
    window.setAutoFillBackground(true);
  }
  ~StudyPanelTest() override {
    delete panel;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    container.reset();
    MethodChannel::setHandler(kMenuBarChannel, {});
    setLocalNotifications(nullptr);
    store.closeAll();
    store::setAppStore(nullptr);
    applyTheme(*qApp, Brightness::light);
  }

  void show(std::vector<Override> extra = {}) {
    std::vector<Override> overrides{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        topicRepositoryProvider.overrideWithValue(topics),
        planningRepositoryProvider.overrideWithValue(plans),
        examRepositoryProvider.overrideWithValue(exams),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
        locationServiceProvider.overrideWithValue(
            std::static_pointer_cast<LocationService>(std::make_shared<FakeLocation>(log))),
        // Signed out on the backend: the group parts of the panel ask nothing (a test may override it).
        pbClientProvider.overrideWithValue(
            std::make_shared<PocketBase>(QStringLiteral("http://127.0.0.1:9"))),
        authStateProvider.overrideWithValue(std::optional<AppUser>(
            AppUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), QStringLiteral("Ann"), {}})),
    };
    for (Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    panel = new StudyStartButton(nullptr, container.get(), &window);
    panel->show();
    window.show();
    settle();
  }

  // Lets queued rebuilds and posted events run.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      time.frames().flush();
    }
  }
  void advance(int ms) {
    time.advance(Millis(ms));
    settle();
  }
  void press() {
    panel->actionButton()->click();
    settle();
  }
  // Starts, runs `seconds` and stops; the panel is fully open in between.
  void runFor(int seconds) {
    press();
    for (int i = 0; i < seconds; ++i) advance(1000);
    press();
    drainBackgroundWrites();
    // The panel closes while the saved session reaches today's figures.
    advance(StudyStartButton::kOpenMs + 16);
  }

  TimerState timer() { return container->read(timerProvider); }

  Topic topic(const QString& id, const QString& name, quint32 color, bool active = true) {
    Topic t{id, name, color, active};
    store.openedBox<Topic>(QStringLiteral("topics"))->put(id, t);
    return t;
  }
  void plan(const QString& id, const QString& topicId, int period) {
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))
        ->put(id, PlannedHours{id, QStringLiteral("2026-03-10"), topicId, period});
  }
  void setStudyTarget(int minutes) {
    CategorySettings s = settings->get();
    s.modeTargets[CategorySettings::modeTargetKey(FocusMode::normal, TrackingCategory::study)] = minutes;
    runSync(settings->save(s));
  }
  void storedStudy(int seconds, int minutesAgo) {
    SaveSessionOptions o;
    o.completedAt = time.clock().now().addSecs(-60 * minutesAgo);
    runSync(sessions->saveSession(true, seconds, o));
  }
  void save(QWidget* w, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(w->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  CallLog log;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::shared_ptr<TopicRepository> topics;
  std::shared_ptr<PlanningRepository> plans;
  std::shared_ptr<ExamRepository> exams;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
  StudyStartButton* panel = nullptr;
};

}  // namespace pm::test
