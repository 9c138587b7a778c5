#pragma once

#include "core/services/pocketbase/pb_types.h"
#include "core/utils/error.h"

#include <exception>

namespace pm {

// Every failure of a backend call. status is 0 for network failures and aborts.
// Carries the server's message and field errors, never the request's token.
class ClientResponseError : public Error {
 public:
  ClientResponseError(int status, const QString& message, Json data = Json::object(), bool isAbort = false,
                      QString url = {});

  int status() const { return _status; }
  // The server's message (or a fallback); message() is the whole description used in logs.
  const QString& responseMessage() const { return _responseMessage; }
  const Json& data() const { return _data; }
  bool isAbort() const { return _isAbort; }
  const QString& url() const { return _url; }

 private:
  int _status;
  QString _responseMessage;
  Json _data;
  bool _isAbort;
  QString _url;
};

// The status of a failed backend call; -1 when the failure is not one (or there is none).
int responseStatus(std::exception_ptr error);

}  // namespace pm
