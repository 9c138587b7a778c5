#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/completion.h"
#include "core/services/pocketbase/pb_types.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace pm {

// The client's authentication: the token and the signed-in user's record. Every save and clear is
// handed to the persistence actions one after another, in the order in which they happened.
class AuthStore : public QObject {
  Q_OBJECT
 public:
  using SaveAction = std::function<Task<>(QString serialized)>;
  using ClearAction = std::function<Task<>()>;

  // `initial` is the serialised form {"token": ..., "model": {...}}; anything else starts signed out.
  explicit AuthStore(const QString& initial = {}, SaveAction save = {}, ClearAction clear = {},
                     QObject* parent = nullptr);

  const QString& token() const { return _token; }
  const Json& record() const { return _record; }
  // The signed-in user's id; empty without a record.
  QString userId() const;
  bool hasRecord() const { return _record.is_object() && !_record.empty(); }
  // True when the token is a well-formed JWT whose "exp" lies ahead of the app clock.
  bool isValid() const;

  void save(const QString& token, const Json& record);
  void clear();

  // Completes when every save and clear so far has reached the persistence actions.
  Task<> whenPersisted();

  static QString serialize(const QString& token, const Json& record);
  // The "exp" claim of a JWT, or none when the token is not a well-formed JWT with one.
  static std::optional<qint64> tokenExpiry(const QString& token);

 Q_SIGNALS:
  // After every save and clear.
  void changed();

 private:
  void enqueue(std::function<Task<>()> step);
  Task<> drain();

  QString _token;
  Json _record = Json::object();
  SaveAction _save;
  ClearAction _clear;
  std::deque<std::function<Task<>()>> _pending;
  bool _draining = false;
  std::vector<detail::Completion<>> _idleWaiters;
};

}  // namespace pm
