#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/services/pocketbase/completion.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/sse_parser.h"
#include "core/services/semaphore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QNetworkReply;

namespace pm {

class PocketBase;

// Ends one subscription (one callback); the topic stays subscribed while it has other callbacks.
using UnsubscribeFunc = std::function<Task<>()>;

// The backend's realtime stream (server-sent events): one connection for all subscriptions of the
// client. After an established connection drops it reconnects on the app clock, sends the whole
// subscription list again for the new client id, and reports connected() again. A line longer than
// the client's limit drops the connection like any other failure.
class RealtimeService : public QObject {
  Q_OBJECT
 public:
  // `reconnect` false makes a one-off connection that stays down once it drops.
  explicit RealtimeService(PocketBase* client, bool reconnect = true, QObject* parent = nullptr);
  ~RealtimeService() override;

  // Subscribes the callback to a topic ("collection/*", "collection/RECORD_ID", "@oauth2"), with options
  // (a filter...). Connects first when needed; fails with ClientResponseError when the first connection
  // or the subscription request fails. Events are dispatched by the exact subscription string.
  Task<UnsubscribeFunc> subscribe(QString topic, RealtimeCallback callback, SubscribeOptions options = {});
  // Ends every subscription of the topic, whatever its options; an empty topic ends all of them.
  // The connection closes when nothing is left.
  Task<> unsubscribe(QString topic = {});
  // Ends every subscription whose topic starts with the prefix ("sessions/").
  Task<> unsubscribeByPrefix(QString prefix);

  bool isConnected() const { return _state == State::Connected; }
  const QString& clientId() const { return _clientId; }
  // The subscription strings currently held (options included).
  QStringList subscriptions() const;
  // The subscription string of a topic with options, as the server names its events.
  static QString subscriptionKey(const QString& topic, const SubscribeOptions& options);

  // Closes the stream and drops every subscription, without notifying disconnected().
  void disconnectAll();

  // The client's authentication changed. The server ties a connection to the user of its first
  // subscription request and refuses every later one made for someone else, so a connection made for
  // another user (or for nobody) is closed. What is still subscribed goes to a fresh connection for the
  // signed-in user; signed out, it stays unsent until the next sign-in or subscription.
  void authChanged();

  // The waits between reconnect attempts, then the last one forever.
  static const std::vector<int>& reconnectDelaysMs();
  static constexpr int kConnectTimeoutMs = 15000;

 Q_SIGNALS:
  // Every PB_CONNECT, after the subscriptions have been sent for the new client id.
  void connected(const QString& clientId);
  // An established connection closed or failed (a deliberate close does not count).
  void disconnected();

 private:
  enum class State { Idle, Connecting, Connected, WaitingToReconnect };
  struct Listener {
    quint64 id;
    RealtimeCallback callback;
  };

  Task<> ensureConnected();
  void startConnecting();
  void onReadyRead();
  // `reason` replaces the reply's own error text (a drop of ours rather than the network's).
  void onStreamEnded(const QString& reason = {});
  void onConnectTimeout();
  void handleEvent(const SseEvent& event);
  Task<> afterConnect(QString clientId);
  Task<> submitSubscriptions();
  Task<> unsubscribeListener(QString key, quint64 listenerId);
  static Task<> unsubscribeOne(QPointer<RealtimeService> service, QString key, quint64 listenerId);
  using KeyMatch = std::function<bool(const QString&)>;
  Task<> removeKeys(KeyMatch match);
  void scheduleReconnect();
  void closeStream();
  void failConnectWaiters(std::exception_ptr error);
  QString authenticatedUser() const;

  PocketBase* _client;
  bool _reconnect;
  State _state = State::Idle;
  bool _established = false;  // the current cycle has seen a PB_CONNECT
  QString _clientId;
  QString _boundUser;  // whose the current connection is; empty for nobody
  QPointer<QNetworkReply> _stream;
  SseParser _parser;
  std::map<QString, std::vector<Listener>> _subscriptions;
  quint64 _nextListenerId = 0;
  std::optional<detail::Completion<>> _connectWaiters;
  std::unique_ptr<Timer> _connectTimer;
  std::unique_ptr<Timer> _reconnectTimer;
  int _reconnectAttempts = 0;
  Semaphore _submitLock{1};
  quint64 _changeSeq = 0;
  quint64 _sentSeq = 0;
};

}  // namespace pm
