#include "features/group/application/deep_link_service.h"

#include "core/services/pb_client.h"
#include "core/services/preferences_store.h"
#include "core/utils/log.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/data/group_repository.h"
#include "features/group/domain/study_link.h"
#include "features/timer/application/timer_notifier.h"
#include "platform/app_links.h"

#include <QObject>

namespace pm {

const NotifierProvider<PendingInviteState> pendingInviteStateProvider{{.name = "pendingInviteStateProvider"}};

namespace {
constexpr qsizetype kMaxLinkLength = 4096;
constexpr qsizetype kMaxLoggedCode = 64;

void logUnknown(const QString& code) {
  logLine(QStringLiteral("[deeplink] no group for code ") + DeepLinkService::forLog(code));
}
}  // namespace

DeepLinkService::~DeepLinkService() { QObject::disconnect(_links); }

std::optional<QString> DeepLinkService::codeFromLink(const QUrl& link) {
  if (!link.isValid() || link.toString(QUrl::FullyEncoded).size() > kMaxLinkLength) return std::nullopt;
  const QString scheme = link.scheme();
  const bool ours = scheme == QLatin1String("pellmoor");
  // An http link would let anyone on the way put a code in; only our scheme and https carry one.
  if (!ours && scheme != QLatin1String("https")) return std::nullopt;
  const QStringList segments = link.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (ours && link.host() == QLatin1String("join")) {
    if (segments.isEmpty()) return std::nullopt;
    return segments.first();
  }
  if (segments.size() >= 2 && segments[segments.size() - 2] == QLatin1String("join")) return segments.last();
  return std::nullopt;
}

QString DeepLinkService::forLog(const QString& code) {
  QString shown;
  for (const QChar c : code) {
    if (shown.size() == kMaxLoggedCode) break;
    if (c.category() == QChar::Other_Control) continue;
    shown += c;
  }
  return shown;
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
  if (!normalizedInviteCode(code)) {
    logUnknown(code);
    return;
  }
  if (!isSignedIn(_container->read(authStateProvider))) {
    _container->read(preferencesStoreProvider)->setText(QString::fromLatin1(kPendingCodeKey), code);
    return;
  }
  startDetached(resolve(code), QStringLiteral("deeplink"));
}

void DeepLinkService::onLoggedIn() {
  const QString key = QString::fromLatin1(kPendingCodeKey);
  const auto preferences = _container->read(preferencesStoreProvider);
  const auto code = preferences->text(key);
  if (!code) return;
  preferences->remove(key);
  startDetached(resolve(*code), QStringLiteral("deeplink"));
}

Task<> DeepLinkService::resolve(QString code) {
  ProviderContainer* container = _container;
  std::exception_ptr failure;
  try {
    // A stored code may have been written by anything: it is checked again.
    const auto normalized = normalizedInviteCode(code);
    if (!normalized) {
      logUnknown(code);
      co_return;
    }
    const auto repository = container->read(groupRepositoryProvider);
    const auto group = co_await repository->findByCode(*normalized);
    if (!group) {
      logUnknown(code);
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
