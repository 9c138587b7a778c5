#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/auth_store.h"
#include "core/services/pocketbase/client_limits.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/realtime_service.h"

#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace pm {

class RecordService;

// Opens the provider's sign-in page (the system browser); a failure ends the OAuth2 flow with it.
using OAuth2UrlCallback = std::function<Task<>(QUrl)>;

// The backend client: one per process, over one QNetworkAccessManager. Every failure of a call is a
// ClientResponseError. Requests carry "Accept-Language: en-US" and, when signed in, the raw token in
// "Authorization". Answers are held to limits(): a redirect, a 2xx that is not the JSON the call
// expects, an answer too large or too deeply nested, or one that takes too long fails with status 0.
class PocketBase : public QObject {
  Q_OBJECT
 public:
  explicit PocketBase(const QString& baseUrl, std::unique_ptr<AuthStore> authStore = nullptr,
                      QObject* parent = nullptr);
  ~PocketBase() override;

  const QString& baseUrl() const { return _baseUrl; }
  const QString& lang() const { return _lang; }
  AuthStore& authStore() { return *_authStore; }
  const AuthStore& authStore() const { return *_authStore; }
  RealtimeService& realtime() { return *_realtime; }
  QNetworkAccessManager& network() { return *_network; }

  const ClientLimits& limits() const { return _limits; }
  // Applies to calls started afterwards (and to the realtime stream's next connection).
  void setLimits(const ClientLimits& limits) { _limits = limits; }

  // A header sent with every request, the realtime stream included.
  void addDefaultHeader(const QByteArray& name, const QByteArray& value);

  RecordService collection(const QString& name);

  // Binds {:name} placeholders (see bindFilter).
  QString filter(const QString& expression, const QVariantMap& params) const;

  // The address of a file of a record; empty when the file name, the record id or its collection is missing.
  QString fileUrl(const Json& record, const QString& fileName, const QueryParams& query = {}) const;

  // What a successful answer must hold.
  enum class Expect {
    Object,   // a JSON object (a record, a list, an auth answer)
    AnyJson,  // any JSON value, or no body at all (null)
  };
  struct SendOptions {
    QByteArray method = "GET";
    Expect expect = Expect::Object;
    QueryParams query;
    std::optional<Json> body;  // JSON, or the text fields of a multipart request when files are given
    QList<FilePart> files;
    HeaderList headers;
    // Called on the event loop with the raw body of a successful answer, before it is decoded.
    std::function<void(QByteArrayView)> onBody;
  };
  // One API call; `path` starts with "/api/" and is already encoded. Resolves to the JSON answer
  // (null for an empty one, where options.expect allows it).
  Task<Json> send(QString path, SendOptions options);

  // Record calls by collection name (RecordService forwards here).
  Task<ResultList> getList(QString collection, int page, int perPage, RequestOptions options);
  Task<std::vector<Json>> getFullList(QString collection, int batch, RequestOptions options);
  using PageSink = std::function<void(std::vector<Json> items)>;
  Task<> forEachPage(QString collection, int batch, RequestOptions options, PageSink take);
  Task<Json> getFirstListItem(QString collection, QString filter, RequestOptions options);
  Task<Json> getOne(QString collection, QString id, RequestOptions options);
  Task<Json> create(QString collection, Json body, QList<FilePart> files, RequestOptions options);
  Task<Json> update(QString collection, QString id, Json body, QList<FilePart> files, RequestOptions options);
  Task<> remove(QString collection, QString id, RequestOptions options);

  Task<RecordAuth> authRefresh(QString collection, RequestOptions options);
  Task<RecordAuth> authWithPassword(QString collection, QString identity, QString password);
  Task<AuthMethods> listAuthMethods(QString collection);
  Task<RecordAuth> authWithOAuth2Code(QString collection, QString provider, QString code, QString codeVerifier,
                                      QString redirectUrl, Json createData);
  // The all-in-one flow over the server's "@oauth2" realtime topic, on a connection of its own.
  Task<RecordAuth> authWithOAuth2(QString collection, QString provider, OAuth2UrlCallback openUrl,
                                  Json createData);

  // The request for a path, with the language, default headers and (withAuth) the token.
  QNetworkRequest buildRequest(const QString& path, const QueryParams& query = {}, const HeaderList& headers = {},
                               bool withAuth = true) const;

 private:
  struct PageReader;
  RecordAuth takeAuth(const Json& answer);
  Task<ResultList> getPage(QString collection, int page, int perPage, RequestOptions options,
                           std::function<void(QByteArrayView)> onBody);

  QString _baseUrl;
  QString _lang = QStringLiteral("en-US");
  ClientLimits _limits;
  HeaderList _defaultHeaders;
  QNetworkAccessManager* _network;
  AuthStore* _authStore;
  RealtimeService* _realtime;
};

// The calls of one collection. A light value: copy it freely; its tasks do not depend on it.
class RecordService {
 public:
  RecordService(PocketBase* client, QString collection) : _client(client), _collection(std::move(collection)) {}

  const QString& name() const { return _collection; }

  Task<ResultList> getList(int page = 1, int perPage = 30, RequestOptions options = {}) const;
  // Every page of `batch` records, until a short page. With skipTotal (the default) at most
  // limits().maxListPages pages, beyond which it fails; with skipTotal false it also stops at the page
  // count the first page announced.
  Task<std::vector<Json>> getFullList(int batch = 1000, RequestOptions options = {}) const;
  // The pages getFullList reads, each page's items handed to `take` on the event loop as it arrives
  // (the next page is asked for after `take` returns); fails as getFullList does.
  Task<> forEachPage(int batch, RequestOptions options, PocketBase::PageSink take) const;
  // The first record under the filter; a ClientResponseError 404 when there is none.
  Task<Json> getFirstListItem(QString filter, RequestOptions options = {}) const;
  Task<Json> getOne(QString id, RequestOptions options = {}) const;
  // JSON, or multipart when file parts are given.
  Task<Json> create(Json body, QList<FilePart> files = {}, RequestOptions options = {}) const;
  Task<Json> update(QString id, Json body, QList<FilePart> files = {}, RequestOptions options = {}) const;
  Task<> remove(QString id, RequestOptions options = {}) const;

  Task<RecordAuth> authRefresh(RequestOptions options = {}) const;
  Task<RecordAuth> authWithPassword(QString identity, QString password) const;
  Task<AuthMethods> listAuthMethods() const;
  Task<RecordAuth> authWithOAuth2Code(QString provider, QString code, QString codeVerifier, QString redirectUrl,
                                      Json createData = Json::object()) const;
  Task<RecordAuth> authWithOAuth2(QString provider, OAuth2UrlCallback openUrl,
                                  Json createData = Json::object()) const;

  // Realtime: topic "*" (all records) or a record id, on the client's shared connection.
  Task<UnsubscribeFunc> subscribe(QString topic, RealtimeCallback callback, SubscribeOptions options = {}) const;
  // Ends the subscriptions of the topic ("*" or an id); an empty topic ends all of this collection.
  Task<> unsubscribe(QString topic = {}) const;

 private:
  PocketBase* _client;
  QString _collection;
};

// Rewrites query parameters of an address the way the backend's JS client does (all re-encoded).
QString replaceQueryParams(const QString& url, const QueryParams& replacements);

}  // namespace pm
