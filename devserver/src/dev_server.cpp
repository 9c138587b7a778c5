#include "dev_server.h"

#include "collections.h"
#include "server_impl.h"

#include "files.h"
#include "worker_pool.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace pm::devserver {

namespace {
// Set on a worker whose request body was refused unread.
thread_local bool refusedBody = false;
}  // namespace

DevServer::Impl::Impl() = default;

// The writes of a batch run one after another, each as its own request with the batch's auth, in one
// transaction: the first that fails ends the batch and undoes the writes before it. Their realtime events go
// out once it commits.
void DevServer::Impl::handleBatch(const Request& req, Response& res) {
  Json body;
  std::vector<Upload> ignored;
  bool multipart = false;
  if (!readBody(req, body, ignored, multipart) || !body.contains("requests") || !body["requests"].is_array())
    return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
  const Json& requests = body["requests"];
  constexpr std::size_t kMaxBatch = 50;
  if (requests.size() > kMaxBatch)
    return sendError(
        res, 400, "Something went wrong while processing your request.",
        Json{{"requests", fieldError("validation_length_too_long", "The length must be no more than 50.")}});
  // The lock is held across the writes, which take it again as ordinary requests.
  std::unique_lock lk(mu);
  Batch running;
  batch = &running;
  // Whatever way the handler is left (a write may throw), later requests are no longer part of the batch.
  struct Leave {
    Batch*& batch;
    ~Leave() { batch = nullptr; }
  } leave{batch};
  Transaction tx(store);
  auto finish = [&](bool keep) {
    batch = nullptr;
    if (keep && tx.commit()) {
      // inside the writer's group, the files it stored go again when the group's commit fails
      if (group)
        group->onRollback.insert(group->onRollback.end(), running.onRollback.begin(),
                                 running.onRollback.end());
      for (auto& fn : running.afterCommit) fn();
      return true;
    }
    tx.rollback();
    // viewers read their groups inside the batch; those may be gone
    rtViewers.clear();
    for (auto& fn : running.onRollback) fn();
    return false;
  };
  if (!tx.ok()) {
    finish(false);
    return sendStoreError(res);
  }
  Json results = Json::array();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Json& r = requests[i];
    auto fail = [&](int, Json response) {
      finish(false);
      sendError(res, 400, "Batch transaction failed.",
                Json{{"requests", Json{{std::to_string(i), Json{{"code", "batch_request_failed"},
                                                                {"message", "Batch request failed."},
                                                                {"response", std::move(response)}}}}}});
    };
    if (!r.is_object()) return fail(400, Json::object());
    Request sub;
    sub.method = textAt(r, "method");
    const std::string url = textAt(r, "url");
    const auto q = url.find('?');
    sub.path = httplib::detail::decode_url(url.substr(0, q), false);
    if (q != std::string::npos) httplib::detail::parse_query_text(url.substr(q + 1), sub.params);
    const auto seg = splitPath(sub.path);
    // Only record writes may be batched.
    const bool records = seg.size() >= 4 && seg.size() <= 5 && seg[0] == "api" && seg[1] == "collections" &&
                         seg[3] == "records";
    const bool allowed = records && ((seg.size() == 4 && (sub.method == "POST" || sub.method == "PUT")) ||
                                     (seg.size() == 5 && (sub.method == "PATCH" || sub.method == "DELETE")));
    if (!allowed)
      return fail(400,
                  Json{{"status", 400}, {"message", "Unsupported batch request."}, {"data", Json::object()}});
    const Json payload = r.contains("body") && r["body"].is_object() ? r["body"] : Json::object();
    if (sub.method == "PUT") {
      // An upsert: the record named by the body's id is updated when it exists, else created.
      const std::string id = textAt(payload, "id");
      Collection* c = collection(seg[2]);
      bool exists = false;
      if (c && !id.empty()) {
        std::lock_guard lk(mu);
        exists = store.exists(c->name, id);
      }
      sub.method = exists ? "PATCH" : "POST";
      if (exists) sub.path += "/" + id;
    }
    if (r.contains("headers") && r["headers"].is_object())
      for (auto it = r["headers"].begin(); it != r["headers"].end(); ++it)
        if (it->is_string()) sub.set_header(it.key(), it->get<std::string>());
    if (!sub.has_header("Authorization") && req.has_header("Authorization"))
      sub.set_header("Authorization", req.get_header_value("Authorization"));
    sub.set_header("Content-Type", "application/json");
    sub.body = payload.dump();
    Response out;
    route(sub, out);
    Json answer = out.body.empty() ? Json(nullptr) : parseJsonCapped(out.body);
    if (out.status >= 400) return fail(out.status, std::move(answer));
    results.push_back(Json{{"status", out.status}, {"body", std::move(answer)}});
  }
  if (!finish(true)) return sendStoreError(res);
  lk.unlock();
  sendJson(res, 200, results);
}

namespace {
thread_local bool onWriter = false;
}  // namespace

void DevServer::Impl::runWrite(Response& res, const std::function<void()>& fn) {
  // A thread holding the lock (a batch, or a caller of the public API) runs its writes itself.
  if (onWriter || mu.heldHere() || !writer.joinable()) return fn();
  WriteJob job(fn, res);
  {
    std::lock_guard lk(writerMu);
    writerJobs.push_back(&job);
  }
  writerReady.notify_one();
  job.done.acquire();
  if (job.error) std::rethrow_exception(job.error);
}

void DevServer::Impl::writerLoop() {
  onWriter = true;
  pthread_setname_np(pthread_self(), "devserver-write");
  std::unique_lock lk(writerMu);
  for (;;) {
    writerReady.wait(lk, [&] { return !writerJobs.empty() || writerStop; });
    if (writerJobs.empty()) return;
    std::vector<WriteJob*> jobs;
    jobs.swap(writerJobs);
    lk.unlock();
    {
      std::lock_guard data(mu);
      // One transaction for the queue: a commit per write cost more than most writes. Each write's own
      // transaction is a savepoint of it; its events and answer wait for the commit.
      Batch running;
      Transaction tx(store);
      if (tx.ok()) group = &running;
      for (WriteJob* job : jobs) {
        try {
          (*job->fn)();
        } catch (...) {
          job->error = std::current_exception();
        }
      }
      group = nullptr;
      if (!tx.ok() || tx.commit()) {
        for (auto& fn : running.afterCommit) fn();
      } else {
        // nothing of the queue was kept: what answered as done did not happen
        rtViewers.clear();
        for (auto& fn : running.onRollback) fn();
        for (WriteJob* job : jobs)
          if (!job->error && job->res->status < 400) sendStoreError(*job->res);
      }
    }
    for (WriteJob* job : jobs) job->done.release();  // the job is the waiter's: not touched after this
    lk.lock();
  }
}

void DevServer::Impl::stopWriter() {
  if (!writer.joinable()) return;
  {
    std::lock_guard lk(writerMu);
    writerStop = true;
  }
  writerReady.notify_all();
  writer.join();
}

void DevServer::Impl::whenCommitted(std::function<void()> fn) {
  if (Batch* b = pending()) b->afterCommit.push_back(std::move(fn));
  else fn();
}

void DevServer::Impl::route(const Request& req, Response& res) {
  const std::string& m = req.method;
  const std::string& path = req.path;
  if (path == "/api/health" && m == "GET")
    return sendJson(res, 200, Json{{"message", "API is healthy."}, {"code", 200}, {"data", Json::object()}});
  if (path == "/latest.json" && m == "GET") {
    std::lock_guard lk(mu);
    return sendJson(res, 200, manifest);
  }
  if (path == "/api/realtime") {
    if (m == "GET") return handleRealtimeConnect(req, res);
    if (m == "POST") {
      Json body;
      std::vector<Upload> ignored;
      bool multipart = false;
      if (!readBody(req, body, ignored, multipart))
        return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
      return handleRealtimeSubscribe(req, res, body);
    }
  }
  if (path == "/api/oauth2-redirect" && (m == "GET" || m == "POST")) return handleOAuthRedirect(req, res);
  if (path == "/oauth2/authorize" && (m == "GET" || m == "POST")) return handleAuthorize(req, res);

  if (path == "/api/files/token" && m == "POST") return handleFileToken(req, res);
  if (path == "/api/batch" && m == "POST") return runWrite(res, [&] { handleBatch(req, res); });
  const auto seg = splitPath(path);
  if (seg.size() == 5 && seg[0] == "api" && seg[1] == "files" && m == "GET") return handleFile(req, res, seg[2], seg[3], seg[4]);
  if (seg.size() >= 4 && seg[0] == "api" && seg[1] == "collections") {
    Collection* c = collection(seg[2]);  // the collections are fixed at construction: no lock
    if (!c) return sendError(res, 404, "Missing collection context.");
    const std::string& action = seg[3];
    if (action == "records" && seg.size() == 4) {
      if (m == "GET") return handleList(req, res, *c);
      if (m == "POST") return handleCreate(req, res, *c);
    }
    if (action == "records" && seg.size() == 5 && !seg[4].empty()) {
      if (m == "GET") return handleView(req, res, *c, seg[4]);
      if (m == "PATCH") return handleUpdate(req, res, *c, seg[4]);
      if (m == "DELETE") return handleDelete(req, res, *c, seg[4]);
    }
    if (seg.size() == 4) {
      if (action == "auth-methods" && m == "GET") return handleAuthMethods(req, res, *c);
      if (action == "auth-refresh" && m == "POST") return handleAuthRefresh(req, res, *c);
      if (action == "auth-with-password" || action == "auth-with-oauth2") {
        if (m != "POST") return sendError(res, 404);
        Json body;
        std::vector<Upload> ignored;
        bool multipart = false;
        if (!readBody(req, body, ignored, multipart))
          return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
        if (action == "auth-with-password") return handleAuthWithPassword(req, res, *c, body);
        return handleAuthWithOAuth2(req, res, *c, body);
      }
    }
  }
  sendError(res, 404);
}

void DevServer::Impl::handle(const Request& req, Response& res) {
  std::size_t entry;
  std::optional<Fault> fault;
  {
    std::lock_guard lk(logMu);
    entry = logDropped + log.size();
    log.push_back(LogEntry{req.method, req.path, tick++, UINT64_MAX});
    // a long-running server keeps the most recent entries only
    while (log.size() > 200000 && log.front().end != UINT64_MAX) {
      log.pop_front();
      ++logDropped;
    }
    for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
      if (!methodMatch(it->method, req.method) || !globMatch(it->pattern, req.path)) continue;
      if (it->fault.times == 0) continue;
      if (it->fault.times > 0) --it->fault.times;
      fault = it->fault;
      break;
    }
  }
  auto finish = [&] {
    std::lock_guard lk(logMu);
    log[entry - logDropped].end = tick++;
  };
  try {
    if (fault && fault->delay.count() > 0) {
      std::unique_lock lk(logMu);
      cv.wait_for(lk, fault->delay, [&] { return stopping.load(); });
    }
    if (fault && fault->status > 0) {
      if (fault->afterHandling) {
        Response handled;
        route(req, handled);
      }
      sendJson(res, fault->status, fault->body ? *fault->body : errorBody(fault->status));
    } else {
      route(req, res);
    }
  } catch (const std::exception&) {
    sendError(res, 400);
  }
  finish();
}

// ---------------------------------------------------------------------------------------------

DevServer::DevServer() : DevServer(Options{}) {}

DevServer::DevServer(Options options) : _impl(std::make_unique<Impl>()) {
  _impl->options = std::move(options);
  // An in-memory server takes records before it starts, as tests set up their data.
  std::string error;
  if (!_impl->persistent() && !_impl->openStore(error)) logLine("devserver", error);
}

DevServer::~DevServer() { stop(); }

bool DevServer::start() {
  Impl& d = *_impl;
  if (d.running) return true;
  if (d.started) return false;
  d.started = true;
  std::string error;
  {
    std::lock_guard lk(d.mu);
    if (!d.store.isOpen() && !d.openStore(error)) {
      std::cerr << "[devserver] " << error << "\n";
      return false;
    }
  }
  // Enough workers for every stream up to the cap and the requests beside them.
  d.server.new_task_queue = [cap = d.options.maxRealtimeStreams + 256, open = d.openConnections] {
    return new WorkerPool(16, cap, std::chrono::seconds(10), open);
  };
  d.server.set_payload_max_length(kMaxJsonBody);
  d.server.set_keep_alive_timeout(5);
  d.server.set_keep_alive_max_count(1000);
  // The library's default also sets SO_REUSEPORT, which lets a second server share the port and split the traffic.
  // TCP_NODELAY on the listening socket is inherited by every accepted one (Linux): small answers go out at
  // once instead of waiting for the peer's delayed ACK.
  int listenFd = -1;
  d.server.set_socket_options([&listenFd](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    listenFd = sock;
  });
  // Answers go out uncompressed, as PocketBase's do: the library would otherwise pick brotli at full
  // quality for any client that offers it, which took most of the time of a large list. The request
  // object belongs to the library and is not const itself; only the handler's view of it is.
  d.server.set_pre_routing_handler([](const Request& req, Response&) {
    const_cast<Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [&d](const Request& req, Response& res) { d.handle(req, res); };
  // Bodies are read here, under their caps, into a copy of the request that the routes read as usual.
  auto withBody = [&d](const Request& req, Response& res, const httplib::ContentReader& reader) {
    Request full = req;
    if (const int status = readCappedBody(req, reader, kMaxMultipartBody, full)) {
      // The rest of an unread body must not be taken for the next request: once the answer is out (see the
      // logger) the connection stops reading and closes.
      res.set_header("Connection", "close");
      refusedBody = true;
      return sendError(res, status, status == 413 ? "The request body is too large." : "Failed to read the request body.");
    }
    d.handle(full, res);
  };
  d.server.Get(".*", handler);
  d.server.Post(".*", handler);
  d.server.Patch(".*", handler);
  d.server.Put(".*", handler);
  d.server.Delete(".*", handler);
  d.server.Post(".*", withBody);
  d.server.Patch(".*", withBody);
  d.server.Put(".*", withBody);
  d.server.Delete(".*", withBody);
  // Answers the library makes itself (a malformed request, an address too long) get the same error shape.
  d.server.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
    if (res.body.empty()) sendJson(res, res.status, errorBody(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
  // Runs on the request's worker once the answer is written.
  d.server.set_logger([log = d.options.logRequests](const Request& req, const Response& res) {
    if (refusedBody) {
      refusedBody = false;
      stopReading(req);
    }
    // path only: queries can carry codes and states
    if (log) std::fprintf(stderr, "[devserver] %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });
  int port = d.options.port;
  if (port == 0) {
    port = d.server.bind_to_any_port(d.options.host);
    if (port <= 0) return false;
  } else if (!d.server.bind_to_port(d.options.host, port)) {
    return false;
  }
  // The library listens with a backlog of 5, which made bursts of new connections wait for a SYN retry.
  if (listenFd >= 0) ::listen(listenFd, SOMAXCONN);
  d.boundPort = port;
  d.writer = std::thread([&d] { d.writerLoop(); });
  d.running = true;
  d.thread = std::thread([&d] {
    d.server.listen_after_bind();
    d.listenEnded = true;
  });
  // The library's stop() does nothing until its accept loop runs, so a stop right after start would hang.
  while (!d.server.is_running() && !d.listenEnded) std::this_thread::yield();
  return true;
}

void DevServer::stop() {
  Impl& d = *_impl;
  if (!d.running) return;
  {
    std::lock_guard lk(d.logMu);
    d.stopping = true;
  }
  d.cv.notify_all();
  _impl->endStreams();
  d.server.stop();
  if (d.thread.joinable()) d.thread.join();
  d.stopWriter();  // after the workers, which may wait for it
  if (d.listLane) d.listLane->stop();
  d.running = false;
}

bool DevServer::isRunning() const { return _impl->running; }
int DevServer::port() const { return _impl->boundPort; }
std::string DevServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(_impl->boundPort.load()); }

void DevServer::setFault(const std::string& method, const std::string& pathPattern, Fault fault) {
  std::lock_guard lk(_impl->logMu);
  auto& faults = _impl->faults;
  faults.erase(std::remove_if(faults.begin(), faults.end(), [&](const Impl::FaultEntry& e) { return e.method == method && e.pattern == pathPattern; }),
               faults.end());
  faults.push_back(Impl::FaultEntry{method, pathPattern, std::move(fault)});
}

void DevServer::clearFaults() {
  std::lock_guard lk(_impl->logMu);
  _impl->faults.clear();
}

int DevServer::requestCount(const std::string& method, const std::string& pathPattern) const {
  std::lock_guard lk(_impl->logMu);
  int n = 0;
  for (std::size_t i = std::max(_impl->logBase, _impl->logDropped); i < _impl->logDropped + _impl->log.size(); ++i) {
    const auto& e = _impl->log[i - _impl->logDropped];
    n += methodMatch(method, e.method) && globMatch(pathPattern, e.path) ? 1 : 0;
  }
  return n;
}

int DevServer::maxInFlight(const std::string& method, const std::string& pathPattern) const {
  std::lock_guard lk(_impl->logMu);
  std::vector<std::pair<std::uint64_t, int>> events;
  for (std::size_t i = std::max(_impl->logBase, _impl->logDropped); i < _impl->logDropped + _impl->log.size(); ++i) {
    const auto& e = _impl->log[i - _impl->logDropped];
    if (!methodMatch(method, e.method) || !globMatch(pathPattern, e.path)) continue;
    events.emplace_back(e.start, 1);
    events.emplace_back(e.end, -1);
  }
  std::sort(events.begin(), events.end());
  int cur = 0, best = 0;
  for (const auto& [t, delta] : events) best = std::max(best, cur += delta);
  return best;
}

void DevServer::resetCounters() {
  std::lock_guard lk(_impl->logMu);
  _impl->logBase = _impl->logDropped + _impl->log.size();
}

void DevServer::dropRealtimeConnections() {
  _impl->endStreams();
}

void DevServer::setRealtimeIdleTimeout(std::chrono::milliseconds timeout) {
  _impl->idleTimeout = timeout;
  std::lock_guard lk(_impl->rtMu);
  for (auto& [id, c] : _impl->clients) {
    std::lock_guard wake(c->m);
    c->cv.notify_one();
  }
}

int DevServer::openConnectionCount() const { return _impl->openConnections->load(); }

int DevServer::realtimeClientCount() const {
  std::lock_guard lk(_impl->rtMu);
  int n = 0;
  for (const auto& [id, c] : _impl->clients) n += c->closing ? 0 : 1;
  return n;
}

Json DevServer::createUser(const std::string& email, const std::string& password, const std::string& name) {
  std::lock_guard lk(_impl->mu);
  if (email.empty() || _impl->userByEmail(email)) return nullptr;  // e-mails are unique
  return _impl->newUser(email, name, password).value_or(Json(nullptr));
}

std::string DevServer::issueToken(const std::string& userId, std::chrono::seconds validity) const {
  std::lock_guard lk(_impl->mu);
  return _impl->makeToken(userId, validity);
}

std::optional<Json> DevServer::record(const std::string& collection, const std::string& id) const {
  std::lock_guard lk(_impl->mu);
  auto* c = _impl->collection(collection);
  if (!c) return std::nullopt;
  return _impl->store.get(c->name, id);
}

std::vector<Json> DevServer::records(const std::string& collection) const {
  std::lock_guard lk(_impl->mu);
  std::vector<Json> out;
  if (auto* c = _impl->collection(collection))
    for (auto& row : _impl->store.rows(c->name)) out.push_back(std::move(row.rec));
  return out;
}

Json DevServer::putRecord(const std::string& collection, Json rec) {
  std::lock_guard lk(_impl->mu);
  auto* c = _impl->collection(collection);
  if (!c || !rec.is_object()) return nullptr;
  Store& store = _impl->store;
  std::string id = rec.contains("id") && rec["id"].is_string() ? rec["id"].get<std::string>() : std::string();
  if (id.empty()) id = _impl->newId(*c);
  const std::string t = _impl->now();
  const auto existing = store.get(c->name, id);
  rec["id"] = id;
  rec["collectionId"] = c->id;
  rec["collectionName"] = c->name;
  if (!rec.contains("created")) rec["created"] = existing ? existing->value("created", Json(t)) : Json(t);
  rec["updated"] = t;
  Transaction tx(store);
  bool ok = tx.ok() && (existing ? store.update(c->name, rec) : store.insert(c->name, rec));
  if (ok && c->name == kUsers && !store.secret(id))
    ok = store.putSecret(id, Store::Secret{hashPassword(randomString(30, kIdAlphabet)), randomString(50, kIdAlphabet)});
  if (!ok || !tx.commit()) return nullptr;
  _impl->broadcast(*c, existing ? "update" : "create", rec);
  return rec;
}

bool DevServer::removeRecord(const std::string& collection, const std::string& id) {
  std::lock_guard lk(_impl->mu);
  auto* c = _impl->collection(collection);
  return c && _impl->eraseRecord(*c, id);
}

void DevServer::setLatestManifest(Json manifest) {
  std::lock_guard lk(_impl->mu);
  _impl->manifest = std::move(manifest);
}

}  // namespace pm::devserver
