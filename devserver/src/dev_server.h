#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::devserver {

using Json = nlohmann::ordered_json;

// A local server speaking the part of the PocketBase HTTP API that the app uses.
// Runs its own threads; every method is thread-safe.
class DevServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;                      // 0: the system picks a free port
    std::filesystem::path dataDir;     // empty: records live in memory only
    bool logRequests = false;          // one line per request (method, path, status) on stderr
    std::size_t maxRealtimeStreams = 6000;  // open streams at most; past it a new stream gets 503
    std::filesystem::path
        schemaFile;  // the collections and rules; empty: backend/pb_schema.json of the sources
  };

  // What a route answers instead of (or before) its normal handling.
  struct Fault {
    int status = 0;                            // 0: handle normally after the delay
    std::chrono::milliseconds delay{0};
    std::optional<Json> body;                  // default: PocketBase's error shape for the status
    int times = -1;                            // how many matching requests it applies to; -1: all
    bool afterHandling = false;                // handle the request first, then answer the status: the
                                               // write lands and only its answer is lost
  };

  DevServer();
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds and starts serving; false when the address cannot be bound or the data cannot be read.
  // One run per object: after stop(), make a new DevServer (with the same dataDir to keep the data).
  bool start();
  void stop();
  bool isRunning() const;
  int port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:<port>"

  // ---- test controls ----
  // Path patterns are globs on the path (no query): "*" matches within one segment, "**" across segments.
  // Method "*" matches every method. A later fault for the same method and pattern replaces the earlier one.
  void setFault(const std::string& method, const std::string& pathPattern, Fault fault);
  void clearFaults();

  int requestCount(const std::string& method = "*", const std::string& pathPattern = "**") const;
  // Most requests matching the pattern that were being handled at the same time.
  int maxInFlight(const std::string& method = "*", const std::string& pathPattern = "**") const;
  void resetCounters();

  void dropRealtimeConnections();                         // ends every SSE stream abruptly
  void setRealtimeIdleTimeout(std::chrono::milliseconds);  // default 5 minutes
  int realtimeClientCount() const;
  // Connections accepted and not yet closed (a client's idle keep-alive ones among them). A stop waits
  // for each to close or time out.
  int openConnectionCount() const;

  // Creates a `users` record that can sign in with the password; returns the record (null when the e-mail is taken).
  Json createUser(const std::string& email, const std::string& password, const std::string& name = {});
  // A signed auth token for the user; a negative validity gives an expired token.
  std::string issueToken(const std::string& userId, std::chrono::seconds validity = std::chrono::hours(24 * 5)) const;

  // Direct record access, bypassing rules. putRecord inserts or replaces (by "id"; a missing id is generated),
  // stamps created/updated and emits the realtime event; returns the stored record.
  std::optional<Json> record(const std::string& collection, const std::string& id) const;
  std::vector<Json> records(const std::string& collection) const;
  Json putRecord(const std::string& collection, Json record);
  bool removeRecord(const std::string& collection, const std::string& id);

  void setLatestManifest(Json manifest);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace pm::devserver
