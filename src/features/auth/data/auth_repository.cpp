#include "features/auth/data/auth_repository.h"

#include "core/services/onboarding_flag.h"
#include "core/services/pb_client.h"
#include "core/utils/error.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"
#include "features/group/data/group_repository.h"

namespace pm {

namespace {

const QString kUsers = QStringLiteral("users");
const QString kGroups = QStringLiteral("groups");

QString textOf(const Json& record, const char* key) { return json_read::text(record, key).value_or(QString()); }

bool isNewAccount(const Json& meta) {
  const auto it = meta.find("isNew");
  return it != meta.end() && it->is_boolean() && it->get<bool>();
}

Json profileBody(const QString& name) {
  Json body = Json::object();
  if (!name.isEmpty()) body["name"] = name.toStdString();
  return body;
}

Task<> failUnlessOpened(bool opened) {
  if (!opened) throw Error(QStringLiteral("Could not open Google sign-in page"));
  co_return;
}

}  // namespace

std::optional<AppUser> currentUserOf(const PocketBase& client) {
  const AuthStore& auth = client.authStore();
  if (!auth.isValid() || !auth.hasRecord()) return std::nullopt;
  const Json& record = auth.record();
  AppUser user;
  user.id = textOf(record, "id");
  user.email = textOf(record, "email");
  user.name = textOf(record, "name");
  const QString avatar = textOf(record, "avatar");
  if (!avatar.isEmpty()) user.avatarUrl = client.fileUrl(record, avatar);
  return user;
}

const Provider<AuthPlatform> authPlatformProvider{[](Ref&) { return AuthPlatform{}; },
                                                  {.name = "authPlatformProvider"}};

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<AuthRepository>);
const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider{
    [](Ref& ref) {
      return std::make_shared<AuthRepository>(ref.watch(pbClientProvider), ref.watch(authPlatformProvider));
    },
    {.name = "authRepositoryProvider"}};

AuthRepository::AuthRepository(std::shared_ptr<PocketBase> client, AuthPlatform platform)
    : _client(std::move(client)), _platform(std::move(platform)) {}

std::optional<AppUser> AuthRepository::currentUser() const { return currentUserOf(*_client); }

Task<> AuthRepository::signInWithGoogle() {
  std::shared_ptr<PocketBase> client = _client;
  std::function<bool(const QUrl&)> open = _platform.openUrl;
  OAuth2UrlCallback openInBrowser = [open](QUrl url) { return failUnlessOpened(open && open(url)); };
  const RecordService users = client->collection(kUsers);
  const RecordAuth auth = co_await users.authWithOAuth2(QStringLiteral("google"), openInBrowser);
  if (!isNewAccount(auth.meta)) co_return;
  co_await GroupRepository(client).joinPublicGroup();
  co_await OnboardingFlag::markAccountIsNew();
}

Task<> AuthRepository::updateProfile(std::optional<QByteArray> avatarBytes, std::optional<QString> avatarFileName,
                                     QString name) {
  std::shared_ptr<PocketBase> client = _client;
  std::function<void()> clearImageCache = _platform.clearImageCache;
  if (!client->authStore().isValid()) co_return;
  const Json body = profileBody(name);
  if (body.empty() && !avatarBytes) co_return;
  QList<FilePart> files;
  if (avatarBytes && avatarFileName)
    files.append(FilePart{QStringLiteral("avatar"), *avatarFileName, *avatarBytes});
  const RecordService users = client->collection(kUsers);
  co_await users.update(client->authStore().userId(), body, files);
  co_await users.authRefresh();
  if (avatarBytes && clearImageCache) clearImageCache();
}

Task<> AuthRepository::signOut() { co_await endSession(_client); }

Task<> AuthRepository::endSession(std::shared_ptr<PocketBase> client) {
  // The realtime subscriptions belong to the signed-in user: they end while the token is still there.
  // The server refuses a change of subscriptions from a connection that no longer carries it, so the
  // services that stop after the sign-out must find nothing left to unsubscribe. Ending them all closes
  // the connection without a request.
  co_await client->realtime().unsubscribe();
  client->authStore().clear();
  co_await client->authStore().whenPersisted();
}

Task<> AuthRepository::deleteAccount() {
  std::shared_ptr<PocketBase> client = _client;
  if (!client->authStore().isValid()) co_return;
  const QString userId = client->authStore().userId();
  const RecordService groups = client->collection(kGroups);
  std::vector<Json> owned;
  bool listed = false;
  try {
    RequestOptions options;
    options.filter = client->filter(QStringLiteral("created_by = {:uid}"), {{QStringLiteral("uid"), userId}});
    owned = co_await groups.getFullList(1000, options);
    listed = true;
  } catch (...) {
    logLine(QStringLiteral("[auth] owned-group lookup failed: ") + describeException(std::current_exception()));
  }
  if (listed) {
    for (std::size_t i = 0; i < owned.size(); ++i) {
      const QString groupId = textOf(owned[i], "id");
      try {
        co_await groups.remove(groupId);
      } catch (...) {
        logLine(QStringLiteral("[auth] owned-group cleanup failed for ") + groupId + QStringLiteral(": ") +
                describeException(std::current_exception()));
      }
    }
  }
  const RecordService users = client->collection(kUsers);
  co_await users.remove(userId);
  co_await endSession(client);
}

Task<bool> AuthRepository::handleWebOAuthCallback() { co_return false; }

}  // namespace pm
