#include "features/settings/application/account_data.h"

#include "core/services/onboarding_flag.h"
#include "core/services/preferences_store.h"
#include "core/services/sync_outbox.h"
#include "core/store/settings_keys.h"
#include "features/auth/data/auth_repository.h"
#include "features/group/application/deep_link_service.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/timer/data/session_repository.h"

namespace pm {

Task<> clearStudyData(ProviderContainer* container) {
  const auto sessions = container->read(sessionRepositoryProvider);
  const auto topics = container->read(topicRepositoryProvider);
  const auto planning = container->read(planningRepositoryProvider);
  const auto exams = container->read(examRepositoryProvider);
  co_await sessions->clearAll();
  co_await topics->clearAll();
  co_await planning->clearAll();
  co_await exams->clearAll();
}

QStringList personalBoxNames() {
  return {QStringLiteral("sessions"),
          QStringLiteral("session_users"),
          QStringLiteral("topics"),
          QStringLiteral("planned_hours"),
          QStringLiteral("exam_blocks"),
          QStringLiteral("sleep_records"),
          QStringLiteral("sport_sessions"),
          QStringLiteral("saved_locations"),
          QStringLiteral("app_usage"),
          QStringLiteral("app_usage_final"),
          QStringLiteral("app_categories"),
          QStringLiteral("app_subcategories"),
          QStringLiteral("app_category_rules"),
          QStringLiteral("category_settings"),
          QStringLiteral("passive_rules"),
          QStringLiteral("rule_violations"),
          QString::fromLatin1(SyncOutbox::boxName)};
}

QStringList accountSettingsKeys() {
  namespace k = settings_keys;
  return {QString::fromLatin1(k::remoteId),
          QString::fromLatin1(k::remoteIdUser),
          QString::fromLatin1(k::lastLevelStudy),
          QString::fromLatin1(k::activeSession),
          QString::fromLatin1(k::saveSessionLocations),
          QString::fromLatin1(k::selectionSaved),
          QString::fromLatin1(k::selectedGroupId),
          QString::fromLatin1(k::categorizationUser)};
}

Task<> deleteAccountAndData(ProviderContainer* container) {
  const auto auth = container->read(authRepositoryProvider);
  const auto sessions = container->read(sessionRepositoryProvider);
  const auto topics = container->read(topicRepositoryProvider);
  const auto planning = container->read(planningRepositoryProvider);
  const auto exams = container->read(examRepositoryProvider);
  const auto sleep = container->read(sleepHistoryRepositoryProvider);
  const auto preferences = container->read(preferencesStoreProvider);
  co_await auth->deleteAccount();
  co_await sessions->clearAll();
  co_await topics->clearAll();
  co_await planning->clearAll();
  co_await exams->clearAll();
  co_await sleep->clearAll();
  // The promise is "from the server and this device": the rest of the account's data goes too.
  store::BoxStore& store = store::appStore();
  for (const QString& name : personalBoxNames()) store.clearBox(name);
  const auto settings = store::settingsBox();
  for (const QString& key : accountSettingsKeys()) settings->remove(key);
  preferences->remove(QString::fromLatin1(DeepLinkService::kPendingCodeKey));
  co_await OnboardingFlag::reset();
}

}  // namespace pm
