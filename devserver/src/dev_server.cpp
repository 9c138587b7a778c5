#include "dev_server.h"

#include "crypto_util.h"
#include "filter.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace pm::devserver {

namespace {

using Clock = std::chrono::steady_clock;
using httplib::Request;
using httplib::Response;

constexpr const char* kUsers = "users";
constexpr const char* kUsersId = "_pb_users_auth_";
constexpr std::size_t kMaxFileSize = 5 * 1024 * 1024;
constexpr auto kRealtimeMaxLifetime = std::chrono::minutes(30);
constexpr auto kOAuthCodeLifetime = std::chrono::minutes(10);

const std::vector<std::string>& collectionNames() {
  static const std::vector<std::string> names = {
      "users",         "user_settings",   "sessions",          "timer_state",    "user_stats",
      "saved_locations", "topics",        "planned_hours",     "exam_blocks",    "sleep_records",
      "app_usage",     "screen_time_daily", "app_categories",  "app_subcategories", "app_category_rules",
      "groups",        "group_members",   "group_rules",       "study_links"};
  return names;
}

// ---- access rules: one row per collection ----
enum class Access { Locked, Anyone, SignedIn, Owner };

struct Rules {
  std::string ownerField;  // the field compared with the caller's id where an operation is Owner
  Access list, view, create, update, del;
};

Rules rulesFor(const std::string& collection) {
  if (collection == kUsers) {
    // Listing shows only oneself; members view each other (names, avatars) through expansion, e-mails hidden.
    return {"id", Access::Owner, Access::SignedIn, Access::Locked, Access::Owner, Access::Owner};
  }
  if (collection == "groups") return {"created_by", Access::SignedIn, Access::SignedIn, Access::Owner, Access::SignedIn, Access::SignedIn};
  if (collection == "group_members") return {"user_id", Access::SignedIn, Access::SignedIn, Access::Owner, Access::SignedIn, Access::SignedIn};
  if (collection == "group_rules") return {"", Access::SignedIn, Access::SignedIn, Access::SignedIn, Access::SignedIn, Access::SignedIn};
  if (collection == "study_links") return {"from_user", Access::SignedIn, Access::SignedIn, Access::Owner, Access::SignedIn, Access::SignedIn};
  // every other collection is owned through its `user` field
  return {"user", Access::Owner, Access::Owner, Access::Owner, Access::Owner, Access::Owner};
}

// Unique indexes the app relies on (its usage uploads recover from the 400 of a duplicate).
std::vector<std::vector<std::string>> uniqueIndexes(const std::string& collection) {
  if (collection == "app_usage") return {{"user", "date", "bundle_id", "source"}};
  if (collection == "screen_time_daily") return {{"user", "date"}};
  return {};
}

// Relation fields and the collection they point to.
std::optional<std::string> relationTarget(const std::string& field) {
  if (field == "user" || field == "user_id" || field == "created_by" || field == "from_user" || field == "to_user") return std::string(kUsers);
  if (field == "group_id") return std::string("groups");
  return std::nullopt;
}

std::string collectionIdFor(const std::string& name) {
  if (name == kUsers) return kUsersId;
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  std::string digits = std::to_string(h % 10000000000ull);
  return "pbc_" + std::string(10 - digits.size(), '0') + digits;
}

// Lenient reads of outside JSON: a wrong type reads as empty instead of throwing.
std::string textAt(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool trueAt(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

std::string dumpJson(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string defaultMessage(int status) {
  switch (status) {
    case 401: return "Missing or invalid authentication.";
    case 403: return "You are not allowed to perform this request.";
    case 404: return "The requested resource wasn't found.";
    case 429: return "Too Many Requests.";
    default: return "Something went wrong while processing your request.";
  }
}

Json errorBody(int status, const std::string& message = {}, Json data = Json::object()) {
  return Json{{"status", status}, {"message", message.empty() ? defaultMessage(status) : message}, {"data", std::move(data)}};
}

void sendJson(Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dumpJson(body), "application/json");
}

void sendError(Response& res, int status, const std::string& message = {}, Json data = Json::object()) {
  sendJson(res, status, errorBody(status, message, std::move(data)));
}

Json fieldError(const std::string& code, const std::string& message) { return Json{{"code", code}, {"message", message}}; }

bool globMatch(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  if (p.substr(0, 2) == "**") {
    for (std::size_t i = 0; i <= s.size(); ++i)
      if (globMatch(p.substr(2), s.substr(i))) return true;
    return false;
  }
  if (p[0] == '*') {
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (globMatch(p.substr(1), s.substr(i))) return true;
      if (i < s.size() && s[i] == '/') break;
    }
    return false;
  }
  return !s.empty() && p[0] == s[0] && globMatch(p.substr(1), s.substr(1));
}

bool methodMatch(const std::string& pattern, const std::string& method) { return pattern == "*" || pattern == method; }

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 1;
  if (path.empty() || path[0] != '/') return out;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      out.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}


bool parseIntStrict(const std::string& s, long long& out) {
  if (s.empty() || s.size() > 18) return false;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

std::optional<bool> parseGoBool(const std::string& s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return std::nullopt;
}

bool validFieldName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// PocketBase-like stored file name: sanitized base, random suffix, lower-case extension.
std::string storedFileName(const std::string& original) {
  std::string base = original, ext;
  const auto slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot + 1);
    base = base.substr(0, dot);
  }
  std::string cleanBase, cleanExt;
  for (char c : base) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    cleanBase += (std::isalnum(static_cast<unsigned char>(l)) && static_cast<unsigned char>(l) < 128) ? l : '_';
  }
  for (char c : ext) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::isalnum(static_cast<unsigned char>(l)) && static_cast<unsigned char>(l) < 128) cleanExt += l;
  }
  if (cleanBase.size() > 100) cleanBase.resize(100);
  if (cleanExt.size() > 20) cleanExt.resize(20);
  if (cleanBase.empty()) cleanBase = "file";
  std::string name = cleanBase + "_" + randomString(10, kIdAlphabet);
  if (!cleanExt.empty()) name += "." + cleanExt;
  return name;
}

bool safeFileName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  return true;
}

std::string contentTypeFor(const std::string& name) {
  const auto dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

// Whole-file write through a temporary file and a rename, so a crash never leaves half a file.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path tmp = path.string() + ".tmp-" + randomString(8, kIdAlphabet);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t off = 0;
  bool ok = true;
  while (off < content.size()) {
    const ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    if (n <= 0) {
      ok = false;
      break;
    }
    off += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::filesystem::remove(tmp, ec);
  return ok;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Expansion tree: "a,b.c" -> {a:{}, b:{c:{}}}
struct ExpandTree {
  std::map<std::string, ExpandTree> children;
};

ExpandTree parseExpand(const std::string& text) {
  ExpandTree root;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }), item.end());
    ExpandTree* node = &root;
    int depth = 0;
    std::size_t s = 0;
    while (!item.empty() && s <= item.size() && depth < 6) {
      std::size_t e = item.find('.', s);
      if (e == std::string::npos) e = item.size();
      const std::string part = item.substr(s, e - s);
      if (part.empty()) break;
      node = &node->children[part];
      ++depth;
      s = e + 1;
    }
    start = end + 1;
  }
  return root;
}

Json applyFieldsParam(const Json& record, const std::string& fields) {
  if (fields.empty()) return record;
  std::set<std::string> keep;
  bool all = false;
  std::size_t start = 0;
  while (start <= fields.size()) {
    std::size_t end = fields.find(',', start);
    if (end == std::string::npos) end = fields.size();
    std::string item = fields.substr(start, end - start);
    item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }), item.end());
    const auto colon = item.find(':');
    if (colon != std::string::npos) item.resize(colon);
    if (item == "*") all = true;
    const auto dot = item.find('.');
    if (!item.empty()) keep.insert(dot == std::string::npos ? item : item.substr(0, dot));
    start = end + 1;
  }
  if (all) return record;
  Json out = Json::object();
  for (auto it = record.begin(); it != record.end(); ++it)
    if (keep.count(it.key())) out[it.key()] = it.value();
  return out;
}

std::string addressText(const sockaddr_storage& a, int& port) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    port = ntohs(in6->sin6_port);
  }
  return buf;
}

// The socket of this request, found by its two addresses, so an idle stream can notice that the peer left
// (the HTTP library does not hand the socket to handlers). -1 when not found.
int findRequestSocket(const httplib::Request& req) {
  for (int fd = 3; fd < 4096; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) continue;
    sockaddr_storage peer{}, local{};
    socklen_t pl = sizeof peer, ll = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    int peerPort = -1, localPort = -1;
    const std::string peerAddr = addressText(peer, peerPort);
    addressText(local, localPort);
    if (peerAddr == req.remote_addr && peerPort == req.remote_port && localPort == req.local_port) return fd;
  }
  return -1;
}

bool peerClosed(int fd) {
  if (fd < 0) return false;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::string sseFrame(const std::string& clientId, const std::string& event, const Json& data) {
  return "id:" + clientId + "\nevent:" + event + "\ndata:" + dumpJson(data) + "\n\n";
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct DevServer::Impl {
  struct Collection {
    std::string name, id;
    std::map<std::uint64_t, Json> rows;  // insertion order
    std::unordered_map<std::string, std::uint64_t> index;
    std::uint64_t nextSeq = 1;

    Json* find(const std::string& rid) {
      auto it = index.find(rid);
      return it == index.end() ? nullptr : &rows[it->second];
    }
  };

  struct Secret {
    std::string passwordHash, tokenKey;
  };

  struct Subscription {
    std::string raw, collection, recordId;
    bool oauth2 = false, recordTopic = false, usable = true;
    std::optional<Filter> filter;
    std::string expand, fields;
  };

  struct RtClient {
    std::string id, ip;
    std::optional<std::string> uid;
    std::vector<Subscription> subs;
    std::deque<std::string> queue;
    int socket = -1;
    bool closing = false;
    Clock::time_point connected, lastDelivery;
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
  mutable std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, Collection> collections;
  std::map<std::string, Secret> secrets;
  std::map<std::string, std::string> memFiles;  // without a data dir: "coll/id/name" -> bytes
  std::map<std::string, PendingCode> codes;
  std::map<std::string, std::shared_ptr<RtClient>> clients;
  std::vector<FaultEntry> faults;
  std::deque<LogEntry> log;
  std::size_t logDropped = 0;  // entries trimmed from the front; indexes below are absolute
  std::size_t logBase = 0;     // counters look at entries from here on
  std::uint64_t tick = 0;
  std::chrono::milliseconds idleTimeout = std::chrono::minutes(5);
  Json manifest = Json{{"build", 1}, {"version", "1.0.0"}, {"url", "https://example.invalid/pellmoor"}};
  std::string jwtSecret = randomBytes(32);
  bool stopping = false;

  httplib::Server server;
  std::thread thread;
  std::atomic<int> boundPort{0};
  std::atomic<bool> running{false};
  std::atomic<bool> listenEnded{false};
  bool started = false;  // the HTTP server object serves one run only

  Impl() {
    for (const auto& name : collectionNames()) {
      Collection c;
      c.name = name;
      c.id = collectionIdFor(name);
      collections.emplace(name, std::move(c));
    }
  }

  // ---- lookup helpers (mu held) ----
  Collection* collection(const std::string& nameOrId) {
    auto it = collections.find(nameOrId);
    if (it != collections.end()) return &it->second;
    for (auto& [n, c] : collections)
      if (c.id == nameOrId) return &c;
    return nullptr;
  }

  bool userExists(const std::string& uid) {
    return collections[kUsers].index.count(uid) > 0;
  }

  static bool allowed(Access a, const std::string& ownerField, const Json& rec, const std::optional<std::string>& uid) {
    switch (a) {
      case Access::Locked: return false;
      case Access::Anyone: return true;
      case Access::SignedIn: return uid.has_value();
      case Access::Owner: {
        if (!uid) return false;
        auto it = rec.find(ownerField);
        return it != rec.end() && it->is_string() && it->get<std::string>() == *uid;
      }
    }
    return false;
  }

  std::string now() const { return formatPbDate(std::chrono::system_clock::now()); }

  std::string newId(const Collection& c) {
    for (;;) {
      std::string id = randomString(15, kIdAlphabet);
      if (!c.index.count(id)) return id;
    }
  }

  // ---- tokens ----
  std::string makeToken(const std::string& uid, std::chrono::seconds validity) const {
    auto it = secrets.find(uid);
    const std::string tokenKey = it == secrets.end() ? std::string() : it->second.tokenKey;
    const auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                         (std::chrono::system_clock::now() + validity).time_since_epoch())
                         .count();
    const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    const Json payload{{"collectionId", kUsersId}, {"exp", exp}, {"id", uid}, {"refreshable", true}, {"type", "auth"}};
    const std::string body = header + "." + base64UrlEncode(dumpJson(payload));
    return body + "." + base64UrlEncode(hmacSha256(jwtSecret + tokenKey, body));
  }

  // The user id of a valid token; anything else is a guest.
  std::optional<std::string> verifyToken(std::string token) {
    if (token.rfind("Bearer ", 0) == 0) token = token.substr(7);
    const auto d1 = token.find('.');
    const auto d2 = d1 == std::string::npos ? std::string::npos : token.find('.', d1 + 1);
    if (d2 == std::string::npos) return std::nullopt;
    const auto payloadText = base64UrlDecode(std::string_view(token).substr(d1 + 1, d2 - d1 - 1));
    if (!payloadText) return std::nullopt;
    const Json payload = Json::parse(*payloadText, nullptr, false);
    if (!payload.is_object() || textAt(payload, "type") != "auth" || !payload.contains("id") ||
        !payload["id"].is_string() || !payload.contains("exp") || !payload["exp"].is_number())
      return std::nullopt;
    const std::string uid = payload["id"].get<std::string>();
    auto sec = secrets.find(uid);
    if (sec == secrets.end() || !userExists(uid)) return std::nullopt;
    const std::string expected = base64UrlEncode(hmacSha256(jwtSecret + sec->second.tokenKey, token.substr(0, d2)));
    if (!constantTimeEquals(expected, token.substr(d2 + 1))) return std::nullopt;
    const double exp = payload["exp"].get<double>();
    const auto nowSecs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (exp <= static_cast<double>(nowSecs)) return std::nullopt;
    if (textAt(payload, "collectionId") != kUsersId) return std::nullopt;
    return uid;
  }

  std::optional<std::string> authOf(const Request& req) {
    const std::string h = req.get_header_value("Authorization");
    if (h.empty()) return std::nullopt;
    return verifyToken(h);
  }

  // ---- presenting records ----
  Json present(const Collection& c, const Json& rec, const std::optional<std::string>& uid, const ExpandTree& expand,
               int depth = 0) {
    Json out = rec;
    if (c.name == kUsers) {
      const bool own = uid && textAt(rec, "id") == *uid;
      if (!own && !trueAt(rec, "emailVisibility")) out.erase("email");
    }
    if (!expand.children.empty() && depth < 6) {
      Json ex = Json::object();
      for (const auto& [field, sub] : expand.children) {
        auto target = relationTarget(field);
        auto it = rec.find(field);
        if (!target || it == rec.end()) continue;
        Collection& tc = collections[*target];
        const Rules r = rulesFor(tc.name);
        auto one = [&](const Json& idv) -> std::optional<Json> {
          if (!idv.is_string()) return std::nullopt;
          Json* t = tc.find(idv.get<std::string>());
          if (!t || !allowed(r.view, r.ownerField, *t, uid)) return std::nullopt;
          return present(tc, *t, uid, sub, depth + 1);
        };
        if (it->is_array()) {
          Json arr = Json::array();
          for (const auto& v : *it)
            if (auto p = one(v)) arr.push_back(*p);
          if (!arr.empty()) ex[field] = arr;
        } else if (auto p = one(*it)) {
          ex[field] = *p;
        }
      }
      if (!ex.empty()) out["expand"] = ex;
    }
    return out;
  }

  // ---- persistence ----
  bool persistent() const { return !options.dataDir.empty(); }

  void saveCollection(const Collection& c) {
    if (!persistent()) return;
    Json arr = Json::array();
    for (const auto& [seq, rec] : c.rows) arr.push_back(rec);
    if (!writeFileAtomic(options.dataDir / "collections" / (c.name + ".json"), dumpJson(arr)))
      std::cerr << "[devserver] could not write collection " << c.name << "\n";
  }

  void saveSecrets() {
    if (!persistent()) return;
    Json j = Json::object();
    for (const auto& [uid, s] : secrets) j[uid] = Json{{"password", s.passwordHash}, {"tokenKey", s.tokenKey}};
    if (!writeFileAtomic(options.dataDir / "auth.json", dumpJson(j))) std::cerr << "[devserver] could not write auth data\n";
  }

  bool load(std::string& error) {
    if (!persistent()) return true;
    for (auto& [name, c] : collections) {
      const auto path = options.dataDir / "collections" / (name + ".json");
      if (!std::filesystem::exists(path)) continue;
      const auto text = readFile(path);
      const Json arr = text ? Json::parse(*text, nullptr, false) : Json(nullptr);
      if (!arr.is_array()) {
        error = "cannot read " + path.string();
        return false;
      }
      for (const auto& rec : arr) {
        if (!rec.is_object() || !rec.contains("id") || !rec["id"].is_string()) continue;
        const std::uint64_t seq = c.nextSeq++;
        c.index[rec["id"].get<std::string>()] = seq;
        c.rows[seq] = rec;
      }
    }
    const auto authPath = options.dataDir / "auth.json";
    if (std::filesystem::exists(authPath)) {
      const auto text = readFile(authPath);
      const Json j = text ? Json::parse(*text, nullptr, false) : Json(nullptr);
      if (!j.is_object()) {
        error = "cannot read " + authPath.string();
        return false;
      }
      for (auto it = j.begin(); it != j.end(); ++it)
        if (it->is_object()) secrets[it.key()] = Secret{textAt(*it, "password"), textAt(*it, "tokenKey")};
    }
    return true;
  }

  std::filesystem::path filePath(const std::string& coll, const std::string& rid, const std::string& name) const {
    return options.dataDir / "storage" / coll / rid / name;
  }

  void storeFile(const std::string& coll, const std::string& rid, const std::string& name, const std::string& bytes) {
    if (persistent()) {
      if (!writeFileAtomic(filePath(coll, rid, name), bytes)) std::cerr << "[devserver] could not write a file\n";
    } else {
      memFiles[coll + "/" + rid + "/" + name] = bytes;
    }
  }

  std::optional<std::string> loadFile(const std::string& coll, const std::string& rid, const std::string& name) const {
    if (persistent()) return readFile(filePath(coll, rid, name));
    auto it = memFiles.find(coll + "/" + rid + "/" + name);
    if (it == memFiles.end()) return std::nullopt;
    return it->second;
  }

  bool fileExists(const std::string& coll, const std::string& rid, const std::string& name) const {
    if (!safeFileName(name)) return false;
    if (persistent()) return std::filesystem::exists(filePath(coll, rid, name));
    return memFiles.count(coll + "/" + rid + "/" + name) > 0;
  }

  void removeFile(const std::string& coll, const std::string& rid, const std::string& name) {
    if (!safeFileName(name)) return;
    if (persistent()) {
      std::error_code ec;
      std::filesystem::remove(filePath(coll, rid, name), ec);
    } else {
      memFiles.erase(coll + "/" + rid + "/" + name);
    }
  }

  static std::vector<std::string> namesIn(const Json& v) {
    std::vector<std::string> out;
    if (v.is_string()) out.push_back(v.get<std::string>());
    if (v.is_array())
      for (const auto& e : v)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
  }

  // Deletes stored files that the old record named and the new one no longer does.
  void dropReplacedFiles(const Collection& c, const Json& before, const Json* after) {
    const std::string rid = textAt(before, "id");
    for (auto it = before.begin(); it != before.end(); ++it) {
      for (const auto& name : namesIn(it.value())) {
        if (!fileExists(c.name, rid, name)) continue;
        bool kept = false;
        if (after) {
          auto a = after->find(it.key());
          if (a != after->end())
            for (const auto& n : namesIn(*a)) kept = kept || n == name;
        }
        if (!kept) removeFile(c.name, rid, name);
      }
    }
  }

  // ---- realtime ----
  static Subscription parseSubscription(const std::string& raw) {
    Subscription s;
    s.raw = raw;
    const auto q = raw.find('?');
    const std::string topic = raw.substr(0, q);
    if (topic == "@oauth2") {
      s.oauth2 = true;
      return s;
    }
    const auto slash = topic.find('/');
    s.collection = topic.substr(0, slash);
    if (slash != std::string::npos) {
      const std::string rest = topic.substr(slash + 1);
      if (rest != "*") {
        s.recordTopic = true;
        s.recordId = rest;
      }
    }
    if (q != std::string::npos) {
      httplib::Params params;
      httplib::detail::parse_query_text(raw.substr(q + 1), params);
      auto it = params.find("options");
      if (it != params.end()) {
        const Json opts = Json::parse(it->second, nullptr, false);
        if (!opts.is_object()) {
          s.usable = false;
          return s;
        }
        const Json query = opts.value("query", Json::object());
        auto text = [&](const char* key) -> std::string {
          if (!query.is_object() || !query.contains(key)) return {};
          const Json& v = query[key];
          return v.is_string() ? v.get<std::string>() : dumpJson(v);
        };
        const std::string filterText = text("filter");
        if (!filterText.empty()) {
          s.filter = Filter::parse(filterText);
          if (!s.filter || s.filter->usesRequestOrCollection()) s.usable = false;
        }
        s.expand = text("expand");
        s.fields = text("fields");
      }
    }
    return s;
  }

  void broadcast(Collection& c, const std::string& action, const Json& rec) {
    const Rules rules = rulesFor(c.name);
    const std::string rid = textAt(rec, "id");
    for (auto& [cid, client] : clients) {
      if (client->closing) continue;
      if (client->uid && !userExists(*client->uid)) client->uid.reset();  // deleted user: guest from now on
      for (const auto& sub : client->subs) {
        if (sub.oauth2 || !sub.usable) continue;
        if (sub.collection != c.name && sub.collection != c.id) continue;
        if (sub.recordTopic && sub.recordId != rid) continue;
        if (!allowed(sub.recordTopic ? rules.view : rules.list, rules.ownerField, rec, client->uid)) continue;
        if (sub.filter && !sub.filter->matches(rec)) continue;
        const Json shown = applyFieldsParam(present(c, rec, client->uid, parseExpand(sub.expand)), sub.fields);
        client->queue.push_back(sseFrame(cid, sub.raw, Json{{"action", action}, {"record", shown}}));
      }
    }
    cv.notify_all();
  }

  void handleRealtimeConnect(const Request& req, Response& res) {
    auto client = std::make_shared<RtClient>();
    {
      std::lock_guard lk(mu);
      do client->id = randomString(40, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
      while (clients.count(client->id));
      client->ip = req.remote_addr;
      client->socket = findRequestSocket(req);
      client->connected = client->lastDelivery = Clock::now();
      client->queue.push_back(sseFrame(client->id, "PB_CONNECT", Json{{"clientId", client->id}}));
      clients[client->id] = client;
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream", [this, client](std::size_t, httplib::DataSink& sink) { return pump(client, sink); },
        [this, client](bool) {
          std::lock_guard lk(mu);
          auto it = clients.find(client->id);
          if (it != clients.end() && it->second == client) clients.erase(it);
        });
  }

  // Streams the client's queue; returns when the stream ends.
  bool pump(const std::shared_ptr<RtClient>& client, httplib::DataSink& sink) {
    std::unique_lock lk(mu);
    for (;;) {
      if (client->closing || stopping) {
        client->closing = true;
        return false;  // abrupt end: no final chunk
      }
      if (!client->queue.empty()) {
        const std::string frame = std::move(client->queue.front());
        client->queue.pop_front();
        lk.unlock();
        const bool ok = sink.write(frame.data(), frame.size());
        lk.lock();
        if (!ok) {
          client->closing = true;
          return false;
        }
        client->lastDelivery = Clock::now();
        continue;
      }
      const auto deadline = std::min(client->lastDelivery + idleTimeout, client->connected + kRealtimeMaxLifetime);
      const auto t = Clock::now();
      if (t >= deadline) {
        client->closing = true;
        lk.unlock();
        sink.done();  // the server ends an idle stream cleanly
        return true;
      }
      cv.wait_until(lk, std::min(deadline, t + std::chrono::milliseconds(250)));
      if (client->queue.empty() && !client->closing && !stopping) {
        lk.unlock();
        const bool gone = peerClosed(client->socket) || !sink.is_writable();
        lk.lock();
        if (gone) {
          client->closing = true;
          return false;
        }
      }
    }
  }

  void handleRealtimeSubscribe(const Request& req, Response& res, const Json& body) {
    Json errors = Json::object();
    std::string cid;
    if (body.contains("clientId") && body["clientId"].is_string()) cid = body["clientId"].get<std::string>();
    if (cid.empty()) errors["clientId"] = fieldError("validation_required", "Cannot be blank.");
    else if (cid.size() > 255) errors["clientId"] = fieldError("validation_length_too_long", "The length must be no more than 255.");
    std::vector<std::string> subs;
    if (body.contains("subscriptions") && !body["subscriptions"].is_null()) {
      const Json& s = body["subscriptions"];
      const Json arr = s.is_array() ? s : Json::array({s});
      if (arr.size() > 1000) errors["subscriptions"] = fieldError("validation_length_too_long", "The length must be no more than 1000.");
      for (std::size_t i = 0; i < arr.size(); ++i) {
        const bool ok = arr[i].is_string() && arr[i].get<std::string>().size() <= 2500 &&
                        arr[i].get<std::string>().find_first_of("\r\n") == std::string::npos;
        if (!ok) {
          errors["subscriptions"][std::to_string(i)] = fieldError("validation_invalid_value", "Invalid subscription.");
          continue;
        }
        subs.push_back(arr[i].get<std::string>());
      }
    }
    if (!errors.empty()) return sendError(res, 400, {}, errors);
    std::lock_guard lk(mu);
    auto it = clients.find(cid);
    if (it == clients.end() || it->second->closing) return sendError(res, 404, "Missing or invalid client id.");
    auto& client = *it->second;
    if (client.ip != req.remote_addr) return sendError(res, 400, "Invalid realtime client.");
    const auto uid = authOf(req);
    if (client.uid && client.uid != uid)
      return sendError(res, 403, "The current and the previous request authorization don't match.");
    client.uid = uid;
    client.subs.clear();
    for (const auto& s : subs) client.subs.push_back(parseSubscription(s));
    res.status = 204;
  }

  void handleOAuthRedirect(const Request& req, Response& res) {
    const std::string state = req.get_param_value("state");
    const std::string code = req.get_param_value("code");
    const std::string error = req.get_param_value("error");
    std::lock_guard lk(mu);
    auto it = state.empty() ? clients.end() : clients.find(state);
    const bool subscribed = it != clients.end() && !it->second->closing &&
                            std::any_of(it->second->subs.begin(), it->second->subs.end(), [](const Subscription& s) { return s.oauth2; });
    if (!subscribed || it->second->ip != req.remote_addr) {
      res.status = 400;
      res.set_content("Missing or invalid OAuth2 subscription client.", "text/plain; charset=utf-8");
      return;
    }
    auto& client = *it->second;
    Json data{{"state", state}, {"code", code}};
    if (!error.empty()) data["error"] = error;
    client.queue.push_back(sseFrame(client.id, "@oauth2", data));
    client.subs.erase(std::remove_if(client.subs.begin(), client.subs.end(), [](const Subscription& s) { return s.oauth2; }),
                      client.subs.end());
    cv.notify_all();
    res.status = 200;
    res.set_content("Auth completed. You can close this window and go back to the app.", "text/plain; charset=utf-8");
  }

  // ---- the built-in sign-in page that stands in for the Google provider ----
  std::string origin(const Request& req) const {
    const std::string host = req.get_header_value("Host");
    const bool sane = !host.empty() && host.size() < 200 &&
                      std::all_of(host.begin(), host.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-' || c == '[' || c == ']'; });
    return "http://" + (sane ? host : "127.0.0.1:" + std::to_string(boundPort.load()));
  }

  // Only this server's own redirect endpoint is a registered redirect address.
  bool allowedRedirect(const Request& req, const std::string& uri) const {
    const std::string prefix = "http://";
    const std::string suffix = "/api/oauth2-redirect";
    if (uri.rfind(prefix, 0) != 0 || uri.size() <= prefix.size() + suffix.size() ||
        uri.compare(uri.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    const std::string hostPort = uri.substr(prefix.size(), uri.size() - prefix.size() - suffix.size());
    const std::string port = ":" + std::to_string(boundPort.load());
    for (const std::string host : {"127.0.0.1", "localhost", "[::1]"})
      if (hostPort == host + port) return true;
    return hostPort == req.get_header_value("Host");
  }

  void signInPage(Response& res, int status, const std::string& message, const httplib::Params& p) {
    auto param = [&](const char* k) {
      auto it = p.find(k);
      return it == p.end() ? std::string() : it->second;
    };
    std::string html =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in (development)</title></head>"
        "<body style=\"font-family:sans-serif;max-width:420px;margin:40px auto\">"
        "<h2>Sign in with Google (development server)</h2>";
    if (!message.empty()) html += "<p style=\"color:#b00\">" + htmlEscape(message) + "</p>";
    if (status == 200 || status == 422) {
      html += "<form method=\"post\" action=\"/oauth2/authorize\">";
      for (const char* k : {"client_id", "code_challenge", "code_challenge_method", "response_type", "scope", "state", "redirect_uri"})
        html += "<input type=\"hidden\" name=\"" + std::string(k) + "\" value=\"" + htmlEscape(param(k)) + "\">";
      html += "<p><label>Name<br><input name=\"name\" value=\"" + htmlEscape(param("name")) + "\"></label></p>"
              "<p><label>E-mail<br><input name=\"email\" type=\"email\" value=\"" + htmlEscape(param("email")) +
              "\"></label></p><p><button type=\"submit\">Continue</button></p></form>";
    }
    html += "</body></html>";
    res.status = status == 422 ? 400 : status;
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(html, "text/html; charset=utf-8");
  }

  std::string checkAuthorizeParams(const Request& req, const httplib::Params& p) const {
    auto param = [&](const char* k) {
      auto it = p.find(k);
      return it == p.end() ? std::string() : it->second;
    };
    if (param("response_type") != "code") return "Unsupported response_type.";
    if (param("code_challenge_method") != "S256") return "Only the S256 code challenge method is supported.";
    const std::string ch = param("code_challenge");
    if (ch.size() < 43 || ch.size() > 128 || !base64UrlDecode(ch)) return "Missing or invalid code_challenge.";
    if (param("state").empty() || param("state").size() > 255) return "Missing state.";
    if (!allowedRedirect(req, param("redirect_uri"))) return "The redirect_uri is not registered with this server.";
    return {};
  }

  void handleAuthorize(const Request& req, Response& res) {
    const httplib::Params& p = req.params;
    const std::string problem = checkAuthorizeParams(req, p);
    if (!problem.empty()) return signInPage(res, 400, problem, p);
    if (req.method == "GET") return signInPage(res, 200, {}, p);
    const std::string email = req.get_param_value("email");
    const std::string name = req.get_param_value("name");
    const bool emailOk = !email.empty() && email.size() <= 254 && email.find('@') != std::string::npos &&
                         std::none_of(email.begin(), email.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    if (!emailOk) return signInPage(res, 422, "Enter a valid e-mail address.", p);
    if (name.size() > 100) return signInPage(res, 422, "The name is too long.", p);
    const std::string code = randomString(40, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    {
      std::lock_guard lk(mu);
      for (auto it = codes.begin(); it != codes.end();) it = it->second.expires < Clock::now() ? codes.erase(it) : std::next(it);
      codes[code] = PendingCode{req.get_param_value("code_challenge"), req.get_param_value("redirect_uri"), name, email,
                                Clock::now() + kOAuthCodeLifetime};
    }
    const std::string redirect = req.get_param_value("redirect_uri");
    res.set_redirect(redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "state=" +
                         urlEncode(req.get_param_value("state")) + "&code=" + code,
                     302);
  }

  // ---- auth endpoints ----
  Json authResponse(const std::string& uid, const Request& req) {
    Collection& users = collections[kUsers];
    const Json shown = applyFieldsParam(present(users, *users.find(uid), uid, parseExpand(req.get_param_value("expand"))),
                                        "");
    return Json{{"token", makeToken(uid, std::chrono::hours(24 * 5))}, {"record", shown}};
  }

  Json newUser(const std::string& email, const std::string& name, const std::string& password) {
    Collection& users = collections[kUsers];
    const std::string id = newId(users);
    const std::string t = now();
    Json rec{{"collectionId", users.id}, {"collectionName", users.name}, {"id", id},     {"email", email},
             {"emailVisibility", false}, {"verified", true},         {"name", name}, {"avatar", ""},
             {"created", t},             {"updated", t}};
    secrets[id] = Secret{hashPassword(password), randomString(50, kIdAlphabet)};
    const std::uint64_t seq = users.nextSeq++;
    users.index[id] = seq;
    users.rows[seq] = rec;
    saveSecrets();
    saveCollection(users);
    broadcast(users, "create", rec);
    return rec;
  }

  Json* userByEmail(const std::string& email) {
    auto lower = [](std::string s) {
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    const std::string want = lower(email);
    for (auto& [seq, rec] : collections[kUsers].rows)
      if (lower(textAt(rec, "email")) == want) return &rec;
    return nullptr;
  }

  void handleAuthWithPassword(const Request& req, Response& res, Collection& c, const Json& body) {
    if (c.name != kUsers) return sendError(res, 400, "Unsupported collection type.");
    Json errors = Json::object();
    const std::string identity = body.contains("identity") && body["identity"].is_string() ? body["identity"].get<std::string>() : "";
    const std::string password = body.contains("password") && body["password"].is_string() ? body["password"].get<std::string>() : "";
    if (identity.empty()) errors["identity"] = fieldError("validation_required", "Cannot be blank.");
    if (password.empty()) errors["password"] = fieldError("validation_required", "Cannot be blank.");
    if (!errors.empty()) return sendError(res, 400, "Failed to authenticate.", errors);
    std::lock_guard lk(mu);
    Json* user = userByEmail(identity);
    if (!user) return sendError(res, 400, "Failed to authenticate.");
    const std::string uid = textAt(*user, "id");
    auto sec = secrets.find(uid);
    if (sec == secrets.end() || !verifyPassword(password, sec->second.passwordHash)) return sendError(res, 400, "Failed to authenticate.");
    sendJson(res, 200, authResponse(uid, req));
  }

  void handleAuthRefresh(const Request& req, Response& res, Collection& c) {
    std::lock_guard lk(mu);
    const auto uid = authOf(req);
    if (!uid) return sendError(res, 401, "The request requires valid record authorization token.");
    if (c.name != kUsers) return sendError(res, 403, "The request requires auth record from " + c.name + " collection.");
    sendJson(res, 200, authResponse(*uid, req));
  }

  void handleAuthMethods(const Request& req, Response& res, Collection& c) {
    if (c.name != kUsers) return sendError(res, 400, "Unsupported collection type.");
    const std::string state = randomString(30, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const std::string verifier = randomString(43, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const std::string challenge = base64UrlEncode(sha256(verifier));
    const std::string authUrl = origin(req) + "/oauth2/authorize?client_id=pellmoor-devserver&code_challenge=" + challenge +
                                "&code_challenge_method=S256&response_type=code&scope=openid+email+profile&state=" + state +
                                "&redirect_uri=";
    Json body{{"password", {{"enabled", true}, {"identityFields", Json::array({"email"})}}},
              {"oauth2",
               {{"enabled", true},
                {"providers", Json::array({Json{{"name", "google"},
                                                {"displayName", "Google"},
                                                {"state", state},
                                                {"authURL", authUrl},
                                                {"codeVerifier", verifier},
                                                {"codeChallenge", challenge},
                                                {"codeChallengeMethod", "S256"}}})}}},
              {"mfa", {{"enabled", false}, {"duration", 0}}},
              {"otp", {{"enabled", false}, {"duration", 0}}}};
    sendJson(res, 200, applyFieldsParam(body, req.get_param_value("fields")));
  }

  void handleAuthWithOAuth2(const Request& req, Response& res, Collection& c, const Json& body) {
    if (c.name != kUsers) return sendError(res, 400, "Unsupported collection type.");
    auto text = [&](const char* k) {
      return body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : std::string();
    };
    const std::string provider = text("provider"), code = text("code"), verifier = text("codeVerifier");
    const std::string redirectUrl = text("redirectURL").empty() ? text("redirectUrl") : text("redirectURL");
    Json errors = Json::object();
    if (provider.empty()) errors["provider"] = fieldError("validation_required", "Cannot be blank.");
    else if (provider != "google") errors["provider"] = fieldError("validation_invalid_provider", "Provider with name " + provider + " is missing or is not enabled.");
    if (code.empty()) errors["code"] = fieldError("validation_required", "Cannot be blank.");
    if (!errors.empty()) return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.", errors);
    std::lock_guard lk(mu);
    auto it = codes.find(code);
    if (it == codes.end() || it->second.expires < Clock::now() || it->second.redirectUri != redirectUrl ||
        !constantTimeEquals(base64UrlEncode(sha256(verifier)), it->second.challenge))
      return sendError(res, 400, "Failed to fetch OAuth2 token.");
    const PendingCode pending = it->second;
    codes.erase(it);
    bool isNew = false;
    std::string uid;
    if (Json* existing = userByEmail(pending.email)) {
      uid = textAt(*existing, "id");
    } else {
      Json rec = newUser(pending.email, pending.name, randomString(30, kIdAlphabet));
      uid = rec["id"].get<std::string>();
      isNew = true;
      if (body.contains("createData") && body["createData"].is_object()) {
        Collection& users = collections[kUsers];
        Json* stored = users.find(uid);
        for (auto f = body["createData"].begin(); f != body["createData"].end(); ++f) {
          static const std::set<std::string> reserved = {"id", "collectionId", "collectionName", "email", "password",
                                                         "passwordConfirm", "verified", "tokenKey", "created", "updated", "expand"};
          if (!reserved.count(f.key()) && validFieldName(f.key())) (*stored)[f.key()] = f.value();
        }
        saveCollection(users);
      }
    }
    Json out = authResponse(uid, req);
    const std::string providerId = toHex(sha256("google:" + pending.email)).substr(0, 21);
    out["meta"] = Json{{"id", providerId},
                       {"name", pending.name},
                       {"username", ""},
                       {"email", pending.email},
                       {"avatarURL", ""},
                       {"rawUser", {{"sub", providerId}, {"name", pending.name}, {"email", pending.email}, {"email_verified", true}}},
                       {"accessToken", randomString(40, kIdAlphabet)},
                       {"refreshToken", ""},
                       {"expiry", formatPbDate(std::chrono::system_clock::now() + std::chrono::hours(1))},
                       {"isNew", isNew}};
    sendJson(res, 200, out);
  }

  // ---- records ----
  struct Upload {
    std::string field, originalName, content;
  };

  // Reads a JSON or multipart body; false answers 400.
  static bool readBody(const Request& req, Json& fields, std::vector<Upload>& uploads, bool& multipart) {
    fields = Json::object();
    multipart = req.is_multipart_form_data();
    if (multipart) {
      for (const auto& [name, part] : req.files) {
        if (!part.filename.empty()) {
          uploads.push_back(Upload{name, part.filename, part.content});
        } else if (name == "@jsonPayload") {
          const Json j = Json::parse(part.content, nullptr, false);
          if (!j.is_object()) return false;
          for (auto it = j.begin(); it != j.end(); ++it) fields[it.key()] = it.value();
        } else if (fields.contains(name)) {
          if (!fields[name].is_array()) fields[name] = Json::array({fields[name]});
          fields[name].push_back(part.content);
        } else {
          fields[name] = part.content;
        }
      }
      return true;
    }
    if (req.body.empty()) return true;
    fields = Json::parse(req.body, nullptr, false);
    return fields.is_object();
  }

  // Applies submitted fields (with the +/- modifiers) to the record; field errors go to `errors`.
  static void applyFields(const Collection& c, Json& rec, const Json& body, bool fromMultipart, Json& errors) {
    static const std::set<std::string> system = {"id", "collectionId", "collectionName", "created", "updated", "expand"};
    static const std::set<std::string> authOnly = {"email", "password", "passwordConfirm", "oldPassword", "verified", "tokenKey"};
    for (auto it = body.begin(); it != body.end(); ++it) {
      std::string key = it.key();
      if (system.count(key)) continue;
      char mod = 0;
      bool prepend = false;
      if (key.size() > 1 && (key.back() == '+' || key.back() == '-')) {
        mod = key.back();
        key.pop_back();
      } else if (key.size() > 1 && key.front() == '+') {
        prepend = true;
        key.erase(0, 1);
      }
      if (!validFieldName(key) || system.count(key)) continue;
      if (c.name == kUsers && authOnly.count(key)) {
        errors[key] = fieldError("validation_not_supported", "This field cannot be changed through this server.");
        continue;
      }
      Json value = it.value();
      Json& cur = rec[key];
      if (fromMultipart && value.is_string()) {
        // multipart values arrive as text; keep the stored value's type
        const std::string s = value.get<std::string>();
        if (cur.is_boolean()) {
          if (auto b = parseGoBool(s)) value = *b;
        } else if (cur.is_number() || (mod && !cur.is_array())) {
          const Json n = Json::parse(s, nullptr, false);
          if (n.is_number()) value = n;
        }
      }
      if (mod == '+' || mod == '-') {
        if (value.is_number() && (cur.is_number() || cur.is_null())) {
          const Json base = cur.is_null() ? Json(0) : cur;
          if (base.is_number_integer() && value.is_number_integer())
            cur = mod == '+' ? base.get<long long>() + value.get<long long>() : base.get<long long>() - value.get<long long>();
          else
            cur = mod == '+' ? base.get<double>() + value.get<double>() : base.get<double>() - value.get<double>();
        } else if (cur.is_array() || cur.is_null() || (cur.is_string() && cur.get<std::string>().empty())) {
          if (!cur.is_array()) cur = Json::array();
          const Json items = value.is_array() ? value : Json::array({value});
          for (const auto& v : items) {
            if (mod == '+') cur.push_back(v);
            else cur.erase(std::remove(cur.begin(), cur.end(), v), cur.end());
          }
        } else {
          errors[key] = fieldError("validation_invalid_value", "Invalid value for this modifier.");
        }
      } else if (prepend) {
        if (!cur.is_array()) cur = cur.is_null() ? Json::array() : Json::array({cur});
        const Json items = value.is_array() ? value : Json::array({value});
        cur.insert(cur.begin(), items.begin(), items.end());
      } else {
        cur = value;
      }
    }
  }

  void attachUploads(const Collection& c, Json& rec, std::vector<Upload>& uploads, Json& errors,
                     std::vector<std::pair<std::string, std::string>>& toStore) {
    std::map<std::string, Json> byField;
    for (auto& up : uploads) {
      std::string field = up.field;
      if (!field.empty() && field.back() == '+') field.pop_back();
      if (!validFieldName(field)) continue;
      if (c.name == kUsers && (field == "email" || field == "password")) continue;
      if (up.content.size() > kMaxFileSize) {
        errors[field] = fieldError("validation_file_size_limit", "Failed to upload - the file is too large.");
        continue;
      }
      const std::string stored = storedFileName(up.originalName);
      toStore.emplace_back(stored, std::move(up.content));
      auto& v = byField[field];
      if (v.is_null()) v = stored;
      else if (v.is_string()) v = Json::array({v, stored});
      else v.push_back(stored);
    }
    for (auto& [field, v] : byField) rec[field] = v;
  }

  // Field errors for a record that would break a unique index (the record itself excluded).
  static Json uniqueErrors(const Collection& c, const Json& rec) {
    Json errors = Json::object();
    const std::string rid = textAt(rec, "id");
    for (const auto& fields : uniqueIndexes(c.name)) {
      auto value = [](const Json& r, const std::string& f) {
        auto it = r.find(f);
        return it == r.end() ? Json(nullptr) : *it;
      };
      for (const auto& [seq, other] : c.rows) {
        if (textAt(other, "id") == rid) continue;
        if (std::all_of(fields.begin(), fields.end(), [&](const std::string& f) { return value(other, f) == value(rec, f); })) {
          for (const auto& f : fields) errors[f] = fieldError("validation_not_unique", "Value must be unique.");
          break;
        }
      }
    }
    return errors;
  }

  void handleList(const Request& req, Response& res, Collection& c) {
    long long page = 1, perPage = 30;
    bool skipTotal = false;
    if (req.has_param("page") && !req.get_param_value("page").empty() && !parseIntStrict(req.get_param_value("page"), page))
      return sendError(res, 400);
    if (req.has_param("perPage") && !req.get_param_value("perPage").empty() &&
        !parseIntStrict(req.get_param_value("perPage"), perPage))
      return sendError(res, 400);
    if (req.has_param("skipTotal") && !req.get_param_value("skipTotal").empty()) {
      auto b = parseGoBool(req.get_param_value("skipTotal"));
      if (!b) return sendError(res, 400);
      skipTotal = *b;
    }
    if (page <= 0) page = 1;
    if (perPage <= 0) perPage = 30;
    if (perPage > 1000) perPage = 1000;
    const auto filter = Filter::parse(req.get_param_value("filter"));
    if (!filter) return sendError(res, 400, "Invalid filter parameters.");
    const auto sort = parseSort(req.get_param_value("sort"));
    if (!sort) return sendError(res, 400, "Invalid sort parameters.");
    if (filter->usesRequestOrCollection())
      return sendError(res, 403, "Only superusers can filter by @collection and @request fields.");

    std::lock_guard lk(mu);
    const Rules rules = rulesFor(c.name);
    if (rules.list == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
    const auto uid = authOf(req);
    struct Row {
      std::uint64_t seq;
      const Json* rec;
      std::uint32_t random;
    };
    std::vector<Row> rows;
    std::mt19937 rng(std::random_device{}());
    for (const auto& [seq, rec] : c.rows)
      if (allowed(rules.list, rules.ownerField, rec, uid) && filter->matches(rec)) rows.push_back(Row{seq, &rec, static_cast<std::uint32_t>(rng())});
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      for (const auto& f : *sort) {
        int cmp = 0;
        if (f.field == "@rowid") cmp = a.seq < b.seq ? -1 : (a.seq > b.seq ? 1 : 0);
        else if (f.field == "@random") cmp = a.random < b.random ? -1 : (a.random > b.random ? 1 : 0);
        else {
          // References, not copies: a copied text per comparison made large sorted lists crawl.
          static const Json absent(nullptr);
          const auto av = a.rec->find(f.field), bv = b.rec->find(f.field);
          cmp = compareForSort(av == a.rec->end() ? absent : *av, bv == b.rec->end() ? absent : *bv);
        }
        if (cmp != 0) return f.descending ? cmp > 0 : cmp < 0;
      }
      return false;
    });
    const ExpandTree expand = parseExpand(req.get_param_value("expand"));
    const std::string fields = req.get_param_value("fields");
    Json items = Json::array();
    const std::size_t first = static_cast<std::size_t>((page - 1) * perPage);
    for (std::size_t i = first; i < rows.size() && i < first + static_cast<std::size_t>(perPage); ++i)
      items.push_back(applyFieldsParam(present(c, *rows[i].rec, uid, expand), fields));
    const long long total = static_cast<long long>(rows.size());
    sendJson(res, 200,
             Json{{"page", page},
                  {"perPage", perPage},
                  {"totalItems", skipTotal ? -1 : total},
                  {"totalPages", skipTotal ? -1 : (total + perPage - 1) / perPage},
                  {"items", items}});
  }

  void handleView(const Request& req, Response& res, Collection& c, const std::string& rid) {
    std::lock_guard lk(mu);
    const Rules rules = rulesFor(c.name);
    if (rules.view == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
    const auto uid = authOf(req);
    Json* rec = c.find(rid);
    if (!rec || !allowed(rules.view, rules.ownerField, *rec, uid)) return sendError(res, 404);
    sendJson(res, 200, applyFieldsParam(present(c, *rec, uid, parseExpand(req.get_param_value("expand"))), req.get_param_value("fields")));
  }

  void handleCreate(const Request& req, Response& res, Collection& c) {
    Json body;
    std::vector<Upload> uploads;
    bool multipart = false;
    if (!readBody(req, body, uploads, multipart))
      return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
    std::lock_guard lk(mu);
    const Rules rules = rulesFor(c.name);
    if (rules.create == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
    const auto uid = authOf(req);
    Json errors = Json::object();
    std::string id;
    if (body.contains("id") && !(body["id"].is_string() && body["id"].get<std::string>().empty())) {
      if (!body["id"].is_string() || !isRecordId(body["id"].get<std::string>())) {
        errors["id"] = fieldError("validation_invalid_format", "Invalid value format.");
      } else {
        id = body["id"].get<std::string>();
        if (c.index.count(id)) errors["id"] = fieldError("validation_not_unique", "Value must be unique.");
      }
    }
    if (id.empty()) id = newId(c);
    Json rec{{"collectionId", c.id}, {"collectionName", c.name}, {"id", id}};
    applyFields(c, rec, body, multipart, errors);
    std::vector<std::pair<std::string, std::string>> toStore;
    attachUploads(c, rec, uploads, errors, toStore);
    if (!errors.empty()) return sendError(res, 400, "Failed to create record.", errors);
    if (!allowed(rules.create, rules.ownerField, rec, uid)) return sendError(res, 400, "Failed to create record.");
    if (Json dup = uniqueErrors(c, rec); !dup.empty()) return sendError(res, 400, "Failed to create record.", dup);
    const std::string t = now();
    rec["created"] = t;
    rec["updated"] = t;
    for (const auto& [name, bytes] : toStore) storeFile(c.name, id, name, bytes);
    const std::uint64_t seq = c.nextSeq++;
    c.index[id] = seq;
    c.rows[seq] = rec;
    saveCollection(c);
    broadcast(c, "create", rec);
    sendJson(res, 200, applyFieldsParam(present(c, rec, uid, parseExpand(req.get_param_value("expand"))), req.get_param_value("fields")));
  }

  void handleUpdate(const Request& req, Response& res, Collection& c, const std::string& rid) {
    Json body;
    std::vector<Upload> uploads;
    bool multipart = false;
    if (!readBody(req, body, uploads, multipart))
      return sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
    std::lock_guard lk(mu);
    const Rules rules = rulesFor(c.name);
    if (rules.update == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
    const auto uid = authOf(req);
    Json* stored = c.find(rid);
    if (!stored || !allowed(rules.update, rules.ownerField, *stored, uid)) return sendError(res, 404);
    Json rec = *stored;
    Json errors = Json::object();
    applyFields(c, rec, body, multipart, errors);
    std::vector<std::pair<std::string, std::string>> toStore;
    attachUploads(c, rec, uploads, errors, toStore);
    if (!errors.empty()) return sendError(res, 400, "Failed to update record.", errors);
    // An owned record cannot be handed to someone else.
    if (rules.update == Access::Owner && !allowed(Access::Owner, rules.ownerField, rec, uid)) return sendError(res, 404);
    if (Json dup = uniqueErrors(c, rec); !dup.empty()) return sendError(res, 400, "Failed to update record.", dup);
    rec["updated"] = now();
    for (const auto& [name, bytes] : toStore) storeFile(c.name, rid, name, bytes);
    dropReplacedFiles(c, *stored, &rec);
    *stored = rec;
    saveCollection(c);
    broadcast(c, "update", rec);
    sendJson(res, 200, applyFieldsParam(present(c, rec, uid, parseExpand(req.get_param_value("expand"))), req.get_param_value("fields")));
  }

  void eraseRecord(Collection& c, const std::string& rid) {
    auto it = c.index.find(rid);
    if (it == c.index.end()) return;
    const Json rec = c.rows[it->second];
    // Realtime access is judged on the record as it was; the event goes out once it is gone.
    dropReplacedFiles(c, rec, nullptr);
    c.rows.erase(it->second);
    c.index.erase(it);
    if (c.name == kUsers) {
      secrets.erase(rid);
      saveSecrets();
    }
    saveCollection(c);
    broadcast(c, "delete", rec);
  }

  void handleDelete(const Request& req, Response& res, Collection& c, const std::string& rid) {
    std::lock_guard lk(mu);
    const Rules rules = rulesFor(c.name);
    if (rules.del == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
    const auto uid = authOf(req);
    Json* rec = c.find(rid);
    if (!rec || !allowed(rules.del, rules.ownerField, *rec, uid)) return sendError(res, 404);
    eraseRecord(c, rid);
    res.status = 204;
  }

  void handleFile(const Request& req, Response& res, const std::string& coll, const std::string& rid, const std::string& name) {
    std::optional<std::string> bytes;
    {
      std::lock_guard lk(mu);
      Collection* c = collection(coll);
      Json* rec = c ? c->find(rid) : nullptr;
      bool referenced = false;
      if (rec)
        for (auto it = rec->begin(); it != rec->end(); ++it)
          for (const auto& n : namesIn(it.value())) referenced = referenced || n == name;
      if (referenced && safeFileName(name)) bytes = loadFile(c->name, rid, name);
    }
    if (!bytes) return sendError(res, 404);
    res.status = 200;
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", "default-src 'none'; media-src 'self'; style-src 'unsafe-inline'; sandbox");
    if (auto b = parseGoBool(req.get_param_value("download")); b && *b)
      res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content(*bytes, contentTypeFor(name));
  }

  // ---- dispatch ----
  void route(const Request& req, Response& res) {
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

    const auto seg = splitPath(path);
    if (seg.size() == 5 && seg[0] == "api" && seg[1] == "files" && m == "GET") return handleFile(req, res, seg[2], seg[3], seg[4]);
    if (seg.size() >= 4 && seg[0] == "api" && seg[1] == "collections") {
      Collection* c = nullptr;
      {
        std::lock_guard lk(mu);
        c = collection(seg[2]);
      }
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

  void handle(const Request& req, Response& res) {
    std::size_t entry;
    std::optional<Fault> fault;
    {
      std::lock_guard lk(mu);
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
      std::lock_guard lk(mu);
      log[entry - logDropped].end = tick++;
    };
    try {
      if (fault && fault->delay.count() > 0) {
        std::unique_lock lk(mu);
        cv.wait_for(lk, fault->delay, [&] { return stopping; });
      }
      if (fault && fault->status > 0) {
        sendJson(res, fault->status, fault->body ? *fault->body : errorBody(fault->status));
      } else {
        route(req, res);
      }
    } catch (const std::exception&) {
      sendError(res, 400);
    }
    finish();
  }
};

// ---------------------------------------------------------------------------------------------

DevServer::DevServer() : DevServer(Options{}) {}

DevServer::DevServer(Options options) : _impl(std::make_unique<Impl>()) { _impl->options = std::move(options); }

DevServer::~DevServer() { stop(); }

bool DevServer::start() {
  Impl& d = *_impl;
  if (d.running) return true;
  if (d.started) return false;
  d.started = true;
  std::string error;
  {
    std::lock_guard lk(d.mu);
    if (!d.load(error)) {
      std::cerr << "[devserver] " << error << "\n";
      return false;
    }
  }
  d.server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  d.server.set_payload_max_length(64 * 1024 * 1024);
  d.server.set_keep_alive_timeout(5);
  // The library's default also sets SO_REUSEPORT, which lets a second server share the port and split the traffic.
  d.server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Answers go out uncompressed, as PocketBase's do: the library would otherwise pick brotli at full
  // quality for any client that offers it, which took most of the time of a large list. The request
  // object belongs to the library and is not const itself; only the handler's view of it is.
  d.server.set_pre_routing_handler([](const Request& req, Response&) {
    const_cast<Request&>(req).headers.erase("Accept-Encoding");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [&d](const Request& req, Response& res) { d.handle(req, res); };
  d.server.Get(".*", handler);
  d.server.Post(".*", handler);
  d.server.Patch(".*", handler);
  d.server.Put(".*", handler);
  d.server.Delete(".*", handler);
  if (d.options.logRequests) {
    d.server.set_logger([](const Request& req, const Response& res) {
      // path only: queries can carry codes and states
      std::fprintf(stderr, "[devserver] %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }
  int port = d.options.port;
  if (port == 0) {
    port = d.server.bind_to_any_port(d.options.host);
    if (port <= 0) return false;
  } else if (!d.server.bind_to_port(d.options.host, port)) {
    return false;
  }
  d.boundPort = port;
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
    std::lock_guard lk(d.mu);
    d.stopping = true;
    for (auto& [id, c] : d.clients) c->closing = true;
  }
  d.cv.notify_all();
  d.server.stop();
  if (d.thread.joinable()) d.thread.join();
  d.running = false;
}

bool DevServer::isRunning() const { return _impl->running; }
int DevServer::port() const { return _impl->boundPort; }
std::string DevServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(_impl->boundPort.load()); }

void DevServer::setFault(const std::string& method, const std::string& pathPattern, Fault fault) {
  std::lock_guard lk(_impl->mu);
  auto& faults = _impl->faults;
  faults.erase(std::remove_if(faults.begin(), faults.end(), [&](const Impl::FaultEntry& e) { return e.method == method && e.pattern == pathPattern; }),
               faults.end());
  faults.push_back(Impl::FaultEntry{method, pathPattern, std::move(fault)});
}

void DevServer::clearFaults() {
  std::lock_guard lk(_impl->mu);
  _impl->faults.clear();
}

int DevServer::requestCount(const std::string& method, const std::string& pathPattern) const {
  std::lock_guard lk(_impl->mu);
  int n = 0;
  for (std::size_t i = std::max(_impl->logBase, _impl->logDropped); i < _impl->logDropped + _impl->log.size(); ++i) {
    const auto& e = _impl->log[i - _impl->logDropped];
    n += methodMatch(method, e.method) && globMatch(pathPattern, e.path) ? 1 : 0;
  }
  return n;
}

int DevServer::maxInFlight(const std::string& method, const std::string& pathPattern) const {
  std::lock_guard lk(_impl->mu);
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
  std::lock_guard lk(_impl->mu);
  _impl->logBase = _impl->logDropped + _impl->log.size();
}

void DevServer::dropRealtimeConnections() {
  {
    std::lock_guard lk(_impl->mu);
    for (auto& [id, c] : _impl->clients) c->closing = true;
  }
  _impl->cv.notify_all();
}

void DevServer::setRealtimeIdleTimeout(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lk(_impl->mu);
    _impl->idleTimeout = timeout;
  }
  _impl->cv.notify_all();
}

int DevServer::realtimeClientCount() const {
  std::lock_guard lk(_impl->mu);
  int n = 0;
  for (const auto& [id, c] : _impl->clients) n += c->closing ? 0 : 1;
  return n;
}

Json DevServer::createUser(const std::string& email, const std::string& password, const std::string& name) {
  std::lock_guard lk(_impl->mu);
  if (email.empty() || _impl->userByEmail(email)) return nullptr;  // e-mails are unique
  return _impl->newUser(email, name, password);
}

std::string DevServer::issueToken(const std::string& userId, std::chrono::seconds validity) const {
  std::lock_guard lk(_impl->mu);
  return _impl->makeToken(userId, validity);
}

std::optional<Json> DevServer::record(const std::string& collection, const std::string& id) const {
  std::lock_guard lk(_impl->mu);
  auto* c = _impl->collection(collection);
  Json* r = c ? c->find(id) : nullptr;
  if (!r) return std::nullopt;
  return *r;
}

std::vector<Json> DevServer::records(const std::string& collection) const {
  std::lock_guard lk(_impl->mu);
  std::vector<Json> out;
  if (auto* c = _impl->collection(collection))
    for (const auto& [seq, r] : c->rows) out.push_back(r);
  return out;
}

Json DevServer::putRecord(const std::string& collection, Json rec) {
  std::lock_guard lk(_impl->mu);
  auto* c = _impl->collection(collection);
  if (!c || !rec.is_object()) return nullptr;
  std::string id = rec.contains("id") && rec["id"].is_string() ? rec["id"].get<std::string>() : std::string();
  if (id.empty()) id = _impl->newId(*c);
  const std::string t = _impl->now();
  Json* existing = c->find(id);
  rec["id"] = id;
  rec["collectionId"] = c->id;
  rec["collectionName"] = c->name;
  if (!rec.contains("created")) rec["created"] = existing ? (*existing)["created"] : Json(t);
  rec["updated"] = t;
  if (existing) {
    *existing = rec;
  } else {
    const std::uint64_t seq = c->nextSeq++;
    c->index[id] = seq;
    c->rows[seq] = rec;
  }
  if (c->name == kUsers && !_impl->secrets.count(id)) {
    _impl->secrets[id] = Impl::Secret{hashPassword(randomString(30, kIdAlphabet)), randomString(50, kIdAlphabet)};
    _impl->saveSecrets();
  }
  _impl->saveCollection(*c);
  _impl->broadcast(*c, existing ? "update" : "create", rec);
  return rec;
}

bool DevServer::removeRecord(const std::string& collection, const std::string& id) {
  std::lock_guard lk(_impl->mu);
  auto* c = _impl->collection(collection);
  if (!c || !c->find(id)) return false;
  _impl->eraseRecord(*c, id);
  return true;
}

void DevServer::setLatestManifest(Json manifest) {
  std::lock_guard lk(_impl->mu);
  _impl->manifest = std::move(manifest);
}

}  // namespace pm::devserver
