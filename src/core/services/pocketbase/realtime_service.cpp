#include "core/services/pocketbase/realtime_service.h"

#include "core/services/crash_reporting.h"
#include "core/services/pocketbase/bounded_json.h"
#include "core/services/pocketbase/calls_in_flight.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/json_read.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace pm {

namespace {

std::exception_ptr abortError(const QString& message) {
  return std::make_exception_ptr(ClientResponseError(0, message, Json::object(), true));
}

// Outside the coroutines: GCC 12 miscompiles braced JSON literals inside them.
Json subscriptionBody(const QString& clientId, const Json& keys) {
  Json body = Json::object();
  body["clientId"] = clientId.toStdString();
  body["subscriptions"] = keys;
  return body;
}

// The time limit on the server's PB_CONNECT. Waiting for it counts as a backend call in flight, like a
// request waiting for its answer under its own time limit.
class ConnectTimer : public Timer {
 public:
  explicit ConnectTimer(std::unique_ptr<Timer> timer) : _timer(std::move(timer)) {}
  void cancel() override { _timer->cancel(); }
  bool isActive() const override { return _timer->isActive(); }

 private:
  std::unique_ptr<Timer> _timer;
  BackendCallInFlight _counted;
};

}  // namespace

const std::vector<int>& RealtimeService::reconnectDelaysMs() {
  static const std::vector<int> delays{200, 300, 500, 1000, 1200, 1500, 2000};
  return delays;
}

RealtimeService::RealtimeService(PocketBase* client, bool reconnect, QObject* parent)
    : QObject(parent), _client(client), _reconnect(reconnect) {}

RealtimeService::~RealtimeService() {
  _reconnectTimer.reset();
  closeStream();
  failConnectWaiters(abortError(QStringLiteral("realtime service closed")));
}

QString RealtimeService::subscriptionKey(const QString& topic, const SubscribeOptions& options) {
  if (options.isEmpty()) return topic;
  nlohmann::ordered_json query = nlohmann::ordered_json::object();
  if (!options.filter.isEmpty()) query["filter"] = options.filter.toStdString();
  if (!options.expand.isEmpty()) query["expand"] = options.expand.toStdString();
  if (!options.fields.isEmpty()) query["fields"] = options.fields.toStdString();
  for (const auto& [key, value] : options.query) query[key.toStdString()] = value.toStdString();
  nlohmann::ordered_json serialized;
  serialized["query"] = query;
  if (!options.headers.isEmpty()) {
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [key, value] : options.headers) headers[key.toStdString()] = value.toStdString();
    serialized["headers"] = headers;
  }
  const QString json = QString::fromStdString(serialized.dump(-1, ' ', false, Json::error_handler_t::replace));
  return topic + (topic.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
         QStringLiteral("options=") + QString::fromLatin1(QUrl::toPercentEncoding(json, "!~*'()"));
}

QStringList RealtimeService::subscriptions() const {
  QStringList keys;
  for (const auto& [key, listeners] : _subscriptions) keys << key;
  return keys;
}

Task<UnsubscribeFunc> RealtimeService::subscribe(QString topic, RealtimeCallback callback, SubscribeOptions options) {
  if (topic.isEmpty()) throw Error(QStringLiteral("topic must be set."));
  const QString key = subscriptionKey(topic, options);
  const quint64 listenerId = ++_nextListenerId;
  auto& listeners = _subscriptions[key];
  const bool newKey = listeners.empty();
  listeners.push_back({listenerId, std::move(callback)});
  if (newKey) ++_changeSeq;

  QPointer<RealtimeService> self(this);
  std::exception_ptr failure;
  try {
    if (_state != State::Connected) co_await ensureConnected();
    else if (newKey) co_await submitSubscriptions();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (self) {
      // Forget the failed subscription here; the server gets the corrected list with the next request.
      auto found = _subscriptions.find(key);
      if (found != _subscriptions.end()) {
        std::erase_if(found->second, [&](const Listener& l) { return l.id == listenerId; });
        if (found->second.empty()) {
          _subscriptions.erase(found);
          ++_changeSeq;
        }
      }
      if (_subscriptions.empty()) disconnectAll();
    }
    std::rethrow_exception(failure);
  }
  co_return [self, key, listenerId]() { return unsubscribeOne(self, key, listenerId); };
}

Task<> RealtimeService::unsubscribeOne(QPointer<RealtimeService> service, QString key, quint64 listenerId) {
  if (!service) co_return;
  co_await service->unsubscribeListener(std::move(key), listenerId);
}

// The matchers are named locals: GCC 12 destroys a temporary closure in a co_await operand twice.
Task<> RealtimeService::unsubscribeListener(QString key, quint64 listenerId) {
  auto found = _subscriptions.find(key);
  if (found == _subscriptions.end()) co_return;
  std::erase_if(found->second, [&](const Listener& l) { return l.id == listenerId; });
  if (!found->second.empty()) co_return;
  KeyMatch match = [key](const QString& candidate) { return candidate == key; };
  co_await removeKeys(std::move(match));
}

Task<> RealtimeService::unsubscribe(QString topic) {
  KeyMatch match;
  if (topic.isEmpty()) {
    match = [](const QString&) { return true; };
  } else {
    const QString withOptions = topic + QLatin1Char('?');
    match = [topic, withOptions](const QString& key) { return key == topic || key.startsWith(withOptions); };
  }
  co_await removeKeys(std::move(match));
}

Task<> RealtimeService::unsubscribeByPrefix(QString prefix) {
  KeyMatch match = [prefix](const QString& key) { return key.startsWith(prefix); };
  co_await removeKeys(std::move(match));
}

Task<> RealtimeService::removeKeys(KeyMatch match) {
  bool removed = false;
  for (auto it = _subscriptions.begin(); it != _subscriptions.end();) {
    if (match(it->first)) {
      it = _subscriptions.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (!removed) co_return;
  ++_changeSeq;
  if (_subscriptions.empty()) {
    disconnectAll();
    co_return;
  }
  if (_state == State::Connected) co_await submitSubscriptions();
}

void RealtimeService::disconnectAll() {
  _subscriptions.clear();
  ++_changeSeq;
  _reconnectTimer.reset();
  closeStream();
  _state = State::Idle;
  _established = false;
  _clientId.clear();
  _reconnectAttempts = 0;
  failConnectWaiters(abortError(QStringLiteral("realtime connection closed")));
}

QString RealtimeService::authenticatedUser() const {
  const AuthStore& auth = _client->authStore();
  return auth.token().isEmpty() ? QString() : auth.userId();
}

void RealtimeService::authChanged() {
  const QString user = authenticatedUser();
  const bool open = _state != State::Idle;
  if (open && user == _boundUser) return;
  if (!open && (user.isEmpty() || _subscriptions.empty())) return;
  // Deliberate: no disconnected().
  _reconnectTimer.reset();
  closeStream();
  _established = false;
  _clientId.clear();
  _reconnectAttempts = 0;
  if (user.isEmpty() || _subscriptions.empty()) {
    // Nothing reaches nobody; what is left waits for the next sign-in or is ended without a request.
    _state = State::Idle;
    failConnectWaiters(abortError(QStringLiteral("realtime connection closed: signed out")));
    return;
  }
  startConnecting();
}

Task<> RealtimeService::ensureConnected() {
  if (_state == State::Connected) co_return;
  if (!_connectWaiters) _connectWaiters.emplace();
  const detail::Completion<> waiter = *_connectWaiters;
  if (_state == State::Idle || _state == State::WaitingToReconnect) {
    _reconnectTimer.reset();
    startConnecting();
  }
  co_await waiter;
}

void RealtimeService::startConnecting() {
  closeStream();
  _state = State::Connecting;
  _established = false;
  _clientId.clear();
  _boundUser = authenticatedUser();
  _parser = SseParser(_client->limits().maxStreamLineBytes);
  QNetworkRequest request = _client->buildRequest(
      QStringLiteral("/api/realtime"), {},
      {{QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")},
       {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}},
      false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = _client->network().get(request);
  // Qt holds no more than this ahead of the parser, whose own limit then bounds the rest.
  reply->setReadBufferSize(64 * 1024);
  _stream = reply;
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    if (_stream == reply) onReadyRead();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    if (_stream == reply) onStreamEnded();
  });
  _connectTimer = std::make_unique<ConnectTimer>(
      appClock().singleShot(Millis(kConnectTimeoutMs), [this] { onConnectTimeout(); }));
}

void RealtimeService::closeStream() {
  _connectTimer.reset();
  if (!_stream) return;
  QNetworkReply* reply = _stream.data();
  _stream.clear();
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

void RealtimeService::failConnectWaiters(std::exception_ptr error) {
  if (!_connectWaiters) return;
  auto waiters = *_connectWaiters;
  _connectWaiters.reset();
  waiters.fail(std::move(error));
}

void RealtimeService::onConnectTimeout() {
  if (_state != State::Connecting || _established) return;
  onStreamEnded();
}

void RealtimeService::onReadyRead() {
  QPointer<QNetworkReply> reply = _stream;
  QPointer<RealtimeService> self(this);
  const std::vector<SseEvent> events = _parser.feed(reply->readAll());
  for (const SseEvent& event : events) {
    if (!self || !reply || _stream != reply) return;
    handleEvent(event);
  }
  if (self && reply && _stream == reply && _parser.overflowed())
    onStreamEnded(QStringLiteral("a line of the stream is longer than the limit of %1 bytes")
                      .arg(_parser.maxLineBytes()));
}

void RealtimeService::handleEvent(const SseEvent& event) {
  if (event.event == QLatin1String("PB_CONNECT")) {
    if (_state != State::Connecting) return;
    const Json data = parseBoundedJson(event.data.toUtf8(), _client->limits().maxJsonDepth).value;
    QString clientId = json_read::text(data, "clientId").value_or(QString());
    if (clientId.isEmpty()) clientId = event.id;
    _connectTimer.reset();
    _established = true;
    _state = State::Connected;
    _clientId = clientId;
    _sentSeq = 0;
    ++_changeSeq;
    startDetached(afterConnect(clientId));
    return;
  }
  const auto found = _subscriptions.find(event.event);
  if (found == _subscriptions.end()) return;
  // Too deep or not JSON reads as null, like a message without data.
  const Json data = parseBoundedJson(event.data.toUtf8(), _client->limits().maxJsonDepth).value;
  RealtimeEvent message;
  message.data = data;
  if (data.is_object()) {
    if (auto action = json_read::text(data, "action")) message.action = *action;
    if (auto record = data.find("record"); record != data.end()) message.record = *record;
  }
  // A callback may unsubscribe (or subscribe) while we go through the list.
  const std::vector<Listener> listeners = found->second;
  QPointer<RealtimeService> self(this);
  for (const Listener& listener : listeners) {
    try {
      listener.callback(message);
    } catch (...) {
      reportError(std::current_exception(), QStringLiteral("zone"));
    }
    if (!self) return;
  }
}

Task<> RealtimeService::afterConnect(QString clientId) {
  QPointer<RealtimeService> self(this);
  std::exception_ptr failure;
  try {
    co_await submitSubscriptions();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || _state != State::Connected || _clientId != clientId) co_return;
  if (failure) {
    closeStream();
    _established = false;
    _clientId.clear();
    if (_reconnectAttempts == 0 || !_reconnect || _subscriptions.empty()) {
      // The first connection: whoever subscribed learns why.
      _state = State::Idle;
      failConnectWaiters(failure);
    } else {
      scheduleReconnect();
    }
    co_return;
  }
  _reconnectAttempts = 0;
  if (_connectWaiters) {
    auto waiters = *_connectWaiters;
    _connectWaiters.reset();
    waiters.complete();
  }
  Q_EMIT connected(clientId);
}

Task<> RealtimeService::submitSubscriptions() {
  QPointer<RealtimeService> self(this);
  const quint64 wanted = _changeSeq;
  // One request at a time: each replaces the server's whole list, so they must not overtake each other.
  co_await _submitLock.acquire();
  if (!self) co_return;
  struct Release {
    QPointer<RealtimeService> service;
    ~Release() {
      if (service) service->_submitLock.release();
    }
  } release{self};
  if (_sentSeq >= wanted) co_return;  // a later request already carried this change
  if (_state != State::Connected || _clientId.isEmpty()) co_return;  // the next PB_CONNECT sends everything
  const quint64 seq = _changeSeq;
  const QString clientId = _clientId;
  Json keys = Json::array();
  for (const auto& [key, listeners] : _subscriptions) keys.push_back(key.toStdString());
  PocketBase::SendOptions send;
  send.method = "POST";
  send.expect = PocketBase::Expect::AnyJson;  // answered 204
  send.body = subscriptionBody(clientId, keys);
  co_await _client->send(QStringLiteral("/api/realtime"), std::move(send));
  if (self && _clientId == clientId) _sentSeq = std::max(_sentSeq, seq);
}

void RealtimeService::scheduleReconnect() {
  _state = State::WaitingToReconnect;
  const auto& delays = reconnectDelaysMs();
  const int delay = _reconnectAttempts < static_cast<int>(delays.size()) ? delays[_reconnectAttempts] : delays.back();
  ++_reconnectAttempts;
  _reconnectTimer = appClock().singleShot(Millis(delay), [this] {
    if (_state == State::WaitingToReconnect) startConnecting();
  });
}

void RealtimeService::onStreamEnded(const QString& ownReason) {
  QString reason = ownReason;
  int status = 0;
  if (_stream && reason.isEmpty()) {
    reason = _stream->errorString();
    status = _stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only the server's own refusals keep their status; a redirect is nothing the API sends.
    if (status < 400) status = 0;
  } else if (reason.isEmpty()) {
    reason = QStringLiteral("timed out");
  }
  const bool wasEstablished = _established;
  closeStream();
  _established = false;
  _clientId.clear();

  QPointer<RealtimeService> self(this);
  if (_subscriptions.empty()) {
    _state = State::Idle;
  } else if (_reconnect && (wasEstablished || _reconnectAttempts > 0)) {
    scheduleReconnect();
  } else {
    _state = State::Idle;
    failConnectWaiters(std::make_exception_ptr(ClientResponseError(
        status, QStringLiteral("realtime connection failed: ") + reason, Json::object(), false)));
  }
  if (wasEstablished) Q_EMIT disconnected();
}

}  // namespace pm
