#pragma once
// The server's state and the handlers of every route. Each concern lives in its own file:
// collections.cpp (collections and persistence), schema.cpp (the schema file), rules.cpp (evaluating its
// rules), records_api.cpp (the records API), auth.cpp (auth and the sign-in page), realtime.cpp, files.cpp,
// http_util.cpp (HTTP helpers), dev_server.cpp (dispatch, the batch route and the public API).
#include "crypto_util.h"
#include "dev_server.h"
#include "filter.h"
#include "http_util.h"
#include "low_priority.h"
#include "rules.h"
#include "schema.h"
#include "store.h"

#include <httplib.h>

#include <pthread.h>

#include <exception>
#include <semaphore>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace pm::devserver {

using Clock = std::chrono::steady_clock;
using httplib::Request;
using httplib::Response;

// The lock of the records. Its holds are short and taken by many workers at once: a waiter spins a little
// before it sleeps, which saves most hand-overs a sleep and a wake-up. The thread holding it may take it again:
// a batch holds it across the writes it runs as ordinary requests.
class DataMutex {
 public:
  DataMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&_m, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~DataMutex() { pthread_mutex_destroy(&_m); }
  DataMutex(const DataMutex&) = delete;
  DataMutex& operator=(const DataMutex&) = delete;
  void lock() {
    if (_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
      ++_depth;
      return;
    }
    pthread_mutex_lock(&_m);
    _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    _depth = 1;
  }
  bool try_lock() {
    if (_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
      ++_depth;
      return true;
    }
    if (pthread_mutex_trylock(&_m) != 0) return false;
    _owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    _depth = 1;
    return true;
  }
  bool heldHere() const { return _owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  void unlock() {
    if (--_depth > 0) return;
    _owner.store(std::thread::id(), std::memory_order_relaxed);
    pthread_mutex_unlock(&_m);
  }

 private:
  pthread_mutex_t _m;
  std::atomic<std::thread::id> _owner{};
  int _depth = 0;
};

struct DevServer::Impl {
  // A collection's names; its records are in the store.
  struct Collection {
    std::string name, id;
    const CollectionDef* def = nullptr;
  };

  struct Subscription {
    std::string raw, collection, recordId;
    bool oauth2 = false, recordTopic = false, usable = true;
    std::optional<Filter> filter;
    std::string expand, fields;
  };

  // A stream waits on a lock of its own: thousands of idle streams looking at their sockets would otherwise
  // keep the writes that send events waiting for the lock of the clients.
  struct RtClient {
    std::mutex m;
    std::condition_variable cv;  // with m: a frame is queued or the stream is to end
    std::string id, ip;
    std::optional<std::string> uid;  // rtMu
    std::vector<Subscription> subs;  // rtMu
    std::deque<std::string> queue;   // m
    int socket = -1;
    std::atomic<bool> closing{false};           // set with m held
    Clock::time_point connected, lastDelivery;  // lastDelivery: m
    void close() {
      std::lock_guard lk(m);
      closing = true;
      cv.notify_one();
    }
  };

  struct PendingCode {
    std::string challenge, redirectUri, name, email;
    Clock::time_point expires;
  };

  struct FaultEntry {
    std::string method, pattern;
    Fault fault;
  };

  struct LogEntry {
    std::string method, path;
    std::uint64_t start = 0, end = UINT64_MAX;
  };

  Options options;
  // mu guards the records and everything else but the realtime clients, which rtMu guards (taken after mu),
  // so that idle streams looking at their sockets never wait for a request; each client's queue has its own.
  mutable DataMutex mu;
  mutable std::mutex rtMu;
  // The request log, the faults and the stop flag have their own lock, so that counting a request never
  // waits for the records.
  mutable std::mutex logMu;
  std::condition_variable cv;  // with logMu: stopping
  std::optional<Schema> schema;
  std::map<std::string, Collection> collections;
  mutable Store store;
  std::mutex tokenMu;
  std::unordered_map<std::string, std::pair<std::string, double>> verifiedTokens;  // tokenMu: token -> user id, expiry

  // Reads (views and lists) of a database file run on connections of their own, beside the writer and
  // without mu; an in-memory store has one connection, so they take mu.
  std::mutex readerMu;
  std::condition_variable readerFree;
  std::vector<std::unique_ptr<Store>> readers;
  std::vector<Store*> idleReaders;
  class ReadAccess {
   public:
    // A list may have to read many rows; a view reads one and is never kept waiting by lists.
    enum class Kind { View, List };
    ReadAccess(Impl& d, Kind kind);
    ~ReadAccess() { release(); }
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;
    Store& store() { return *_store; }
    void release();

   private:
    Impl& _d;
    Store* _store = nullptr;
    Store* _lease = nullptr;
    std::unique_lock<DataMutex> _lock;
  };
  void openReaders(const std::string& path);
  // Lists of a database file run on threads of lower priority than the rest, so that steady lists leave the
  // writes their cores; none for an in-memory store, whose reads take mu.
  std::unique_ptr<LowPriorityLane> listLane;
  std::map<std::string, std::string> memFiles;  // without a data dir: "coll/id/name" -> bytes
  std::map<std::string, PendingCode> codes;
  std::map<std::string, std::shared_ptr<RtClient>> clients;
  std::mutex socketsMu;
  std::vector<bool> streamSockets;  // socketsMu; by descriptor: held by an open stream
  std::vector<int> peerPorts;       // socketsMu; by descriptor: the peer port a search last saw
  std::vector<FaultEntry> faults;  // logMu
  std::deque<LogEntry> log;  // logMu
  std::size_t logDropped = 0;  // entries trimmed from the front; indexes below are absolute
  std::size_t logBase = 0;     // counters look at entries from here on
  std::uint64_t tick = 0;
  std::atomic<std::chrono::milliseconds> idleTimeout{std::chrono::minutes(5)};
  Json manifest = Json{{"build", 1}, {"version", "1.0.0"}, {"url", "https://example.invalid/pellmoor"}};
  std::string jwtSecret = randomBytes(32);
  std::atomic<bool> stopping{false};
  // mu: the callers that realtime clients hold, each with the groups read for it; dropped on any change of a
  // membership, so each event reads a caller's groups at most once.
  std::unordered_map<std::string, std::unique_ptr<Viewer>> rtViewers;

  httplib::Server server;
  std::thread thread;
  std::atomic<int> boundPort{0};
  std::atomic<bool> running{false};
  std::atomic<bool> listenEnded{false};
  // Shared with the workers, which may outlive a stop by a moment.
  std::shared_ptr<std::atomic<int>> openConnections = std::make_shared<std::atomic<int>>(0);
  bool started = false;  // the HTTP server object serves one run only

  Impl();

  // ---- collections and persistence (collections.cpp; mu held) ----
  Collection* collection(const std::string& nameOrId);
  bool userExists(const std::string& uid);
  std::string now() const;
  std::string newId(const Collection& c);
  bool persistent() const;
  // Opens the database (in memory without a data folder) and imports a data folder of the JSON form.
  bool openStore(std::string& error);
  // Reads the schema file and makes its collections.
  bool loadSchema(std::string& error);
  bool importJsonForm(std::string& error);
  bool loadSigningSecret(std::string& error);
  // The public group exists from the first start on, with no creator and a code of its own.
  bool seedPublicGroup(std::string& error);

  // ---- auth and the sign-in page (auth.cpp) ----
  std::string makeToken(const std::string& uid, std::chrono::seconds validity,
                        const char* type = "auth") const;
  // The user id of a valid token; anything else is a guest.
  std::optional<std::string> verifyToken(Store& db, std::string token, const char* type = "auth");
  std::optional<std::string> authOf(const Request& req);  // mu held
  std::optional<std::string> authOf(Store& db, const Request& req);
  std::string origin(const Request& req) const;
  // Only this server's own redirect endpoint is a registered redirect address.
  bool allowedRedirect(const Request& req, const std::string& uri) const;
  void signInPage(Response& res, int status, const std::string& message, const httplib::Params& p);
  std::string checkAuthorizeParams(const Request& req, const httplib::Params& p) const;
  void handleAuthorize(const Request& req, Response& res);
  Json authResponse(const std::string& uid, const Request& req);
  // Stores a new user with its secret; none when the commit fails.
  std::optional<Json> newUser(const std::string& email, const std::string& name, const std::string& password,
                              const Json& extra = Json::object());
  std::optional<Json> userByEmail(const std::string& email);
  void handleAuthWithPassword(const Request& req, Response& res, Collection& c, const Json& body);
  void handleAuthRefresh(const Request& req, Response& res, Collection& c);
  void handleAuthMethods(const Request& req, Response& res, Collection& c);
  void handleAuthWithOAuth2(const Request& req, Response& res, Collection& c, const Json& body);

  // ---- records API (records_api.cpp) ----
  // The record as the caller sees it, with the relations it may view expanded (from the store, mu held; or from db).
  Json present(const Collection& c, const Json& rec, const std::optional<std::string>& uid, const ExpandTree& expand);
  Json presentFrom(Store& db, const Collection& c, const Json& rec, Viewer& v, const ExpandTree& expand, int depth);
  // Applies submitted fields (with the +/- modifiers) to the record; field errors go to `errors`.
  void applyFields(const Collection& c, Json& rec, const Json& body, bool fromMultipart, Json& errors) const;
  // Sets the uploaded files: a field's own uploads replace its files, "field+" ones go after them and
  // "+field" ones before; a file sent to "field-" is a field error.
  void attachUploads(const Collection& c, Json& rec, std::vector<Upload>& uploads, Json& errors,
                     std::vector<std::pair<std::string, std::string>>& toStore);
  // Field errors for a record that would break a unique index (the record itself excluded).
  Json uniqueErrors(const Collection& c, const Json& rec);
  // What create and update share: the body read (on the request's worker), the rule row checked, the caller
  // known, the lock taken.
  struct WriteRequest {
    Json body = Json::object();
    std::vector<Upload> uploads;
    bool multipart = false;
    std::optional<std::string> uid;
    std::vector<std::pair<std::string, std::string>> toStore;  // stored file name, bytes
  };
  // False when it has answered 400 for a bad body.
  bool readWrite(const Request& req, Response& res, WriteRequest& w);
  // False when it has answered 403 for a locked operation.
  bool beginWrite(const Request& req, Response& res, const Collection& c, Op op, std::unique_lock<DataMutex>& lk,
                  WriteRequest& w);
  // Applies the submitted fields and files to `rec`; false when it has answered 400 with `message`.
  bool applyWrite(Response& res, const Collection& c, Json& rec, WriteRequest& w, Json errors, const char* message);
  // The checks of a create that read other records; false when it has answered 400.
  bool checkCreate(Response& res, const Collection& c, Json& rec, const WriteRequest& w, Viewer& v);
  void handleList(const Request& req, Response& res, Collection& c);
  void listRecords(const Request& req, Response& res, Collection& c);
  void handleView(const Request& req, Response& res, Collection& c, const std::string& rid);
  // The record routes; create, update and erase are their parts that run on the writer.
  void handleCreate(const Request& req, Response& res, Collection& c);
  void create(const Request& req, Response& res, Collection& c, WriteRequest& w);
  void update(const Request& req, Response& res, Collection& c, const std::string& rid, WriteRequest& w);
  void erase(const Request& req, Response& res, Collection& c, const std::string& rid);
  // Answers a committed write with the record as the caller sees it (its stored text when that is all of it),
  // letting go of the lock first.
  void answerWrite(const Request& req, Response& res, const Collection& c, const Json& rec,
                   const std::optional<std::string>& uid, std::string stored,
                   std::unique_lock<DataMutex>& lk);
  void handleUpdate(const Request& req, Response& res, Collection& c, const std::string& rid);
  // Deletes the record (a user with its secret) and what goes with it, in one transaction: a group's memberships
  // and goals, a user's memberships and links, and a group its last membership leaves (never the public group).
  // False when it is missing or the commit fails.
  bool eraseRecord(Collection& c, const std::string& rid);
  void handleDelete(const Request& req, Response& res, Collection& c, const std::string& rid);

  // ---- files (files.cpp) ----
  std::filesystem::path filePath(const std::string& coll, const std::string& rid, const std::string& name) const;
  bool storeFile(const std::string& coll, const std::string& rid, const std::string& name, const std::string& bytes);
  // New files go to disk before their record's commit and are removed again when the commit fails.
  bool storeFiles(const Collection& c, const std::string& rid, const std::vector<std::pair<std::string, std::string>>& files);
  void removeFiles(const Collection& c, const std::string& rid, const std::vector<std::pair<std::string, std::string>>& files);
  std::optional<std::string> loadFile(const std::string& coll, const std::string& rid, const std::string& name) const;
  bool fileExists(const std::string& coll, const std::string& rid, const std::string& name) const;
  void removeFile(const std::string& coll, const std::string& rid, const std::string& name);
  static std::vector<std::string> namesIn(const Json& v);
  // Deletes stored files that the old record named and the new one no longer does.
  void dropReplacedFiles(const Collection& c, const Json& before, const Json* after);
  void handleFile(const Request& req, Response& res, const std::string& coll, const std::string& rid, const std::string& name);
  // A short-lived token that opens the protected files of the records its user may view.
  void handleFileToken(const Request& req, Response& res);
  // Runs record writes one after another with the caller's auth in one transaction: the first that fails
  // undoes them all.
  void handleBatch(const Request& req, Response& res);
  // mu: the batch running now. Its events and the removal of the files its writes replaced wait for its commit;
  // the files it stored go again when it rolls back.
  struct Batch {
    std::vector<std::function<void()>> afterCommit, onRollback;
  };
  Batch* batch = nullptr;
  // mu: the writes the writer is running now, in one transaction; each answers once it has committed.
  Batch* group = nullptr;
  // The batch, else the writer's group, whose commit a change waits for; none when it commits on its own.
  Batch* pending() const { return batch ? batch : group; }
  // Runs `fn` now, or after the running batch or group commits.
  void whenCommitted(std::function<void()> fn);

  // ---- realtime (realtime.cpp) ----
  static Subscription parseSubscription(const std::string& raw);
  struct Outgoing {
    std::shared_ptr<RtClient> client;
    std::string frame;
  };
  // The events of a change for the clients that may see the record now (mu held); deliver() queues them.
  // `stored`, when given, is the record's stored text, which clients that see it whole get as it is.
  std::vector<Outgoing> eventsFor(Collection& c, const std::string& action, const Json& rec,
                                  const std::string* stored = nullptr);
  void deliver(std::vector<Outgoing> events);
  void broadcast(Collection& c, const std::string& action, const Json& rec,
                 const std::string* stored = nullptr);
  Viewer& rtViewer(const std::optional<std::string>& uid);
  void handleRealtimeConnect(const Request& req, Response& res);
  // Streams the client's queue; returns when the stream ends.
  bool pump(const std::shared_ptr<RtClient>& client, httplib::DataSink& sink);
  void handleRealtimeSubscribe(const Request& req, Response& res, const Json& body);
  void handleOAuthRedirect(const Request& req, Response& res);
  // Ends every stream abruptly.
  void endStreams();

  // ---- the writer (dev_server.cpp) ----
  // Record writes and batches run one after another on one thread, which holds mu across the writes queued
  // at the time: handing the lock from worker to worker woke a waiting thread per write, and on a busy machine
  // that wait cost more than the write itself.
  struct WriteJob {
    WriteJob(const std::function<void()>& f, Response& r) : fn(&f), res(&r) {}
    const std::function<void()>* fn;
    Response* res;  // answered again when the group's commit fails
    std::binary_semaphore done{0};
    std::exception_ptr error;
  };
  std::mutex writerMu;
  std::condition_variable writerReady;  // with writerMu
  std::vector<WriteJob*> writerJobs;    // writerMu
  bool writerStop = false;              // writerMu
  std::thread writer;
  // Runs `fn`, which answers `res`, on the writer and returns once its write committed (rethrowing what it
  // threw); on the writer itself, or before the server started, at once. The writer runs the writes queued at
  // the time in one transaction, each in a savepoint of it: a write that fails undoes only its own, and one
  // commit serves them all.
  void runWrite(Response& res, const std::function<void()>& fn);
  void writerLoop();
  void stopWriter();

  // ---- dispatch (dev_server.cpp) ----
  void route(const Request& req, Response& res);
  void handle(const Request& req, Response& res);
};

}  // namespace pm::devserver
