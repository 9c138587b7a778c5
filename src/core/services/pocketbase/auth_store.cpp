#include "core/services/pocketbase/auth_store.h"

#include "core/async/clock.h"
#include "core/services/crash_reporting.h"
#include "core/services/pocketbase/bounded_json.h"
#include "core/services/pocketbase/client_limits.h"
#include "core/utils/json_read.h"


#include <QPointer>

namespace pm {

AuthStore::AuthStore(const QString& initial, SaveAction save, ClearAction clear, QObject* parent)
    : QObject(parent), _save(std::move(save)), _clear(std::move(clear)) {
  if (initial.isEmpty()) return;
  const Json stored = Json::parse(initial.toStdString(), nullptr, false);
  if (!stored.is_object()) return;
  _token = json_read::text(stored, "token").value_or(QString());
  if (const Json* model = json_read::object(stored, "model")) _record = *model;
}

QString AuthStore::userId() const {
  return json_read::text(_record, "id").value_or(QString());
}

std::optional<qint64> AuthStore::tokenExpiry(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  // base64url without padding, as JWTs carry it; the standard alphabet is read as well.
  QByteArray segment = parts[1].toLatin1();
  segment.replace('-', '+').replace('_', '/');
  while (segment.size() % 4 != 0) segment.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(segment, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // The token is the server's text: held to the same nesting limit as its answers.
  const Json payload = parseBoundedJson(decoded.decoded, ClientLimits().maxJsonDepth).value;
  if (!payload.is_object()) return std::nullopt;
  const Json* exp = json_read::field(payload, "exp");
  if (!exp) return std::nullopt;
  // Only a finite number in range converts; anything else is no expiry.
  if (auto value = json_read::wholeNumber(*exp)) return value;
  if (auto text = json_read::text(*exp)) {
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (ok) return value;
  }
  return std::nullopt;
}

bool AuthStore::isValid() const {
  const auto expiry = tokenExpiry(_token);
  return expiry && *expiry > appClock().nowSecs();
}

QString AuthStore::serialize(const QString& token, const Json& record) {
  nlohmann::ordered_json out;
  out["token"] = token.toStdString();
  out["model"] = record.is_object() ? record : Json::object();
  return QString::fromStdString(out.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void AuthStore::save(const QString& token, const Json& record) {
  _token = token;
  _record = record.is_object() ? record : Json::object();
  if (_save) {
    const QString serialized = serialize(_token, _record);
    auto action = _save;
    enqueue([action, serialized] { return action(serialized); });
  }
  Q_EMIT changed();
}

void AuthStore::clear() {
  _token.clear();
  _record = Json::object();
  if (_clear) {
    auto action = _clear;
    enqueue([action] { return action(); });
  }
  Q_EMIT changed();
}

void AuthStore::enqueue(std::function<Task<>()> step) {
  _pending.push_back(std::move(step));
  if (!_draining) startDetached(drain());
}

Task<> AuthStore::drain() {
  _draining = true;
  QPointer<AuthStore> self(this);
  while (self && !_pending.empty()) {
    auto step = std::move(_pending.front());
    _pending.pop_front();
    try {
      co_await step();
    } catch (...) {
      // The error text comes from the storage, never the stored value.
      reportError(std::current_exception(), QStringLiteral("zone"));
    }
  }
  if (!self) co_return;
  _draining = false;
  auto waiters = std::move(_idleWaiters);
  _idleWaiters.clear();
  for (auto& waiter : waiters) waiter.complete();
}

Task<> AuthStore::whenPersisted() {
  if (!_draining && _pending.empty()) co_return;
  detail::Completion<> idle;
  _idleWaiters.push_back(idle);
  co_await idle;
}

}  // namespace pm
