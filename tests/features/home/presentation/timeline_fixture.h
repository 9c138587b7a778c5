#pragma once

#include "core/di/di.h"
#include "core/store/box_store.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/timer/data/default_session_repository.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace pm::test {

inline QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Every box the timelines read in a temporary store, sessions over an optional backend client, a
// container over them and a window; now is Wednesday 3 June 2026, 15:00.
class TimelineScreenTest : public ::testing::Test {
 protected:
  void open(std::shared_ptr<PocketBase> pb = nullptr, std::vector<Override> extra = {}) {
    time.clock().setNow(at(2026, 6, 3, 15));
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<SleepRecord>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<CategorySettings>();
    store::setAppStore(&store);
    runSync(DefaultSessionRepository::init(store));
    runSync(SleepHistoryRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    sessions = DefaultSessionRepository::fromStore(pb, store);
    std::vector<Override> overrides{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        sleepHistoryRepositoryProvider.overrideWithValue(std::make_shared<SleepHistoryRepository>(store)),
        topicRepositoryProvider.overrideWithValue(std::make_shared<TopicRepository>(nullptr, store)),
        planningRepositoryProvider.overrideWithValue(std::make_shared<PlanningRepository>(nullptr, store)),
        examRepositoryProvider.overrideWithValue(std::make_shared<ExamRepository>(nullptr, store)),
        categorySettingsRepositoryProvider.overrideWithValue(std::make_shared<CategorySettingsRepository>(nullptr, store)),
        authStateProvider.overrideWithValue(std::optional<AppUser>()),
    };
    for (Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    window.resize(480, 720);
    window.setAutoFillBackground(true);
    new QVBoxLayout(&window);
    window.show();
  }
  void TearDown() override {
    for (BottomSheet* s : window.findChildren<BottomSheet*>()) delete s;
    qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    container.reset();
    drainBackgroundWrites();
    sessions.reset();  // closes the backend client's connections before a server stops
    store.closeAll();
    store::setAppStore(nullptr);
    applyTheme(*qApp, Brightness::light);
  }

  void topic(const QString& id, const QString& name, quint32 color, bool active = true) {
    store.openedBox<Topic>(QStringLiteral("topics"))->put(id, Topic{id, name, color, active});
  }
  Session save(const QDateTime& start, const QDateTime& end, std::optional<QString> topicId = std::nullopt,
               const QString& mode = QStringLiteral("chrono"), const QString& category = QStringLiteral("study")) {
    SaveSessionOptions o;
    o.completedAt = end;
    o.topicId = std::move(topicId);
    o.mode = mode;
    o.category = category;
    if (category == QLatin1String("sport")) o.sportType = QStringLiteral("Running");
    return runSync(sessions->saveSession(true, start.secsTo(end), o));
  }
  std::optional<Session> stored(const QString& id) const {
    for (const Session& s : sessions->getAll())
      if (s.id == id) return s;
    return std::nullopt;
  }
  void png(QWidget* w, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(w->grab().save(out + QStringLiteral("/timeline_") + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
};

}  // namespace pm::test
