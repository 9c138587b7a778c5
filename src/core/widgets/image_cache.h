#pragma once

#include "core/di/di.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace pm {

class ReplyBody;

// The app's one cache of images loaded from addresses (avatars). Each address is fetched once; a load
// that fails, is not an image or is larger than kMaxBytes is remembered as failed until clear(), so a
// broken address is not asked for again on every paint. Only http and https addresses load.
class ImageCache : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
  enum class State { absent, loading, ready, failed };

  explicit ImageCache(QObject* parent = nullptr);
  ~ImageCache() override;

  // The image when it is loaded; a null pixmap otherwise, and a load starts when none ran yet.
  QPixmap image(const QString& url);
  State state(const QString& url) const;
  // Forgets every image and failure and drops the loads under way; shown views load again.
  void clear();

 Q_SIGNALS:
  // A load ended (loaded or failed), or the cache was cleared (empty url).
  void changed(const QString& url);

 private:
  void start(const QString& url);
  void finish(QNetworkReply* reply, const QString& url);

  QNetworkAccessManager* _network = nullptr;
  QCache<QString, QPixmap> _images;
  QSet<QString> _failed;
  QHash<QString, QNetworkReply*> _loading;
  QHash<QNetworkReply*, std::shared_ptr<ReplyBody>> _bodies;  // of the loads in _loading
};

extern const Provider<std::shared_ptr<ImageCache>> imageCacheProvider;

}  // namespace pm
