#include "schema.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

namespace pm::devserver {

const FieldDef* CollectionDef::field(const std::string& n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

std::string Schema::defaultPath() { return PELLMOOR_SCHEMA_FILE; }

std::optional<Schema> Schema::load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the schema " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  const Json j = Json::parse(text.str(), nullptr, false);
  if (!j.is_array()) {
    error = "the schema " + path + " is not a list of collections";
    return std::nullopt;
  }
  auto s = parse(j, error);
  if (!s) error = path + ": " + error;
  return s;
}

namespace {

// "CREATE [UNIQUE] INDEX `idx` ON `coll` (`a`, `b`)" -> {a, b}; none for other indexes (or a partial one).
std::optional<std::vector<std::string>> indexColumns(const std::string& sql, bool unique) {
  static const std::regex uniqueIndex(R"(^\s*CREATE\s+UNIQUE\s+INDEX\s+[^(]*\(([^)]*)\)\s*$)",
                                      std::regex::icase);
  static const std::regex anyIndex(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX\s+[^(]*\(([^)]*)\)\s*$)",
                                   std::regex::icase);
  std::smatch m;
  if (!std::regex_match(sql, m, unique ? uniqueIndex : anyIndex)) return std::nullopt;
  std::vector<std::string> cols;
  std::string cur;
  for (char ch : m[m.size() - 1].str() + ",") {
    if (ch == ',') {
      if (!cur.empty()) cols.push_back(cur);
      cur.clear();
    } else if (ch != '`' && ch != ' ' && ch != '"') {
      cur += ch;
    }
  }
  return cols;
}

}  // namespace

std::optional<Schema> Schema::parse(const Json& j, std::string& error) {
  Schema s;
  static const char* ruleKeys[] = {"listRule", "viewRule", "createRule", "updateRule", "deleteRule"};
  for (const auto& cj : j) {
    CollectionDef c;
    c.name = cj.value("name", "");
    c.id = cj.value("id", "");
    c.type = cj.value("type", "base");
    for (const auto& fj : cj.value("fields", Json::array())) {
      FieldDef f;
      f.name = fj.value("name", "");
      f.type = fj.value("type", "");
      f.required = fj.value("required", false);
      f.system = fj.value("system", false);
      f.hidden = fj.value("hidden", false);
      f.onlyInt = fj.value("onlyInt", false);
      f.protectedFile = fj.value("protected", false);
      f.pattern = fj.value("pattern", "");
      if (fj.contains("min") && fj["min"].is_number()) f.min = fj["min"].get<double>();
      if (fj.contains("max") && fj["max"].is_number()) f.max = fj["max"].get<double>();
      f.maxSelect = fj.value("maxSelect", 1);
      if (f.type == "relation") f.target = fj.value("collectionId", "");  // resolved to a name below
      c.fields.push_back(std::move(f));
    }
    for (const auto& ij : cj.value("indexes", Json::array()))
      if (ij.is_string()) {
        if (auto cols = indexColumns(ij.get<std::string>(), true)) c.unique.push_back(std::move(*cols));
        if (auto cols = indexColumns(ij.get<std::string>(), false)) c.indexes.push_back(std::move(*cols));
      }
    for (int op = 0; op < 5; ++op) {
      const auto it = cj.find(ruleKeys[op]);
      if (it == cj.end() || it->is_null()) continue;
      std::string err;
      auto rule =
          Filter::parse(it->is_string() ? it->get<std::string>() : "", Filter::Options{.rule = true}, &err);
      if (!rule) {
        error = c.name + "." + ruleKeys[op] + ": " + err;
        return std::nullopt;
      }
      c.rules[op] = std::move(*rule);
    }
    s._collections.push_back(std::move(c));
  }
  for (auto& c : s._collections)
    for (auto& f : c.fields)
      if (f.type == "relation") {
        const CollectionDef* t = s.find(f.target);
        if (!t) {
          error = c.name + "." + f.name + ": no collection " + f.target;
          return std::nullopt;
        }
        f.target = t->name;
      }
  // A rule naming a field its collection lacks would quietly never hold.
  for (const auto& c : s._collections)
    for (int op = 0; op < 5; ++op)
      if (c.rules[op])
        for (const auto& name : c.rules[op]->fieldNames()) {
          std::string path = name.substr(0, name.find(':'));
          if (!knownField(s, c, path)) {
            error = c.name + "." + ruleKeys[op] + ": unknown field " + name;
            return std::nullopt;
          }
        }
  return s;
}

const CollectionDef* Schema::find(const std::string& nameOrId) const {
  for (const auto& c : _collections)
    if (c.name == nameOrId || c.id == nameOrId) return &c;
  return nullptr;
}

std::vector<std::string> Schema::names() const {
  std::vector<std::string> out;
  for (const auto& c : _collections) out.push_back(c.name);
  return out;
}

bool knownField(const Schema& schema, const CollectionDef& c, const std::string& path) {
  const CollectionDef* at = &c;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string seg = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const FieldDef* f = at->field(seg);
    if (!f || f->hidden) return false;
    if (dot == std::string::npos) return true;
    if (f->type != "relation") return false;
    at = schema.find(f->target);
    if (!at) return false;
    start = dot + 1;
  }
}

}  // namespace pm::devserver

namespace pm::devserver {

namespace {

std::optional<bool> goBool(const std::string& s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return std::nullopt;
}

std::string numberText(double v) {
  std::ostringstream out;
  out.precision(15);
  out << v;
  return out.str();
}

// ISO-8601 with "T" or a space, optional fraction, "Z", an offset or none (UTC).
std::optional<std::string> normalizeDate(const std::string& s) {
  static const std::regex re(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?(?:\.(\d+))?)?\s*(Z|z|[+-]\d{2}:?\d{2})?$)");
  std::smatch m;
  if (!std::regex_match(s, m, re)) return std::nullopt;
  std::tm t{};
  t.tm_year = std::stoi(m[1]) - 1900;
  t.tm_mon = std::stoi(m[2]) - 1;
  t.tm_mday = std::stoi(m[3]);
  t.tm_hour = m[4].matched ? std::stoi(m[4]) : 0;
  t.tm_min = m[5].matched ? std::stoi(m[5]) : 0;
  t.tm_sec = m[6].matched ? std::stoi(m[6]) : 0;
  if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60)
    return std::nullopt;
  std::string frac = m[7].matched ? m[7].str() : "";
  frac = (frac + "000").substr(0, 3);
  time_t secs = timegm(&t);
  if (m[8].matched && m[8].str() != "Z" && m[8].str() != "z") {
    std::string off = m[8].str();
    off.erase(std::remove(off.begin(), off.end(), ':'), off.end());
    const int sign = off[0] == '-' ? -1 : 1;
    secs -= sign * (std::stoi(off.substr(1, 2)) * 3600 + std::stoi(off.substr(3, 2)) * 60);
  }
  std::tm u{};
  gmtime_r(&secs, &u);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%sZ", u.tm_year + 1900, u.tm_mon + 1,
                u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec, frac.c_str());
  return std::string(buf);
}

}  // namespace

Json zeroValue(const FieldDef& f) {
  if (f.type == "number") return 0;
  if (f.type == "bool") return false;
  if (f.type == "json") return nullptr;
  if ((f.type == "relation" || f.type == "file" || f.type == "select") && f.maxSelect > 1)
    return Json::array();
  return "";
}

std::optional<Json> coerceValue(const FieldDef& f, const Json& v) {
  if (v.is_null()) return zeroValue(f);
  if (f.type == "number") {
    if (v.is_number()) return v;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (s.empty()) return 0;
      char* end = nullptr;
      const double d = std::strtod(s.c_str(), &end);
      if (end && *end == '\0') {
        if (d == static_cast<double>(static_cast<long long>(d)) &&
            s.find_first_of(".eE") == std::string::npos)
          return static_cast<long long>(d);
        return d;
      }
      return 0;
    }
    return 0;
  }
  if (f.type == "bool") {
    if (v.is_boolean()) return v;
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return goBool(v.get<std::string>()).value_or(false);
    return false;
  }
  if (f.type == "json") {
    return v;
  }
  if (f.type == "date") {
    if (!v.is_string()) return std::nullopt;
    const std::string s = v.get<std::string>();
    if (s.empty()) return Json("");
    auto d = normalizeDate(s);
    if (!d) return std::nullopt;
    return Json(*d);
  }
  if (f.maxSelect > 1 && (f.type == "relation" || f.type == "select")) {
    if (v.is_array()) return v;
    return Json::array({v});
  }
  // text, email, relation and select of one: the text of the value (the last of a list).
  if (v.is_string()) return v;
  if (v.is_number()) return numberText(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_array()) return v.empty() ? Json("") : coerceValue(f, v.back());
  return v.dump();
}

Json constraintError(const FieldDef& f, const Json& v) {
  auto err = [](const char* code, const char* message) { return Json{{"code", code}, {"message", message}}; };
  const bool empty = v.is_null() || (v.is_string() && v.get<std::string>().empty()) ||
                     (v.is_array() && v.empty()) || (v.is_number() && v.get<double>() == 0) ||
                     (v.is_boolean() && !v.get<bool>());
  if (f.required && empty) return err("validation_required", "Missing required value.");
  if (f.type == "number" && v.is_number() && f.min && v.get<double>() < *f.min)
    return err("validation_min_number", "Must be larger than the minimum.");
  if (empty) return nullptr;
  if (f.type == "text" && !f.pattern.empty() && v.is_string() &&
      !std::regex_search(v.get<std::string>(), std::regex(f.pattern)))
    return err("validation_invalid_format", "Invalid value format.");
  if (f.type == "number" && v.is_number()) {
    if (f.min && v.get<double>() < *f.min)
      return err("validation_min_number", "Must be larger than the minimum.");
    if (f.max && v.get<double>() > *f.max)
      return err("validation_max_number", "Must be less than the maximum.");
    if (f.onlyInt && v.get<double>() != static_cast<double>(static_cast<long long>(v.get<double>())))
      return err("validation_only_int_constraint", "Decimal numbers are not allowed.");
  }
  return nullptr;
}

}  // namespace pm::devserver
