#include "core/services/pb_client.h"

#include "core/constants/build_settings.h"

namespace pm {

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<PocketBase>);
const Provider<std::shared_ptr<PocketBase>> pbClientProvider{
    [](Ref&) -> std::shared_ptr<PocketBase> {
      throw Error(QStringLiteral("pbClientProvider is not implemented: override it in the root scope with the "
                                 "client from createPbClient()"));
    },
    {.name = "pbClientProvider"}};

QString pbBaseUrl() { return QString::fromUtf8(build::kBackendUrl); }

Task<std::shared_ptr<PocketBase>> createPbClient(std::shared_ptr<SecureStorage> storage, QString baseUrl) {
  const QString key = QString::fromLatin1(kPbAuthKey);
  QString stored;
  try {
    stored = (co_await storage->read(key)).value_or(QString());
  } catch (...) {
    // Unreadable: start signed out; the next sign-in overwrites the entry.
  }
  auto authStore = std::make_unique<AuthStore>(
      stored, [storage, key](QString serialized) { return storage->write(key, std::move(serialized)); },
      [storage, key]() { return storage->remove(key); });
  auto client = std::make_shared<PocketBase>(baseUrl, std::move(authStore));
  // Tunnels of this kind put a browser warning page in front of requests unless told not to.
  if (baseUrl.contains(QStringLiteral("ngrok")))
    client->addDefaultHeader(QByteArrayLiteral("ngrok-skip-browser-warning"), QByteArrayLiteral("1"));
  co_return client;
}

}  // namespace pm
