#include "http_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace pm::devserver {

namespace {

std::string defaultMessage(int status) {
  switch (status) {
    case 401: return "Missing or invalid authentication.";
    case 403: return "You are not allowed to perform this request.";
    case 404: return "The requested resource wasn't found.";
    case 413: return "The request body is too large.";
    case 429: return "Too Many Requests.";
    case 503: return "Service unavailable.";
    default: return "Something went wrong while processing your request.";
  }
}

}  // namespace

bool jsonDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Json parseJsonCapped(std::string_view text) {
  if (!jsonDepthWithin(text)) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

namespace {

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

}  // namespace

// Sockets marked in `skip` (open realtime streams) cost no system call: with thousands of streams open the
// search stays short.
int findRequestSocket(const httplib::Request& req, const std::vector<bool>& skip) {
  std::vector<int> ignored;
  return findRequestSocket(req, skip, ignored, false);
}

int findRequestSocket(const httplib::Request& req, const std::vector<bool>& skip, std::vector<int>& peerPorts,
                      bool trusted) {
  rlimit limit{};
  const int maxFd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 1u << 20 ? static_cast<int>(limit.rlim_cur) : 1 << 16;
  for (int fd = 3; fd < maxFd; ++fd) {
    const auto at = static_cast<std::size_t>(fd);
    if (at < skip.size() && skip[at]) continue;
    if (trusted && at < peerPorts.size() && peerPorts[at] > 0 && peerPorts[at] != req.remote_port) continue;
    sockaddr_storage peer{}, local{};
    socklen_t pl = sizeof peer, ll = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    int peerPort = -1, localPort = -1;
    const std::string peerAddr = addressText(peer, peerPort);
    if (peerPorts.size() <= at) peerPorts.resize(at + 1024);
    peerPorts[at] = peerPort;
    if (peerPort != req.remote_port || peerAddr != req.remote_addr) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    addressText(local, localPort);
    if (localPort == req.local_port) return fd;
  }
  return -1;
}

void stopReading(const httplib::Request& req) {
  const int fd = findRequestSocket(req, {});
  if (fd < 0) return;
  // A read shutdown does not stop data already queued from being read, so the descriptor is pointed at
  // /dev/null instead: the library reads the end of the stream and closes it, which closes the connection.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  ::dup3(null, fd, O_CLOEXEC);
  ::close(null);
}

void logLine(const std::string& tag, const std::string& text) { std::fprintf(stderr, "[%s] %s\n", tag.c_str(), text.c_str()); }

void sendStoreError(httplib::Response& res) { sendError(res, 500, "Failed to store the change; nothing was changed."); }

std::string textAt(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool trueAt(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

std::string dumpJson(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json errorBody(int status, const std::string& message, Json data) {
  return Json{{"status", status}, {"message", message.empty() ? defaultMessage(status) : message}, {"data", std::move(data)}};
}

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dumpJson(body), "application/json");
}

void sendJsonText(httplib::Response& res, int status, std::string text) {
  // as set_content does, without copying the text
  res.status = status;
  res.body = std::move(text);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message, Json data) {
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

namespace {

// One level of a `fields` list: the keys it keeps, each with what it keeps below (dotted paths into `expand`)
// and an `:excerpt(max[, ellipsis])` of its text.
struct FieldsNode {
  bool all = false;
  std::map<std::string, FieldsNode> children;
  std::optional<std::pair<std::size_t, bool>> excerpt;
};

// Plain text of at most `max` characters (UTF-8), markup left out and spaces folded.
std::string excerptOf(const std::string& html, std::size_t max, bool ellipsis) {
  std::string text;
  bool inTag = false, space = false;
  for (char ch : html) {
    if (ch == '<') inTag = true;
    else if (ch == '>') inTag = false;
    else if (!inTag) {
      const bool ws = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r';
      if (ws) space = !text.empty();
      else {
        if (space) text += ' ';
        space = false;
        text += ch;
      }
    }
  }
  std::size_t chars = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max) {
      cut = i;
      break;
    }
    ++chars;
  }
  if (cut == text.size()) return text;
  return text.substr(0, cut) + (ellipsis ? "..." : "");
}

Json pick(const Json& value, const FieldsNode& node);

Json pickObject(const Json& record, const FieldsNode& node) {
  if (node.all && node.children.empty()) return record;
  Json out = Json::object();
  for (auto it = record.begin(); it != record.end(); ++it) {
    const auto child = node.children.find(it.key());
    if (child != node.children.end()) out[it.key()] = pick(it.value(), child->second);
    else if (node.all) out[it.key()] = it.value();
  }
  return out;
}

Json pick(const Json& value, const FieldsNode& node) {
  if (node.excerpt && value.is_string())
    return excerptOf(value.get<std::string>(), node.excerpt->first, node.excerpt->second);
  if (node.children.empty() && !node.all) return value;
  if (value.is_object()) return pickObject(value, node);
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(pick(v, node));
    return out;
  }
  return value;
}

}  // namespace

Json applyFieldsParam(const Json& record, const std::string& fields) {
  if (fields.empty()) return record;
  FieldsNode root;
  std::size_t start = 0;
  while (start <= fields.size()) {
    // Commas inside the excerpt's parentheses belong to it.
    std::size_t end = start;
    int depth = 0;
    while (end < fields.size() && (fields[end] != ',' || depth > 0)) {
      if (fields[end] == '(') ++depth;
      else if (fields[end] == ')') --depth;
      ++end;
    }
    std::string item = fields.substr(start, end - start);
    item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }), item.end());
    std::optional<std::pair<std::size_t, bool>> excerpt;
    if (const auto colon = item.find(':'); colon != std::string::npos) {
      const std::string mod = item.substr(colon + 1);
      item.resize(colon);
      long long max = 0;
      char ell[8] = {0};
      if (std::sscanf(mod.c_str(), "excerpt(%lld,%7[^)])", &max, ell) >= 1 && max > 0)
        excerpt = std::make_pair(static_cast<std::size_t>(max), parseGoBool(ell).value_or(false));
    }
    FieldsNode* at = &root;
    std::size_t from = 0;
    while (!item.empty()) {
      const auto dot = item.find('.', from);
      const std::string key = item.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
      if (key == "*") {
        at->all = true;
        break;
      }
      at = &at->children[key];
      if (dot == std::string::npos) {
        at->excerpt = excerpt;
        break;
      }
      from = dot + 1;
    }
    start = end + 1;
  }
  return pickObject(record, root);
}

int readCappedBody(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t multipartCap,
                   httplib::Request& out) {
  // Neither a length nor a transfer coding: the request has no body (HTTP/1.1). Reading one would wait for
  // a close the client never sends.
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) return 0;
  const bool multipart = req.is_multipart_form_data();
  const std::size_t cap = multipart ? multipartCap : kMaxJsonBody;
  // A declared length past the cap is refused before a byte of the body is read.
  if (req.has_header("Content-Length")) {
    const std::string declared = req.get_header_value("Content-Length");
    long long n = 0;
    if (!parseIntStrict(declared, n) || n < 0) return 400;
    if (static_cast<unsigned long long>(n) > cap) return 413;
  }
  std::size_t total = 0;
  bool tooLarge = false;
  auto fits = [&](std::size_t n) {
    total += n;
    tooLarge = total > cap;
    return !tooLarge;
  };
  bool ok;
  if (multipart) {
    std::vector<httplib::MultipartFormData> parts;
    ok = reader(
        [&](const httplib::MultipartFormData& header) {
          parts.push_back(header);
          return parts.size() <= CPPHTTPLIB_MULTIPART_FORM_DATA_FILE_MAX_COUNT;
        },
        [&](const char* data, std::size_t n) {
          if (parts.empty() || !fits(n)) return false;
          parts.back().content.append(data, n);
          return true;
        });
    for (auto& part : parts) out.files.emplace(part.name, std::move(part));
  } else {
    ok = reader([&](const char* data, std::size_t n) {
      if (!fits(n)) return false;
      out.body.append(data, n);
      return true;
    });
    if (ok && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
      httplib::detail::parse_query_text(out.body, out.params);
  }
  if (tooLarge) return 413;
  return ok ? 0 : 400;
}

bool readBody(const httplib::Request& req, Json& fields, std::vector<Upload>& uploads, bool& multipart) {
  fields = Json::object();
  multipart = req.is_multipart_form_data();
  if (multipart) {
    for (const auto& [name, part] : req.files) {
      if (!part.filename.empty()) {
        uploads.push_back(Upload{name, part.filename, part.content});
      } else if (name == "@jsonPayload") {
        const Json j = parseJsonCapped(part.content);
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
  fields = parseJsonCapped(req.body);
  return fields.is_object();
}

}  // namespace pm::devserver
