#include "core/services/desktop_notifications.h"

#include "core/utils/error.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <coroutine>

namespace pm {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Pellmoor");

struct ReplyWait {
  std::optional<QDBusMessage> reply;
  std::coroutine_handle<> waiter;
};

struct ReplyAwaiter {
  std::shared_ptr<ReplyWait> wait;
  bool await_ready() const noexcept { return wait->reply.has_value(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { wait->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : _bus(std::move(bus)) {}

QVariantMap DesktopNotifications::hintsFor(NotificationKind kind) {
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pellmoor"));
  switch (kind) {
    case NotificationKind::ongoingTimer:
      // Channel "larchwell_timer", low importance: no sound, stays until the run ends.
      hints.insert(QStringLiteral("category"), QStringLiteral("x-larchwell.timer"));
      hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(0));
      hints.insert(QStringLiteral("suppress-sound"), true);
      hints.insert(QStringLiteral("resident"), true);
      break;
    case NotificationKind::sessionComplete:
      // Channel "larchwell_main", high importance: the service's normal urgency (critical ones never
      // expire, which is meant for emergencies).
      hints.insert(QStringLiteral("category"), QStringLiteral("x-larchwell.main"));
      hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
      break;
  }
  return hints;
}

uint DesktopNotifications::shownId(int id) const {
  const auto it = _shown.find(id);
  return it == _shown.end() ? 0u : it->second;
}

QString DesktopNotifications::markupBody(const QString& text) { return text.toHtmlEscaped(); }

Task<QVariantList> DesktopNotifications::call(QString method, QVariantList arguments) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface, method);
  message.setArguments(arguments);
  auto wait = std::make_shared<ReplyWait>();
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [wait](QDBusPendingCallWatcher* w) {
    wait->reply = w->reply();
    w->deleteLater();
    if (auto h = std::exchange(wait->waiter, {})) h.resume();
  });
  // A named awaiter: GCC 12 destroys a temporary awaiter in a co_await operand twice.
  ReplyAwaiter awaiter{wait};
  co_await awaiter;
  if (wait->reply->type() == QDBusMessage::ErrorMessage) {
    throw Error(method + QStringLiteral(" failed: ") + wait->reply->errorName() + QStringLiteral(" ") +
                wait->reply->errorMessage());
  }
  co_return wait->reply->arguments();
}

Task<> DesktopNotifications::initialize() {
  if (!_bus.isConnected()) {
    _unavailable = true;
    throw Error(QStringLiteral("no session bus: ") + _bus.lastError().message());
  }
  const QString method = QStringLiteral("GetCapabilities");
  const QVariantList none;
  try {
    co_await call(method, none);
  } catch (...) {
    _unavailable = true;
    throw Error(QStringLiteral("no notification service: ") + describeException(std::current_exception()));
  }
}

Task<> DesktopNotifications::show(NotificationRequest request) {
  if (_unavailable) co_return;
  co_await _order.acquire();
  const uint replaces = shownId(request.id);
  QVariantList arguments;
  arguments << kAppName << replaces << QString() << request.title << markupBody(request.body) << QStringList()
            << hintsFor(request.kind) << (request.kind == NotificationKind::ongoingTimer ? 0 : -1);
  const QString method = QStringLiteral("Notify");
  QVariantList reply;
  try {
    reply = co_await call(method, arguments);
  } catch (...) {
    _order.release();
    throw;
  }
  if (!reply.isEmpty()) _shown[request.id] = reply.first().toUInt();
  _order.release();
}

Task<> DesktopNotifications::cancel(int id) {
  if (_unavailable) co_return;
  co_await _order.acquire();
  const uint serverId = shownId(id);
  if (serverId == 0) {
    _order.release();
    co_return;
  }
  _shown.erase(id);
  QVariantList arguments;
  arguments << serverId;
  const QString method = QStringLiteral("CloseNotification");
  try {
    co_await call(method, arguments);
  } catch (...) {
    _order.release();
    throw;
  }
  _order.release();
}

}  // namespace pm
