#include "core/services/pocketbase/reply_body.h"

#include <QNetworkReply>
#include <QPointer>

namespace pm {

namespace {
// How much Qt may hold before we read it: keeps a fast sender from filling memory ahead of the check.
// A page of a thousand records fits, so a list page arrives without waiting on the event loop.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
}  // namespace

struct ReplyBody::State {
  QPointer<QNetworkReply> reply;
  qint64 maxBytes = 0;
  QByteArray body;
  QString failure;

  void fail(const QString& reason) {
    if (!failure.isEmpty()) return;
    failure = reason;
    body = QByteArray();
    if (reply) QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
  }
  QString tooLarge() const { return QStringLiteral("The response is larger than the limit of %1 bytes.").arg(maxBytes); }
  void take() {
    if (!failure.isEmpty() || !reply) return;
    body += reply->readAll();
    if (body.size() > maxBytes) fail(tooLarge());
  }
};

ReplyBody::ReplyBody(QNetworkReply* reply, qint64 maxBytes, Millis timeLimit) : _state(std::make_shared<State>()) {
  _state->reply = reply;
  _state->maxBytes = maxBytes;
  reply->setReadBufferSize(kReadBufferBytes);
  const std::shared_ptr<State> state = _state;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] {
    if (!state->reply) return;
    const QVariant length = state->reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > state->maxBytes) state->fail(state->tooLarge());
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] { state->take(); });
  if (timeLimit.count() <= 0) return;
  const QString timedOut =
      QStringLiteral("The request timed out after %1 ms without a complete answer.").arg(timeLimit.count());
  _deadline = appClock().singleShot(timeLimit, [state, timedOut] { state->fail(timedOut); });
}

ReplyBody::~ReplyBody() = default;

void ReplyBody::finish() {
  _deadline.reset();
  _state->take();
}

const QByteArray& ReplyBody::bytes() const { return _state->body; }
const QString& ReplyBody::failure() const { return _state->failure; }

}  // namespace pm
