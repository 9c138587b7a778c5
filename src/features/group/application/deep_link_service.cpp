#include "features/group/application/deep_link_service.h"

#include "core/services/pb_client.h"
#include "core/store/settings_keys.h"
#include "core/utils/log.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/data/group_repository.h"
#include "features/timer/application/timer_notifier.h"
#include "platform/app_links.h"

#include <QObject>

namespace pm {

const NotifierProvider<PendingInviteState> pendingInviteStateProvider{{.name = "pendingInviteStateProvider"}};

DeepLinkService::~DeepLinkService() { QObject::disconnect(_links); }

std::optional<QString> DeepLinkService::codeFromLink(const QUrl& link) {
  const QStringList segments = link.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (link.scheme() == QLatin1String("pellmoor") && link.host() == QLatin1String("join")) {
    if (segments.isEmpty()) return std::nullopt;
    return segments.first();
  }
  if (segments.size() >= 2 && segments[segments.size() - 2] == QLatin1String("join")) return segments.last();
  return std::nullopt;
}

void DeepLinkService::start() {
  for (const QUrl& link : AppLinks::instance().takePending()) {
    if (const auto code = codeFromLink(link)) handleCode(*code);
  }
  QObject::disconnect(_links);
  _links = QObject::connect(&AppLinks::instance(), &AppLinks::linkReceived, [this](const QUrl& link) {
    if (const auto code = codeFromLink(link)) handleCode(*code);
  });
}

void DeepLinkService::handleCode(const QString& code) {
  const auto pb = _container->read(pbClientProvider);
  if (!pb->authStore().isValid() || !pb->authStore().hasRecord()) {
    store::settingsBox()->put(QString::fromLatin1(kPendingCodeKey), store::Value::text(code));
    return;
  }
  startDetached(resolve(code), QStringLiteral("deeplink"));
}

void DeepLinkService::onLoggedIn() {
  const QString key = QString::fromLatin1(kPendingCodeKey);
  const auto box = store::settingsBox();
  const auto code = store::settingsText(*box, key);
  if (!code) return;
  box->remove(key);
  startDetached(resolve(*code), QStringLiteral("deeplink"));
}

Task<> DeepLinkService::resolve(QString code) {
  ProviderContainer* container = _container;
  std::exception_ptr failure;
  try {
    const auto repository = container->read(groupRepositoryProvider);
    const auto group = co_await repository->findByCode(code.trimmed().toUpper());
    if (!group) {
      logLine(QStringLiteral("[deeplink] no group for code ") + code);
      co_return;
    }
    const bool member = co_await repository->amMember(group->id);
    // A timer nobody has built yet is not running.
    if (container->exists(timerProvider) && container->read(timerProvider).status == TimerStatus::running)
      co_await container->notifier(timerProvider).stop();
    container->notifier(pendingInviteStateProvider).set(PendingInvite{*group, member});
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  logLine(QStringLiteral("[deeplink] resolve error: ") + describeException(failure));
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<DeepLinkService>);
const Provider<std::shared_ptr<DeepLinkService>> deepLinkServiceProvider{
    [](Ref& ref) {
      auto service = std::make_shared<DeepLinkService>(ref.container());
      std::weak_ptr<DeepLinkService> weak = service;
      ref.listen(authStateProvider, [weak](const AsyncValue<std::optional<AppUser>>& user) {
        if (auto self = weak.lock(); self && user.value() && *user.value()) self->onLoggedIn();
      });
      const auto now = ref.read(authStateProvider);
      if (now.value() && *now.value()) service->onLoggedIn();
      return service;
    },
    {.name = "deepLinkServiceProvider"}};

}  // namespace pm
