#pragma once

#include "core/di/di.h"
#include "core/services/location_service.h"
#include "core/store/box_store.h"
#include "core/theme/app_theme.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/timer/data/session_repository.h"
#include "support/place_fakes.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace pm::test {

// The planning boxes and the settings record in a temporary store, a container over them with the
// real topic state holder and focus timer, and a window to show screens in.
class PlanningScreenTest : public ::testing::Test {
 protected:
  PlanningScreenTest() {
    store.init(dir.path());
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<CategorySettings>();
    store::setAppStore(&store);
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    topics = std::make_shared<TopicRepository>(nullptr, store);
    plans = std::make_shared<PlanningRepository>(nullptr, store);
    exams = std::make_shared<ExamRepository>(nullptr, store);
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        topicRepositoryProvider.overrideWithValue(topics),
        planningRepositoryProvider.overrideWithValue(plans),
        examRepositoryProvider.overrideWithValue(exams),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>()),
        authStateProvider.overrideWithValue(std::optional<AppUser>()),
    });
    window.resize(480, 640);
    window.setAutoFillBackground(true);
    window.show();
  }
  ~PlanningScreenTest() override {
    container.reset();
    store.closeAll();
    store::setAppStore(nullptr);
    applyTheme(*qApp, Brightness::light);
  }

  Topic topic(const QString& id, const QString& name, quint32 color, bool active = true) {
    Topic t{id, name, color, active};
    store.openedBox<Topic>(QStringLiteral("topics"))->put(id, t);
    return t;
  }
  void plan(const QString& id, const QString& day, const QString& topicId, int period) {
    store.openedBox<PlannedHours>(QStringLiteral("planned_hours"))
        ->put(id, PlannedHours{id, day, topicId, period});
  }
  void exam(const QString& id, const QString& day, const QString& topicId, int start, int end) {
    store.openedBox<ExamBlock>(QStringLiteral("exam_blocks"))
        ->put(id, ExamBlock{id, day, topicId, start, end});
  }
  void save(QWidget* w, const QString& name) {
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(w->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<TopicRepository> topics;
  std::shared_ptr<PlanningRepository> plans;
  std::shared_ptr<ExamRepository> exams;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::shared_ptr<MemorySessions> sessions = std::make_shared<MemorySessions>();
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
};

inline const std::pair<Brightness, QString> kThemes[] = {{Brightness::light, QStringLiteral("light")},
                                                         {Brightness::dark, QStringLiteral("dark")}};

}  // namespace pm::test
