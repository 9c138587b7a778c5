#include "core/services/update_check.h"

#include "core/constants/build_settings.h"
#include "core/services/pocketbase/bounded_json.h"
#include "core/services/pocketbase/client_limits.h"
#include "core/services/pocketbase/reply_body.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include "core/utils/json_read.h"

#include <nlohmann/json.hpp>

namespace pm {

UpdateCheckSettings UpdateCheckSettings::fromBuild() {
  return UpdateCheckSettings{QUrl(QString::fromUtf8(build::kUpdateUrl)),
                             QString::fromUtf8(build::kBuildNumber), Millis(5000)};
}

QUrl manifestUrl(const QUrl& updateAddress) {
  if (updateAddress.path().endsWith(QStringLiteral("/latest.json"))) return updateAddress;
  QUrl base = updateAddress;
  if (!base.path().endsWith(QLatin1Char('/'))) base.setPath(base.path() + QLatin1Char('/'));
  return base.resolved(QUrl(QStringLiteral("latest.json")));
}

bool isOpenableDownloadUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("https")) return true;
  if (scheme != QStringLiteral("http")) return false;
  if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

std::optional<UpdateInfo> parseUpdateManifest(const QByteArray& body, const QString& localBuildText) {
  const nlohmann::json manifest = parseBoundedJson(body, ClientLimits().maxJsonDepth).value;
  if (!manifest.is_object()) return std::nullopt;

  // A key holding null counts as missing; the build is a finite number, cut to its integer part.
  const auto* buildValue = json_read::field(manifest, "build");
  const auto url = json_read::text(manifest, "url");
  if (!buildValue || !url) return std::nullopt;
  const std::optional<qint64> build = json_read::wholeNumber(*buildValue);
  if (!build) return std::nullopt;
  const auto* versionValue = json_read::field(manifest, "version");
  const auto* notesValue = json_read::field(manifest, "notes");
  const auto version = versionValue ? json_read::text(*versionValue) : std::optional<QString>(QString());
  if (!version || (notesValue && !json_read::text(*notesValue))) return std::nullopt;

  if (!isOpenableDownloadUrl(QUrl(*url, QUrl::StrictMode))) return std::nullopt;

  bool ok = false;
  qint64 localBuild = localBuildText.trimmed().toLongLong(&ok);
  if (!ok) localBuild = 0;
  if (localBuild >= *build) return std::nullopt;

  return UpdateInfo{*version, *build, *url};
}

Task<std::optional<UpdateInfo>> updateCheck(UpdateCheckSettings settings) {
  QNetworkAccessManager network;
  QNetworkRequest request(manifestUrl(settings.address));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = network.get(request);
  // The client's own limits: an endless or deeply nested answer is simply no update.
  ReplyBody body(reply.data(), ClientLimits().maxResponseBytes, settings.timeLimit);
  co_await qCoro(reply.data()).waitForFinished();
  body.finish();
  std::optional<UpdateInfo> result;
  if (reply && body.failure().isEmpty() && reply->error() == QNetworkReply::NoError &&
      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
    result = parseUpdateManifest(body.bytes(), settings.localBuild);
  }
  if (reply) reply->deleteLater();
  co_return result;
}

const FutureProvider<std::optional<UpdateInfo>> updateCheckProvider{
    [](Ref&) { return updateCheck(); }, {.name = "updateCheckProvider", .autoDispose = true}};

}  // namespace pm
