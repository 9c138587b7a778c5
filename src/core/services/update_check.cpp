#include "core/services/update_check.h"

#include "core/constants/build_settings.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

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

namespace {

// A JSON number that is a finite value within the integer range, cut to its integer part.
std::optional<qint64> buildNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
      return std::nullopt;
    return value.get<qint64>();
  }
  if (!value.is_number_float()) return std::nullopt;
  const double d = std::trunc(value.get<double>());
  // 2^63 itself is out of range; every double below it converts exactly.
  if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(d);
}

}  // namespace

std::optional<UpdateInfo> parseUpdateManifest(const QByteArray& body, const QString& localBuildText) {
  const nlohmann::json manifest = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return std::nullopt;

  // A key holding null counts as missing.
  auto field = [&manifest](const char* key) -> const nlohmann::json* {
    auto it = manifest.find(key);
    return it == manifest.end() || it->is_null() ? nullptr : &*it;
  };
  const auto* buildValue = field("build");
  const auto* urlValue = field("url");
  if (!buildValue || !urlValue || !urlValue->is_string()) return std::nullopt;
  const std::optional<qint64> build = buildNumber(*buildValue);
  if (!build) return std::nullopt;
  const auto* versionValue = field("version");
  const auto* notesValue = field("notes");
  if ((versionValue && !versionValue->is_string()) || (notesValue && !notesValue->is_string())) return std::nullopt;

  const QString url = QString::fromStdString(urlValue->get<std::string>());
  if (!isOpenableDownloadUrl(QUrl(url, QUrl::StrictMode))) return std::nullopt;

  bool ok = false;
  qint64 localBuild = localBuildText.trimmed().toLongLong(&ok);
  if (!ok) localBuild = 0;
  if (localBuild >= *build) return std::nullopt;

  return UpdateInfo{versionValue ? QString::fromStdString(versionValue->get<std::string>()) : QString(), *build, url};
}

Task<std::optional<UpdateInfo>> updateCheck(UpdateCheckSettings settings) {
  QNetworkAccessManager network;
  QNetworkRequest request(manifestUrl(settings.address));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = network.get(request);
  bool timedOut = false;
  auto limit = appClock().singleShot(settings.timeLimit, [reply, &timedOut] {
    timedOut = true;
    if (reply) reply->abort();
  });
  co_await qCoro(reply.data()).waitForFinished();
  limit.reset();
  std::optional<UpdateInfo> result;
  if (reply && !timedOut && reply->error() == QNetworkReply::NoError &&
      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
    result = parseUpdateManifest(reply->readAll(), settings.localBuild);
  }
  if (reply) reply->deleteLater();
  co_return result;
}

const FutureProvider<std::optional<UpdateInfo>> updateCheckProvider{
    [](Ref&) { return updateCheck(); }, {.name = "updateCheckProvider", .autoDispose = true}};

}  // namespace pm
