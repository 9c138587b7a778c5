#include "core/services/pocketbase/pocketbase.h"

#include "core/async/worker.h"
#include "core/services/pocketbase/bounded_json.h"
#include "core/services/pocketbase/calls_in_flight.h"
#include "core/services/pocketbase/filter.h"
#include "core/services/pocketbase/reply_body.h"
#include "core/utils/json_read.h"

#include <QCoroNetwork>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

namespace pm {

namespace {

// Every client's calls run on the one event loop.
int gCallsInFlight = 0;

// Smaller answers are decoded in place: handing them to a worker costs more than it saves.
constexpr qsizetype kWorkerParseBytes = 32 * 1024;

QByteArray encodeComponent(const QString& text) { return QUrl::toPercentEncoding(text, "!~*'()"); }

QString pathSegment(const QString& text) { return QString::fromLatin1(encodeComponent(text)); }

QString recordsPath(const QString& collection) {
  return QStringLiteral("/api/collections/") + pathSegment(collection) + QStringLiteral("/records");
}

QString collectionPath(const QString& collection, const QString& action) {
  return QStringLiteral("/api/collections/") + pathSegment(collection) + QLatin1Char('/') + action;
}

QString jsonText(const Json& value, const char* key) { return json_read::text(value, key).value_or(QString()); }

int jsonInt(const Json& value, const char* key, int fallback) {
  const auto number = json_read::number(value, key);
  if (!number || std::isnan(*number)) return fallback;
  // Clamped first: converting an out-of-range double to int is undefined.
  return static_cast<int>(
      std::clamp(*number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool jsonBool(const Json& value, const char* key) { return json_read::boolean(value, key).value_or(false); }

QueryParams optionQuery(const RequestOptions& options) {
  QueryParams query;
  if (!options.sort.isEmpty()) query.append({QStringLiteral("sort"), options.sort});
  if (!options.filter.isEmpty()) query.append({QStringLiteral("filter"), options.filter});
  if (!options.expand.isEmpty()) query.append({QStringLiteral("expand"), options.expand});
  if (!options.fields.isEmpty()) query.append({QStringLiteral("fields"), options.fields});
  if (options.skipTotal) query.append({QStringLiteral("skipTotal"), *options.skipTotal ? QStringLiteral("1") : QStringLiteral("0")});
  query.append(options.query);
  return query;
}

// Quoted names of multipart headers: keep the quoting intact whatever the name holds.
QByteArray dispositionValue(const QString& text) {
  QByteArray out = text.toUtf8();
  out.replace('"', "%22").replace('\r', "").replace('\n', "");
  return out;
}

QHttpMultiPart* buildMultipart(const Json& body, const QList<FilePart>& files) {
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  if (body.is_object()) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      QHttpPart part;
      part.setRawHeader("Content-Disposition",
                        "form-data; name=\"" + dispositionValue(QString::fromStdString(it.key())) + "\"");
      if (it->is_string()) part.setBody(QByteArray::fromStdString(it->get<std::string>()));
      else if (!it->is_null()) part.setBody(QByteArray::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace)));
      multipart->append(part);
    }
  }
  for (const FilePart& file : files) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + dispositionValue(file.field) +
                                                 "\"; filename=\"" + dispositionValue(file.fileName) + "\"");
    part.setRawHeader("Content-Type", file.contentType.toUtf8());
    part.setBody(file.data);
    multipart->append(part);
  }
  return multipart;
}

// Built outside the coroutines: GCC 12 miscompiles braced JSON literals inside them.
Json textObject(std::initializer_list<std::pair<const char*, QString>> entries) {
  Json out = Json::object();
  for (const auto& [key, value] : entries) out[key] = value.toStdString();
  return out;
}

ClientResponseError malformed(const QString& message, const QString& url) {
  return ClientResponseError(0, message, Json::object(), false, url);
}

// The reply goes when the call ends, unless its network manager took it first.
class ReplyOwner {
 public:
  explicit ReplyOwner(QNetworkReply* reply) : _reply(reply) {}
  ReplyOwner(const ReplyOwner&) = delete;
  ReplyOwner& operator=(const ReplyOwner&) = delete;
  ~ReplyOwner() {
    if (_reply) _reply->deleteLater();
  }

 private:
  QPointer<QNetworkReply> _reply;
};

// A call counts as in flight until it ends, or until its reply is destroyed unfinished: Qt deletes the
// replies of a destroyed network manager without `finished`, so the call waiting for one never resumes.
// It is left suspended, as what awaits it may be gone with the client.
class CallCount {
 public:
  explicit CallCount(QNetworkReply* reply) {
    _watch = QObject::connect(reply, &QObject::destroyed, [count = _count] { count->reset(); });
  }
  ~CallCount() {
    QObject::disconnect(_watch);
    _count->reset();
  }
  CallCount(const CallCount&) = delete;
  CallCount& operator=(const CallCount&) = delete;
  // The reply has finished: the call goes on to its end whatever happens to the reply.
  void replyFinished() { QObject::disconnect(_watch); }

 private:
  std::shared_ptr<std::optional<BackendCallInFlight>> _count =
      std::make_shared<std::optional<BackendCallInFlight>>(std::in_place);
  QMetaObject::Connection _watch;
};

AuthMethods parseAuthMethods(const Json& answer) {
  AuthMethods methods;
  if (!answer.is_object()) return methods;
  if (auto password = answer.find("password"); password != answer.end() && password->is_object()) {
    methods.passwordEnabled = jsonBool(*password, "enabled");
    if (auto fields = password->find("identityFields"); fields != password->end() && fields->is_array())
      for (const auto& field : *fields)
        if (field.is_string()) methods.identityFields << QString::fromStdString(field.get<std::string>());
  }
  if (auto oauth2 = answer.find("oauth2"); oauth2 != answer.end() && oauth2->is_object()) {
    methods.oauth2Enabled = jsonBool(*oauth2, "enabled");
    if (auto providers = oauth2->find("providers"); providers != oauth2->end() && providers->is_array()) {
      for (const auto& provider : *providers) {
        if (!provider.is_object()) continue;
        methods.providers.append({jsonText(provider, "name"), jsonText(provider, "displayName"),
                                  jsonText(provider, "state"), jsonText(provider, "authURL"),
                                  jsonText(provider, "codeVerifier"), jsonText(provider, "codeChallenge"),
                                  jsonText(provider, "codeChallengeMethod")});
      }
    }
  }
  return methods;
}

}  // namespace

QString replaceQueryParams(const QString& url, const QueryParams& replacements) {
  QString path = url;
  QString query;
  if (const qsizetype mark = url.indexOf(QLatin1Char('?')); mark >= 0) {
    path = url.left(mark);
    query = url.mid(mark + 1);
  }
  auto decode = [](QString text) {
    return QUrl::fromPercentEncoding(text.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
  };
  QueryParams params;
  for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    const QString key = decode(equals < 0 ? pair : pair.left(equals));
    const QString value = equals < 0 ? QString() : decode(pair.mid(equals + 1));
    auto existing = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
    if (existing != params.end()) existing->second = value;
    else params.append({key, value});
  }
  for (const auto& [key, value] : replacements) {
    auto existing = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
    if (existing != params.end()) existing->second = value;
    else params.append({key, value});
  }
  QStringList parts;
  for (const auto& [key, value] : params)
    parts << QString::fromLatin1(encodeComponent(key)) + QLatin1Char('=') + QString::fromLatin1(encodeComponent(value));
  return parts.isEmpty() ? path : path + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

PocketBase::PocketBase(const QString& baseUrl, std::unique_ptr<AuthStore> authStore, QObject* parent)
    : QObject(parent), _baseUrl(baseUrl) {
  while (_baseUrl.endsWith(QLatin1Char('/'))) _baseUrl.chop(1);
  _network = new QNetworkAccessManager(this);
  _authStore = authStore ? authStore.release() : new AuthStore();
  _authStore->setParent(this);
  _realtime = new RealtimeService(this, true, this);
  connect(_authStore, &AuthStore::changed, _realtime, [realtime = _realtime] { realtime->authChanged(); });
}

PocketBase::~PocketBase() {
  // The stream first, while the network manager still exists.
  delete _realtime;
  _realtime = nullptr;
}

void PocketBase::addDefaultHeader(const QByteArray& name, const QByteArray& value) {
  _defaultHeaders.append({name, value});
}

RecordService PocketBase::collection(const QString& name) { return RecordService(this, name); }

QString PocketBase::filter(const QString& expression, const QVariantMap& params) const {
  return bindFilter(expression, params);
}

QString PocketBase::fileUrl(const Json& record, const QString& fileName, const QueryParams& query) const {
  const QString id = jsonText(record, "id");
  QString collection = jsonText(record, "collectionId");
  if (collection.isEmpty()) collection = jsonText(record, "collectionName");
  if (fileName.isEmpty() || id.isEmpty() || collection.isEmpty()) return {};
  QString address = _baseUrl + QStringLiteral("/api/files/") + pathSegment(collection) + QLatin1Char('/') +
                    pathSegment(id) + QLatin1Char('/') + pathSegment(fileName);
  QStringList parts;
  for (const auto& [key, value] : query)
    parts << QString::fromLatin1(encodeComponent(key)) + QLatin1Char('=') + QString::fromLatin1(encodeComponent(value));
  if (!parts.isEmpty()) address += QLatin1Char('?') + parts.join(QLatin1Char('&'));
  return address;
}

QNetworkRequest PocketBase::buildRequest(const QString& path, const QueryParams& query, const HeaderList& headers,
                                         bool withAuth) const {
  QByteArray address = _baseUrl.toUtf8() + path.toUtf8();
  if (!query.isEmpty()) {
    QByteArrayList parts;
    for (const auto& [key, value] : query) parts << encodeComponent(key) + '=' + encodeComponent(value);
    address += '?' + parts.join('&');
  }
  QNetworkRequest request(QUrl::fromEncoded(address));
  request.setRawHeader("Accept-Language", _lang.toUtf8());
  if (withAuth && !_authStore->token().isEmpty()) request.setRawHeader("Authorization", _authStore->token().toUtf8());
  // The API never redirects; not following keeps the token with the backend.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : _defaultHeaders) request.setRawHeader(name, value);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  return request;
}

int backendCallsInFlight() { return gCallsInFlight; }
BackendCallInFlight::BackendCallInFlight() { ++gCallsInFlight; }
BackendCallInFlight::~BackendCallInFlight() { --gCallsInFlight; }

Task<Json> PocketBase::send(QString path, SendOptions options) {
  QNetworkRequest request = buildRequest(path, options.query, options.headers);
  QNetworkReply* reply = nullptr;
  if (!options.files.isEmpty()) {
    QHttpMultiPart* multipart = buildMultipart(options.body.value_or(Json::object()), options.files);
    reply = _network->sendCustomRequest(request, options.method, multipart);
    multipart->setParent(reply);
  } else if (options.body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray data = QByteArray::fromStdString(options.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    reply = _network->sendCustomRequest(request, options.method, data);
  } else if (options.method == "POST" || options.method == "PATCH" || options.method == "PUT") {
    // An explicit empty body: without a Content-Length the server would wait for one.
    reply = _network->sendCustomRequest(request, options.method, QByteArray());
  } else {
    reply = _network->sendCustomRequest(request, options.method);
  }
  // Counted from here: nothing above waits.
  CallCount counted(reply);
  const ReplyOwner owned(reply);
  const QString url = reply->url().toString(QUrl::RemoveQuery);
  const ClientLimits limits = _limits;
  ReplyBody body(reply, limits.maxResponseBytes, limits.requestTimeout);
  co_await reply;
  counted.replyFinished();
  body.finish();
  if (!body.failure().isEmpty()) throw malformed(body.failure(), url);

  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttribute.isValid()) {
    const bool aborted = reply->error() == QNetworkReply::OperationCanceledError;
    throw ClientResponseError(0, reply->errorString(), Json::object(), aborted, url);
  }
  const int status = statusAttribute.toInt();
  if (options.onBody && status >= 200 && status < 300) options.onBody(body.bytes());
  BoundedJson parsed;
  if (body.bytes().size() < kWorkerParseBytes) {
    parsed = parseBoundedJson(body.bytes(), limits.maxJsonDepth);
  } else {
    // A page of records takes milliseconds to decode: off the event loop, which goes on meanwhile.
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    auto parse = [bytes = body.bytes(), depth = limits.maxJsonDepth] {
      return parseBoundedJson(bytes, depth);
    };
    auto parsing = onWorker(std::move(parse));
    parsed = co_await std::move(parsing);
  }
  if (status >= 400) {
    const Json& answer = parsed.value;
    QString message = jsonText(answer, "message");
    if (message.isEmpty()) message = QStringLiteral("Something went wrong.");
    Json data = answer.is_object() && answer.contains("data") ? answer["data"] : Json::object();
    throw ClientResponseError(status, message, std::move(data), false, url);
  }
  // The API never redirects; a redirect comes from something else on the way (a portal, a proxy).
  if (status < 200 || status >= 300)
    throw malformed(QStringLiteral("The server answered with status %1 instead of a result.").arg(status), url);
  switch (parsed.outcome) {
    case BoundedJson::Outcome::TooDeep:
      throw malformed(QStringLiteral("The response nests deeper than %1 levels.").arg(limits.maxJsonDepth), url);
    case BoundedJson::Outcome::Invalid:
      throw malformed(QStringLiteral("The response is not JSON."), url);
    case BoundedJson::Outcome::Empty:
    case BoundedJson::Outcome::Ok:
      break;
  }
  if (options.expect == Expect::Object && !parsed.value.is_object())
    throw malformed(QStringLiteral("The response is not a JSON object."), url);
  // Moved, not copied: a page of a thousand records is a large tree.
  co_return std::move(parsed.value);
}

Task<ResultList> PocketBase::getList(QString collection, int page, int perPage, RequestOptions options) {
  return getPage(std::move(collection), page, perPage, std::move(options), {});
}

Task<ResultList> PocketBase::getPage(QString collection, int page, int perPage, RequestOptions options,
                                     std::function<void(QByteArrayView)> onBody) {
  SendOptions send;
  send.query = {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("perPage"), QString::number(perPage)}};
  send.query.append(optionQuery(options));
  send.headers = options.headers;
  send.onBody = std::move(onBody);
  Json answer = co_await this->send(recordsPath(collection), std::move(send));
  const auto items = answer.find("items");
  if (items == answer.end() || !items->is_array())
    throw ClientResponseError(0, QStringLiteral("The list response has no items."));
  ResultList list;
  list.page = jsonInt(answer, "page", page);
  list.perPage = jsonInt(answer, "perPage", perPage);
  list.totalItems = jsonInt(answer, "totalItems", 0);
  list.totalPages = jsonInt(answer, "totalPages", 0);
  list.items.assign(std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
  co_return list;
}

Task<std::vector<Json>> PocketBase::getFullList(QString collection, int batch, RequestOptions options) {
  std::vector<Json> all;
  co_await forEachPage(std::move(collection), batch, std::move(options), [&all](std::vector<Json> items) {
    std::move(items.begin(), items.end(), std::back_inserter(all));
  });
  co_return all;
}

// The pages of one full list. A page that looks full when it arrives (a count of its items, well before
// it is decoded) has the next page asked for at once; the decoded page still decides, and a next page
// that turns out not to be wanted is left to end unread.
struct PocketBase::PageReader : std::enable_shared_from_this<PageReader> {
  PocketBase* client;
  QString collection;
  int batch;
  RequestOptions options;
  int maxPages;
  std::map<int, Task<ResultList>> early;  // pages asked for ahead, by number
  bool done = false;                      // the list has ended: nothing more is asked for ahead

  Task<ResultList> read(int page) {
    if (auto it = early.find(page); it != early.end()) {
      Task<ResultList> task = std::move(it->second);
      early.erase(it);
      return task;
    }
    return start(page);
  }
  Task<ResultList> start(int page) {
    std::function<void(QByteArrayView)> onBody;
    if (page < maxPages) {
      std::weak_ptr<PageReader> self = weak_from_this();
      onBody = [self, page](QByteArrayView body) {
        const auto reader = self.lock();
        if (!reader || reader->done || reader->early.count(page + 1)) return;
        if (countListItems(body) == std::optional<qsizetype>(reader->batch))
          reader->early.emplace(page + 1, reader->start(page + 1));
      };
    }
    return client->getPage(collection, page, batch, options, std::move(onBody));
  }
};

Task<> PocketBase::forEachPage(QString collection, int batch, RequestOptions options, PageSink take) {
  if (batch <= 0) batch = 1000;
  // Totals cost the server a count; only a caller that asks for them gets them.
  const bool counted = options.skipTotal == false;
  options.skipTotal = !counted;
  const int maxPages = std::max(1, _limits.maxListPages);
  // With a count the pages are known; only an uncounted list is read ahead.
  auto reader = std::make_shared<PageReader>();
  reader->client = this;
  reader->collection = std::move(collection);
  reader->batch = batch;
  reader->options = std::move(options);
  reader->maxPages = counted ? 0 : maxPages;
  int announced = 0;
  std::exception_ptr failure;
  try {
    for (int page = 1;; ++page) {
      Task<ResultList> reading = reader->read(page);
      ResultList list = co_await std::move(reading);
      if (page == 1 && counted && list.totalPages >= 0) announced = std::max(1, list.totalPages);
      const bool full = static_cast<int>(list.items.size()) == list.perPage && list.perPage > 0;
      take(std::move(list.items));
      if (!full || page == announced) break;
      // Without a count, a server whose pages never run short would be paged forever.
      if (page >= maxPages)
        throw ClientResponseError(0, QStringLiteral("The list did not end within %1 pages.").arg(maxPages));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A page asked for ahead and not wanted still ends here: it runs on this client, which the caller may
  // drop as soon as the list is done.
  reader->done = true;
  while (!reader->early.empty()) {
    Task<ResultList> unwanted = std::move(reader->early.begin()->second);
    reader->early.erase(reader->early.begin());
    try {
      co_await std::move(unwanted);
    } catch (...) {
    }
  }
  if (failure) std::rethrow_exception(failure);
}

Task<Json> PocketBase::getFirstListItem(QString collection, QString filter, RequestOptions options) {
  options.filter = filter;
  options.skipTotal = true;
  ResultList list = co_await getList(collection, 1, 1, std::move(options));
  if (list.items.empty())
    throw ClientResponseError(404, QStringLiteral("The requested resource wasn't found."));
  co_return list.items.front();
}

Task<Json> PocketBase::getOne(QString collection, QString id, RequestOptions options) {
  if (id.isEmpty()) throw ClientResponseError(404, QStringLiteral("Missing required record id."));
  SendOptions send;
  send.query = optionQuery(options);
  send.headers = options.headers;
  co_return co_await this->send(recordsPath(collection) + QLatin1Char('/') + pathSegment(id), std::move(send));
}

Task<Json> PocketBase::create(QString collection, Json body, QList<FilePart> files, RequestOptions options) {
  SendOptions send;
  send.method = "POST";
  send.query = optionQuery(options);
  send.headers = options.headers;
  send.body = std::move(body);
  send.files = std::move(files);
  co_return co_await this->send(recordsPath(collection), std::move(send));
}

Task<Json> PocketBase::update(QString collection, QString id, Json body, QList<FilePart> files, RequestOptions options) {
  if (id.isEmpty()) throw ClientResponseError(404, QStringLiteral("Missing required record id."));
  SendOptions send;
  send.method = "PATCH";
  send.query = optionQuery(options);
  send.headers = options.headers;
  send.body = std::move(body);
  send.files = std::move(files);
  Json item = co_await this->send(recordsPath(collection) + QLatin1Char('/') + pathSegment(id), std::move(send));
  // The signed-in user's own record: keep the auth store's copy current.
  const Json& current = _authStore->record();
  if (item.is_object() && !_authStore->userId().isEmpty() && _authStore->userId() == jsonText(item, "id") &&
      (jsonText(current, "collectionId") == collection || jsonText(current, "collectionName") == collection)) {
    Json merged = current;
    Json expand = current.contains("expand") && current["expand"].is_object() ? current["expand"] : Json::object();
    merged.update(item);
    if (item.contains("expand") && item["expand"].is_object()) expand.update(item["expand"]);
    if (!expand.empty()) merged["expand"] = expand;
    _authStore->save(_authStore->token(), merged);
  }
  co_return item;
}

Task<> PocketBase::remove(QString collection, QString id, RequestOptions options) {
  if (id.isEmpty()) throw ClientResponseError(404, QStringLiteral("Missing required record id."));
  SendOptions send;
  send.method = "DELETE";
  send.expect = Expect::AnyJson;
  send.query = optionQuery(options);
  send.headers = options.headers;
  co_await this->send(recordsPath(collection) + QLatin1Char('/') + pathSegment(id), std::move(send));
  const Json& current = _authStore->record();
  if (!_authStore->userId().isEmpty() && _authStore->userId() == id &&
      (jsonText(current, "collectionId") == collection || jsonText(current, "collectionName") == collection))
    _authStore->clear();
}

RecordAuth PocketBase::takeAuth(const Json& answer) {
  RecordAuth auth;
  auth.token = jsonText(answer, "token");
  if (answer.is_object()) {
    if (auto record = answer.find("record"); record != answer.end() && record->is_object()) auth.record = *record;
    if (auto meta = answer.find("meta"); meta != answer.end() && meta->is_object()) auth.meta = *meta;
  }
  if (auth.token.isEmpty() || auth.record.empty())
    throw ClientResponseError(0, QStringLiteral("The authentication answer has no token or record."));
  _authStore->save(auth.token, auth.record);
  return auth;
}

Task<RecordAuth> PocketBase::authRefresh(QString collection, RequestOptions options) {
  SendOptions send;
  send.method = "POST";
  send.query = optionQuery(options);
  send.headers = options.headers;
  const Json answer = co_await this->send(collectionPath(collection, QStringLiteral("auth-refresh")), std::move(send));
  co_return takeAuth(answer);
}

Task<RecordAuth> PocketBase::authWithPassword(QString collection, QString identity, QString password) {
  SendOptions send;
  send.method = "POST";
  send.body = textObject({{"identity", identity}, {"password", password}});
  const Json answer = co_await this->send(collectionPath(collection, QStringLiteral("auth-with-password")), std::move(send));
  co_return takeAuth(answer);
}

Task<AuthMethods> PocketBase::listAuthMethods(QString collection) {
  SendOptions send;
  send.query = {{QStringLiteral("fields"), QStringLiteral("mfa,otp,password,oauth2")}};
  const Json answer = co_await this->send(collectionPath(collection, QStringLiteral("auth-methods")), std::move(send));
  co_return parseAuthMethods(answer);
}

Task<RecordAuth> PocketBase::authWithOAuth2Code(QString collection, QString provider, QString code,
                                                QString codeVerifier, QString redirectUrl, Json createData) {
  SendOptions send;
  send.method = "POST";
  Json body = textObject(
      {{"provider", provider}, {"code", code}, {"codeVerifier", codeVerifier}, {"redirectURL", redirectUrl}});
  if (createData.is_object() && !createData.empty()) body["createData"] = std::move(createData);
  send.body = std::move(body);
  const Json answer = co_await this->send(collectionPath(collection, QStringLiteral("auth-with-oauth2")), std::move(send));
  co_return takeAuth(answer);
}

Task<RecordAuth> PocketBase::authWithOAuth2(QString collection, QString providerName, OAuth2UrlCallback openUrl,
                                            Json createData) {
  const AuthMethods methods = co_await listAuthMethods(collection);
  const auto provider = std::find_if(methods.providers.begin(), methods.providers.end(),
                                     [&](const AuthProviderInfo& p) { return p.name == providerName; });
  if (provider == methods.providers.end()) throw Error(QStringLiteral("missing provider ") + providerName);
  const AuthProviderInfo chosen = *provider;
  const QString redirectUrl = _baseUrl + QStringLiteral("/api/oauth2-redirect");

  // A connection of its own: the redirect page finds it by its client id, sent as the state.
  QPointer<RealtimeService> realtime = new RealtimeService(this, false, this);
  detail::Completion<Json> answer;
  connect(realtime.data(), &RealtimeService::disconnected, realtime.data(), [answer]() mutable {
    answer.fail(std::make_exception_ptr(
        ClientResponseError(0, QStringLiteral("realtime connection interrupted"), Json::object(), true)));
  });

  std::exception_ptr failure;
  RecordAuth result;
  try {
    // A named callback: GCC 12 destroys a closure temporary in a co_await operand twice.
    RealtimeCallback onRedirect = [answer](const RealtimeEvent& event) mutable { answer.complete(event.data); };
    co_await realtime->subscribe(QStringLiteral("@oauth2"), std::move(onRedirect));
    const QString clientId = realtime->clientId();
    const QString address = replaceQueryParams(chosen.authUrl + redirectUrl, {{QStringLiteral("state"), clientId}});
    co_await openUrl(QUrl::fromEncoded(address.toUtf8()));
    const Json data = co_await answer;
    if (jsonText(data, "state") != clientId) throw Error(QStringLiteral("State parameters don't match."));
    const QString error = jsonText(data, "error");
    const QString code = jsonText(data, "code");
    if (!error.isEmpty() || code.isEmpty())
      throw Error(QStringLiteral("OAuth2 redirect error or missing code: ") + error);
    result = co_await authWithOAuth2Code(collection, chosen.name, code, chosen.codeVerifier, redirectUrl,
                                         std::move(createData));
  } catch (...) {
    failure = std::current_exception();
  }
  if (realtime) {
    realtime->disconnectAll();
    realtime->deleteLater();
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// RecordService forwards; the tasks hold the client and the collection name, never the service.
Task<ResultList> RecordService::getList(int page, int perPage, RequestOptions options) const {
  return _client->getList(_collection, page, perPage, std::move(options));
}
Task<std::vector<Json>> RecordService::getFullList(int batch, RequestOptions options) const {
  return _client->getFullList(_collection, batch, std::move(options));
}
Task<> RecordService::forEachPage(int batch, RequestOptions options, PocketBase::PageSink take) const {
  return _client->forEachPage(_collection, batch, std::move(options), std::move(take));
}
Task<Json> RecordService::getFirstListItem(QString filter, RequestOptions options) const {
  return _client->getFirstListItem(_collection, std::move(filter), std::move(options));
}
Task<Json> RecordService::getOne(QString id, RequestOptions options) const {
  return _client->getOne(_collection, std::move(id), std::move(options));
}
Task<Json> RecordService::create(Json body, QList<FilePart> files, RequestOptions options) const {
  return _client->create(_collection, std::move(body), std::move(files), std::move(options));
}
Task<Json> RecordService::update(QString id, Json body, QList<FilePart> files, RequestOptions options) const {
  return _client->update(_collection, std::move(id), std::move(body), std::move(files), std::move(options));
}
Task<> RecordService::remove(QString id, RequestOptions options) const {
  return _client->remove(_collection, std::move(id), std::move(options));
}
Task<RecordAuth> RecordService::authRefresh(RequestOptions options) const {
  return _client->authRefresh(_collection, std::move(options));
}
Task<RecordAuth> RecordService::authWithPassword(QString identity, QString password) const {
  return _client->authWithPassword(_collection, std::move(identity), std::move(password));
}
Task<AuthMethods> RecordService::listAuthMethods() const { return _client->listAuthMethods(_collection); }
Task<RecordAuth> RecordService::authWithOAuth2Code(QString provider, QString code, QString codeVerifier,
                                                   QString redirectUrl, Json createData) const {
  return _client->authWithOAuth2Code(_collection, std::move(provider), std::move(code), std::move(codeVerifier),
                                     std::move(redirectUrl), std::move(createData));
}
Task<RecordAuth> RecordService::authWithOAuth2(QString provider, OAuth2UrlCallback openUrl, Json createData) const {
  return _client->authWithOAuth2(_collection, std::move(provider), std::move(openUrl), std::move(createData));
}
Task<UnsubscribeFunc> RecordService::subscribe(QString topic, RealtimeCallback callback, SubscribeOptions options) const {
  return _client->realtime().subscribe(_collection + QLatin1Char('/') + topic, std::move(callback), std::move(options));
}
Task<> RecordService::unsubscribe(QString topic) const {
  if (topic.isEmpty()) return _client->realtime().unsubscribeByPrefix(_collection + QLatin1Char('/'));
  return _client->realtime().unsubscribe(_collection + QLatin1Char('/') + topic);
}

}  // namespace pm
