#include "core/widgets/image_cache.h"

#include "core/services/pocketbase/reply_body.h"
#include "core/utils/log.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace pm {

namespace {
// Decoded pixmaps kept, in kilobytes.
constexpr int kCacheKb = 48 * 1024;
}  // namespace

ImageCache::ImageCache(QObject* parent) : QObject(parent) { _images.setMaxCost(kCacheKb); }

ImageCache::~ImageCache() {
  for (QNetworkReply* reply : std::as_const(_loading)) {
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

QPixmap ImageCache::image(const QString& url) {
  if (url.isEmpty()) return {};
  if (const QPixmap* cached = _images.object(url)) return *cached;
  if (!_failed.contains(url) && !_loading.contains(url)) start(url);
  return {};
}

ImageCache::State ImageCache::state(const QString& url) const {
  if (_images.contains(url)) return State::ready;
  if (_failed.contains(url)) return State::failed;
  if (_loading.contains(url)) return State::loading;
  return State::absent;
}

void ImageCache::clear() {
  const QHash<QString, QNetworkReply*> loading = std::exchange(_loading, {});
  for (QNetworkReply* reply : loading) {
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  _bodies.clear();
  _images.clear();
  _failed.clear();
  Q_EMIT changed(QString());
}

void ImageCache::start(const QString& url) {
  const QUrl address(url);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    _failed.insert(url);
    return;
  }
  if (!_network) _network = new QNetworkAccessManager(this);
  QNetworkRequest request(address);
  QNetworkReply* reply = _network->get(request);
  _loading.insert(url, reply);
  // Read as it arrives into a buffer of our own, so that Qt's network thread reads only a little ahead of
  // us; too large is known from the announced length or, without one, once the bytes pass the limit, and
  // ends the load (the abort follows on the next turn of the event loop).
  _bodies.insert(reply, std::make_shared<ReplyBody>(reply, kMaxBytes, Millis{0}));
  connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finish(reply, url); });
}

void ImageCache::finish(QNetworkReply* reply, const QString& url) {
  reply->deleteLater();
  const std::shared_ptr<ReplyBody> body = _bodies.take(reply);
  if (_loading.value(url) != reply || !body) return;
  _loading.remove(url);
  body->finish();
  QImage decoded;
  if (body->failure().isEmpty() && reply->error() == QNetworkReply::NoError)
    decoded.loadFromData(body->bytes());
  if (decoded.isNull()) {
    const QString address = QUrl(url).toDisplayString(QUrl::RemoveQuery);
    if (!body->failure().isEmpty()) logLine(QStringLiteral("[image] too large, not loaded: ") + address);
    else
      logLine(QStringLiteral("[image] not loaded: ") + address +
              (reply->error() == QNetworkReply::NoError
                   ? QStringLiteral(" (not an image)")
                   : QStringLiteral(" (network error %1)").arg(int(reply->error()))));
    _failed.insert(url);
  } else {
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(decoded)));
    const qint64 kb = qint64(pixmap->width()) * pixmap->height() * 4 / 1024;
    _images.insert(url, pixmap, static_cast<int>(std::clamp<qint64>(kb, 1, kCacheKb)));
  }
  Q_EMIT changed(url);
}

const Provider<std::shared_ptr<ImageCache>> imageCacheProvider{
    [](Ref&) { return std::make_shared<ImageCache>(); }, {.name = "imageCacheProvider"}};

}  // namespace pm
