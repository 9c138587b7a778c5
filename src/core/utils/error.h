#pragma once

#include <QString>

#include <stdexcept>

namespace pm {

// The app's own failure type: a message in Qt's string type that survives the trip through std::exception.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};

// The text of whatever was thrown, for logs and error views.
QString describeException(std::exception_ptr error);

}  // namespace pm
