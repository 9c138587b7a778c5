#pragma once

#include "core/async/task.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace pm {

// A failure answered by the host (or no handler registered for the channel).
class ChannelError : public std::runtime_error {
 public:
  ChannelError(QString code, QString message)
      : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), _code(std::move(code)),
        _message(std::move(message)) {}
  const QString& code() const { return _code; }
  const QString& message() const { return _message; }

 private:
  QString _code;
  QString _message;
};

// The host's side of a channel: a method name and its arguments (maps, lists, numbers, texts, bytes,
// or null) in, a value out. Throwing ChannelError answers with an error.
using ChannelHandler = std::function<Task<QVariant>(const QString& method, const QVariant& arguments)>;

// A named message channel between the App and the desktop host. The host registers the handler;
// the App invokes methods. Tests register fakes.
class MethodChannel {
 public:
  explicit MethodChannel(QString name) : _name(std::move(name)) {}
  const QString& name() const { return _name; }

  // Fails with ChannelError "unimplemented" when no handler is registered for this channel.
  Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {}) const;

  static void setHandler(const QString& channel, ChannelHandler handler);  // empty handler removes it
  static bool hasHandler(const QString& channel);

 private:
  QString _name;
};

inline const QString kUsageTrackerChannel = QStringLiteral("com.velmont.larchwell/usage_tracker");
inline const QString kMenuBarChannel = QStringLiteral("com.velmont.larchwell/menu_bar");
inline const QString kScreenTimeChannel = QStringLiteral("com.velmont.larchwell/screen_time");

}  // namespace pm
