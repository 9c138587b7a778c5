#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pm {

using Json = nlohmann::json;
using QueryParams = QList<std::pair<QString, QString>>;
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// Options of a record request; empty texts are not sent.
struct RequestOptions {
  QString filter;
  QString sort;
  QString expand;
  QString fields;
  std::optional<bool> skipTotal;
  QueryParams query;    // further query parameters
  HeaderList headers;   // further request headers
};

// One page of a list.
struct ResultList {
  int page = 1;
  int perPage = 0;
  int totalItems = 0;  // -1 with skipTotal
  int totalPages = 0;  // -1 with skipTotal
  std::vector<Json> items;
};

// One file part of a multipart create or update.
struct FilePart {
  QString field;
  QString fileName;
  QByteArray data;
  QString contentType = QStringLiteral("application/octet-stream");
};

// The answer of an auth call; the token and record are already in the auth store.
struct RecordAuth {
  QString token;
  Json record = Json::object();
  Json meta = Json::object();  // OAuth2 only: the provider's user, with "isNew"
};

struct AuthProviderInfo {
  QString name;
  QString displayName;
  QString state;
  QString authUrl;
  QString codeVerifier;
  QString codeChallenge;
  QString codeChallengeMethod;
};

struct AuthMethods {
  bool passwordEnabled = false;
  QStringList identityFields;
  bool oauth2Enabled = false;
  QList<AuthProviderInfo> providers;
};

// A realtime message: for record topics `action` and `record`; `data` is the whole payload.
struct RealtimeEvent {
  QString action;
  Json record;  // null when the message carries none
  Json data;
};
using RealtimeCallback = std::function<void(const RealtimeEvent&)>;

// Options of a realtime subscription; they become part of the topic as "?options=".
struct SubscribeOptions {
  QString filter;
  QString expand;
  QString fields;
  QueryParams query;
  QueryParams headers;
  bool isEmpty() const {
    return filter.isEmpty() && expand.isEmpty() && fields.isEmpty() && query.isEmpty() && headers.isEmpty();
  }
};

}  // namespace pm
