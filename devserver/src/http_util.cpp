#include "http_util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace pm::devserver {

namespace {

std::string defaultMessage(int status) {
  switch (status) {
    case 401: return "Missing or invalid authentication.";
    case 403: return "You are not allowed to perform this request.";
    case 404: return "The requested resource wasn't found.";
    case 429: return "Too Many Requests.";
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
