#include "rules.h"

#include <algorithm>
#include <cstring>

namespace pm::devserver {

namespace {

bool sharedFigures(const std::string& c) {
  return c == "timer_state" || c == "user_stats" || c == "sessions" || c == "sleep_records" ||
         c == "screen_time_daily";
}

// A rule's view of one record and one request.
class RuleCheck : public RuleContext {
 public:
  RuleCheck(const CollectionDef& c, const Json& rec, Viewer& v, const Json& body)
      : _c(c), _rec(rec), _v(v), _body(body) {}

  Json value(const std::string& ident) const override {
    std::string path = ident;
    std::string modifier;
    if (const auto colon = path.find(':'); colon != std::string::npos) {
      modifier = path.substr(colon + 1);
      path.resize(colon);
    }
    if (path.rfind("@request.", 0) == 0) return request(path.substr(9), modifier);
    return follow(_c, _rec, path);
  }

  const std::vector<Json>& rows(const std::string& collection) const override { return _v.rows(collection); }
  const std::unordered_multimap<std::string, std::size_t>& index(const std::string& collection,
                                                                 const std::string& field) const override {
    return _v.index(collection, field);
  }

 private:
  Json request(const std::string& path, const std::string& modifier) const {
    if (path == "context") return _v.context;
    if (path == "method") return _v.method;
    if (path.rfind("auth.", 0) == 0) {
      if (!_v.uid()) return nullptr;
      // The caller's id is known without reading their record: a verified token names an existing user.
      if (path == "auth.id") return *_v.uid();
      const CollectionDef* users = _v.schema().find("users");
      return users ? follow(*users, _v.authRecord(), path.substr(5)) : Json(nullptr);
    }
    if (path.rfind("body.", 0) == 0) {
      const std::string key = path.substr(5);
      const auto it = _body.find(key);
      if (modifier == "isset") return it != _body.end();
      return it == _body.end() ? Json(nullptr) : *it;
    }
    if (path.rfind("query.", 0) == 0) {
      const auto it = _v.query.find(path.substr(6));
      return it == _v.query.end() ? Json(nullptr) : *it;
    }
    return nullptr;
  }

  // A field, or a path through relations: each step reads the related record. Only the value at the end is
  // copied: rules read several fields of every record an event or a list looks at.
  Json follow(const CollectionDef& start, const Json& rec, const std::string& path) const {
    const CollectionDef* c = &start;
    const Json* current = &rec;
    std::optional<Json> related;
    std::size_t from = 0;
    for (;;) {
      const std::size_t dot = path.find('.', from);
      const std::string seg = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
      const auto it = current->find(seg);
      if (dot == std::string::npos) return it == current->end() ? Json(nullptr) : *it;
      if (it == current->end()) return nullptr;
      const FieldDef* f = c->field(seg);
      if (!f || f->type != "relation" || !it->is_string() || it->get_ref<const std::string&>().empty())
        return nullptr;
      auto next = _v.db().get(f->target, it->get<std::string>());
      if (!next) return nullptr;
      c = _v.schema().find(f->target);
      related = std::move(next);
      current = &*related;
      from = dot + 1;
    }
  }

  const CollectionDef& _c;
  const Json& _rec;
  Viewer& _v;
  const Json& _body;
};

}  // namespace

const std::vector<Json>& Viewer::rows(const std::string& collection) {
  auto it = _rows.find(collection);
  if (it != _rows.end()) return it->second;
  auto& out = _rows[collection];
  for (auto& row : _db->rows(collection)) out.push_back(std::move(row.rec));
  return out;
}

const Json& Viewer::authRecord() {
  if (!_auth) {
    const auto rec = _uid ? _db->get("users", *_uid) : std::nullopt;
    _auth = rec ? *rec : Json::object();
  }
  return *_auth;
}

bool ruleHolds(const CollectionDef& c, Op op, const Json& rec, Viewer& v, const Json& body) {
  const auto& rule = c.rule(op);
  if (!rule) return false;
  return rule->matches(RuleCheck(c, rec, v, body));
}

bool canRead(const CollectionDef& c, const Json& rec, Viewer& v) {
  if (!v.memoize || !c.rule(Op::View)) return ruleHolds(c, Op::View, rec, v);
  auto [at, made] = v._readMemos.try_emplace(&c);
  Viewer::ReadMemo& memo = at->second;
  if (made) {
    memo.usable = true;
    for (std::string name : c.rule(Op::View)->fieldNames()) {
      name = name.substr(0, name.find(':'));
      if (name.find('.') != std::string::npos) memo.usable = false;
      if (std::find(memo.fields.begin(), memo.fields.end(), name) == memo.fields.end())
        memo.fields.push_back(std::move(name));
    }
  }
  if (!memo.usable) return ruleHolds(c, Op::View, rec, v);
  std::string key;
  for (const auto& f : memo.fields) {
    const auto it = rec.find(f);
    if (it == rec.end()) {
      key += '-';
      continue;
    }
    const std::string text = it->is_string() ? 's' + it->get_ref<const std::string&>() : 'j' + it->dump();
    key += std::to_string(text.size()) + ':' + text;
  }
  if (const auto known = memo.answers.find(key); known != memo.answers.end()) return known->second;
  // one entry per owner a client sees events of; past a bound it starts over
  if (memo.answers.size() >= 4096) memo.answers.clear();
  const bool holds = ruleHolds(c, Op::View, rec, v);
  memo.answers.emplace(std::move(key), holds);
  return holds;
}

bool isInviteCode(const std::string& code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char ch) {
           return ch != '\0' && std::strchr(kInviteAlphabet, ch);
         });
}

const std::vector<std::string>& maskableFields(const std::string& collection) {
  static const std::vector<std::string> none, place = {"lat", "lon", "location_id"}, email = {"email"};
  if (sharedFigures(collection)) return place;
  if (collection == "users") return email;
  return none;
}

const std::vector<std::string>& hiddenFields(const std::string& collection, const Json& rec,
                                             const Viewer& v) {
  auto view = [&](const char* key) {
    const auto it = rec.find(key);
    return it != rec.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                              : std::string_view();
  };
  return hiddenFields(collection, view("id"), view("user"), v);
}

const std::vector<std::string>& hiddenFields(const std::string& collection, std::string_view id,
                                             std::string_view user, const Viewer& v) {
  static const std::vector<std::string> none;
  if (sharedFigures(collection)) return v.is(user) ? none : maskableFields(collection);
  if (collection == "users") return v.is(id) ? none : maskableFields(collection);
  return none;
}

}  // namespace pm::devserver
