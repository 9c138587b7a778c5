#include "devserver_fixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace pm::devserver::test {


Api::Api(const std::string& baseUrl) : _base(baseUrl) {}

httplib::Headers Api::headers(const std::string& token) const {
  httplib::Headers h{{"Accept-Language", "en-US"}};
  if (!token.empty()) h.emplace("Authorization", token);
  return h;
}

Reply Api::toReply(const httplib::Result& r) {
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.raw = r->body;
  out.headers = r->headers;
  out.body = r->body.empty() ? Json(nullptr) : Json::parse(r->body, nullptr, false);
  return out;
}

namespace {
// The library's 5 s for sending or answering is too short for a body of megabytes on a loaded machine
// (the sanitizer build among other builds); the bound only ends a request that hangs.
void bounded(httplib::Client& c) {
  c.set_read_timeout(60, 0);
  c.set_write_timeout(60, 0);
}
}  // namespace

Reply Api::get(const std::string& path, const httplib::Params& query, const std::string& token) {
  httplib::Client c(_base);
  bounded(c);
  return toReply(c.Get(path, query, headers(token)));
}

Reply Api::post(const std::string& path, const Json& body, const std::string& token) {
  httplib::Client c(_base);
  bounded(c);
  return toReply(c.Post(path, headers(token), body.dump(), "application/json"));
}

Reply Api::patch(const std::string& path, const Json& body, const std::string& token) {
  httplib::Client c(_base);
  bounded(c);
  return toReply(c.Patch(path, headers(token), body.dump(), "application/json"));
}

Reply Api::del(const std::string& path, const std::string& token) {
  httplib::Client c(_base);
  bounded(c);
  return toReply(c.Delete(path, headers(token)));
}

Reply Api::multipart(const std::string& method, const std::string& path, const httplib::MultipartFormDataItems& items,
                     const std::string& token) {
  httplib::Client c(_base);
  bounded(c);
  const std::string boundary = "----pellmoorboundary7MA4YWxkTrZu0gW";
  std::string body;
  for (const auto& item : items) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + item.name + "\"";
    if (!item.filename.empty()) body += "; filename=\"" + item.filename + "\"";
    body += "\r\n";
    if (!item.content_type.empty()) body += "Content-Type: " + item.content_type + "\r\n";
    body += "\r\n" + item.content + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  const std::string type = "multipart/form-data; boundary=" + boundary;
  if (method == "PATCH") return toReply(c.Patch(path, headers(token), body, type));
  return toReply(c.Post(path, headers(token), body, type));
}

SseReader::SseReader(const std::string& baseUrl) : _client(baseUrl) {
  _client.set_read_timeout(60, 0);
  _thread = std::thread([this] {
    _client.Get("/api/realtime", [this](const char* data, std::size_t n) {
      feed(data, n);
      return !_stop.load();
    });
    std::lock_guard lk(_mu);
    _ended = true;
    _cv.notify_all();
  });
}

SseReader::~SseReader() { stop(); }

void SseReader::stop() {
  _stop = true;
  _client.stop();
  if (_thread.joinable()) _thread.join();
}

void SseReader::feed(const char* data, std::size_t n) {
  std::lock_guard lk(_mu);
  _buffer.append(data, n);
  std::size_t end;
  while ((end = _buffer.find("\n\n")) != std::string::npos) {
    const std::string frame = _buffer.substr(0, end);
    _buffer.erase(0, end + 2);
    SseEvent e;
    std::size_t start = 0;
    while (start <= frame.size()) {
      std::size_t nl = frame.find('\n', start);
      if (nl == std::string::npos) nl = frame.size();
      const std::string line = frame.substr(start, nl - start);
      if (line.rfind("id:", 0) == 0) e.id = line.substr(3);
      else if (line.rfind("event:", 0) == 0) e.event = line.substr(6);
      else if (line.rfind("data:", 0) == 0) e.data = line.substr(5);
      start = nl + 1;
    }
    if (e.event == "PB_CONNECT") _clientId = e.id;
    _events.push_back(e);
  }
  _cv.notify_all();
}

std::string SseReader::clientId() {
  std::unique_lock lk(_mu);
  _cv.wait_for(lk, std::chrono::seconds(5), [&] { return !_clientId.empty() || _ended; });
  return _clientId;
}

std::optional<SseEvent> SseReader::next(const std::string& event, int timeoutMs) {
  std::unique_lock lk(_mu);
  std::optional<SseEvent> found;
  _cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    for (auto it = _events.begin(); it != _events.end(); ++it) {
      if (it->event == event) {
        found = *it;
        _events.erase(it);
        return true;
      }
    }
    return _ended;
  });
  return found;
}

bool SseReader::quiet(const std::string& event, int timeoutMs) { return !next(event, timeoutMs).has_value(); }

bool SseReader::waitEnded(int timeoutMs) {
  std::unique_lock lk(_mu);
  return _cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return _ended; });
}

Program::Program(const std::vector<std::string>& args, ProgramLimits limits) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::vector<std::string> all{DEVSERVER_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  _pid = ::fork();
  if (_pid == 0) {
    // only async-signal-safe calls between fork and exec
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (limits.fileSize >= 0) {
      const rlimit l{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
      ::setrlimit(RLIMIT_FSIZE, &l);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::execv(DEVSERVER_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  _out = ::fdopen(fds[0], "r");
  char line[256] = {};
  if (_pid > 0 && _out && std::fgets(line, sizeof line, _out)) {
    const std::string text(line);
    const auto at = text.find("http://");
    if (at != std::string::npos) _url = text.substr(at, text.find_first_of("\r\n", at) - at);
  }
}

Program::~Program() { stop(); }

int Program::stop() { return end(SIGTERM); }
int Program::kill9() { return end(SIGKILL); }

int Program::end(int signal) {
  int status = -1;
  if (_pid > 0) {
    ::kill(_pid, signal);
    ::waitpid(_pid, &status, 0);
    _pid = -1;
  }
  if (_out) {
    std::fclose(_out);
    _out = nullptr;
  }
  return status;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TempDir::TempDir(const std::string& name)
    : path(std::filesystem::temp_directory_path() / ("pellmoor-devserver-" + name + "-" + std::to_string(::getpid()))) {
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void DevServerTest::SetUp() {
  server = std::make_unique<DevServer>();
  ASSERT_TRUE(server->start());
  api = std::make_unique<Api>(server->baseUrl());
}

void DevServerTest::TearDown() {
  if (server) server->stop();
}

DevServerTest::User DevServerTest::makeUser(const std::string& email, const std::string& name) {
  const Json rec = server->createUser(email, "secret-pass-1", name);
  const std::string id = rec["id"].get<std::string>();
  return User{id, server->issueToken(id), email};
}

}  // namespace pm::devserver::test
