#include "core/services/pocketbase/client_response_error.h"

namespace pm {

namespace {
QString describe(int status, const QString& message, const Json& data) {
  QString text = QStringLiteral("ClientResponseError %1: %2").arg(status).arg(message);
  if (data.is_object() && !data.empty())
    text += QLatin1Char(' ') + QString::fromStdString(data.dump(-1, ' ', false, Json::error_handler_t::replace));
  return text;
}
}  // namespace

ClientResponseError::ClientResponseError(int status, const QString& message, Json data, bool isAbort, QString url)
    : Error(describe(status, message, data)),
      _status(status),
      _responseMessage(message),
      _data(data.is_object() ? std::move(data) : Json::object()),
      _isAbort(isAbort),
      _url(std::move(url)) {}

int responseStatus(std::exception_ptr error) {
  if (!error) return -1;
  try {
    std::rethrow_exception(error);
  } catch (const ClientResponseError& e) {
    return e.status();
  } catch (...) {
    return -1;
  }
}

}  // namespace pm
