#pragma once

#include "crypto_util.h"
#include "dev_server.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pm::devserver::test {

using pm::devserver::urlEncode;

struct Reply {
  int status = 0;
  Json body;
  std::string raw;
  httplib::Headers headers;
};

// A plain HTTP client speaking to the server the way the SDK does (raw token in Authorization).
class Api {
 public:
  explicit Api(const std::string& baseUrl);
  Reply get(const std::string& path, const httplib::Params& query = {}, const std::string& token = {});
  Reply post(const std::string& path, const Json& body, const std::string& token = {});
  Reply patch(const std::string& path, const Json& body, const std::string& token = {});
  Reply del(const std::string& path, const std::string& token = {});
  Reply multipart(const std::string& method, const std::string& path, const httplib::MultipartFormDataItems& items,
                  const std::string& token = {});

 private:
  httplib::Headers headers(const std::string& token) const;
  static Reply toReply(const httplib::Result& r);
  std::string _base;
};

struct SseEvent {
  std::string id, event, data;
  Json json() const { return Json::parse(data, nullptr, false); }
};

// Reads /api/realtime on its own thread and collects the events.
class SseReader {
 public:
  explicit SseReader(const std::string& baseUrl);
  ~SseReader();
  // Waits for PB_CONNECT and returns its client id ("" on time-out).
  std::string clientId();
  // Waits for the next event (in arrival order) with this name; none on time-out.
  std::optional<SseEvent> next(const std::string& event, int timeoutMs = 5000);
  // True when nothing with this name arrives within the time.
  bool quiet(const std::string& event, int timeoutMs = 300);
  bool waitEnded(int timeoutMs = 5000);
  void stop();

 private:
  void feed(const char* data, std::size_t n);
  httplib::Client _client;
  std::thread _thread;
  std::mutex _mu;
  std::condition_variable _cv;
  std::string _buffer;
  std::deque<SseEvent> _events;
  std::string _clientId;
  bool _ended = false;
  std::atomic<bool> _stop{false};
};

struct ProgramLimits {
  long long fileSize = -1;  // RLIMIT_FSIZE in bytes (file-size signals ignored, so writes fail instead); -1: none
};

// The program as a user starts it, in its own process: prints its address, serves, stops on SIGTERM.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, ProgramLimits limits = ProgramLimits());
  ~Program();
  const std::string& url() const { return _url; }
  int stop();   // SIGTERM, then the wait status
  int kill9();  // SIGKILL, then the wait status

 private:
  int end(int signal);
  pid_t _pid = -1;
  FILE* _out = nullptr;
  std::string _url;
};

// Looks at `done` until it holds, at most for `limit`; false when it never held. For what the server's
// threads change without telling anyone (its count of streams).
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// A fresh folder under the temporary directory, removed again at the end of the scope.
struct TempDir {
  explicit TempDir(const std::string& name);
  ~TempDir();
  std::filesystem::path path;
};

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct User {
    std::string id, token, email;
  };
  User makeUser(const std::string& email, const std::string& name = {});
  static std::string records(const std::string& collection) { return "/api/collections/" + collection + "/records"; }

  std::unique_ptr<DevServer> server;
  std::unique_ptr<Api> api;
};

}  // namespace pm::devserver::test
