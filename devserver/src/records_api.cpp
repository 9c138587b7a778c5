#include "server_impl.h"

#include "collections.h"
#include "files.h"
#include <algorithm>
#include <random>
#include <set>

namespace pm::devserver {

Json DevServer::Impl::present(const Collection& c, const Json& rec, const std::optional<std::string>& uid, const ExpandTree& expand) {
  return presentFrom(store, c, rec, uid, expand, 0);
}

Json DevServer::Impl::presentFrom(Store& db, const Collection& c, const Json& rec, const std::optional<std::string>& uid,
                                  const ExpandTree& expand, int depth) {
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
        const auto t = db.get(tc.name, idv.get<std::string>());
        if (!t || !allowed(r.view, r.ownerField, *t, uid)) return std::nullopt;
        return presentFrom(db, tc, *t, uid, sub, depth + 1);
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

// Applies submitted fields (with the +/- modifiers) to the record; field errors go to `errors`.
void DevServer::Impl::applyFields(const Collection& c, Json& rec, const Json& body, bool fromMultipart, Json& errors) {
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
        const Json n = parseJsonCapped(s);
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

void DevServer::Impl::attachUploads(const Collection& c, Json& rec, std::vector<Upload>& uploads, Json& errors, std::vector<std::pair<std::string, std::string>>& toStore) {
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
Json DevServer::Impl::uniqueErrors(const Collection& c, const Json& rec) {
  Json errors = Json::object();
  const std::string rid = textAt(rec, "id");
  for (const auto& fields : uniqueIndexes(c.name)) {
    auto value = [](const Json& r, const std::string& f) {
      auto it = r.find(f);
      return it == r.end() ? Json(nullptr) : *it;
    };
    // Every unique index starts with the owner: its index narrows the rows to compare.
    const bool byUser = fields.front() == "user" && rec.contains("user") && rec["user"].is_string();
    for (const auto& [seq, other] : byUser ? store.rows(c.name, "user", rec["user"].get<std::string>()) : store.rows(c.name)) {
      if (textAt(other, "id") == rid) continue;
      if (std::all_of(fields.begin(), fields.end(), [&](const std::string& f) { return value(other, f) == value(rec, f); })) {
        for (const auto& f : fields) errors[f] = fieldError("validation_not_unique", "Value must be unique.");
        break;
      }
    }
  }
  return errors;
}

// The rows a list can show, narrowed by index where the rule or the filter names one owner: the rule's owner
// for an owner-only list, else a top-level `column = 'value'` of the filter. The rule and the filter still
// run over every candidate.
std::vector<Store::Row> DevServer::Impl::candidateRows(Store& db, const Collection& c, const Rules& rules, const std::optional<std::string>& uid,
                                                       const Filter& filter) {
  if (rules.list == Access::Owner) {
    if (!uid) return {};
    if (Store::indexedColumn(rules.ownerField)) return db.rows(c.name, rules.ownerField, *uid);
  }
  for (const char* column : {"id", "user", "user_id", "group_id"})
    if (const auto value = filter.equalityOn(column)) return db.rows(c.name, column, *value);
  return db.rows(c.name);
}

// The indexed column and value that alone decide which rows a list shows: an owner's own list without a filter
// or with the filter naming that owner, or a list open to the caller whose whole filter is one equality on an
// indexed column.
std::optional<std::pair<std::string, std::string>> DevServer::Impl::indexOnlyMatch(const Rules& rules, const std::optional<std::string>& uid,
                                                                                    const Filter& filter) {
  const auto only = filter.soleEquality();
  if (rules.list == Access::Owner) {
    if (!uid || !Store::indexedColumn(rules.ownerField)) return std::nullopt;
    if (filter.empty() || (only && only->first == rules.ownerField && only->second == *uid))
      return std::make_pair(rules.ownerField, *uid);
    return std::nullopt;
  }
  if (!allowed(rules.list, rules.ownerField, Json::object(), uid)) return std::nullopt;
  if (only && Store::indexedColumn(only->first)) return only;
  return std::nullopt;
}

void DevServer::Impl::handleList(const Request& req, Response& res, Collection& c) {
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

  const Rules rules = rulesFor(c.name);
  if (rules.list == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
  ReadAccess db(*this);
  const auto uid = authOf(db.store(), req);
  const ExpandTree expand = parseExpand(req.get_param_value("expand"));
  const std::string fields = req.get_param_value("fields");
  // The answer is written out after the lock is let go.
  auto answer = [&](Json items, long long total) {
    db.release();
    sendJson(res, 200,
             Json{{"page", page},
                  {"perPage", perPage},
                  {"totalItems", skipTotal ? -1 : total},
                  {"totalPages", skipTotal ? -1 : (total + perPage - 1) / perPage},
                  {"items", std::move(items)}});
  };

  // When the index alone decides which rows match and the sort is by stored columns, the page comes straight
  // from the database and only its rows are read.
  const auto indexed = indexOnlyMatch(rules, uid, *filter);
  if (indexed && std::all_of(sort->begin(), sort->end(), [](const SortField& f) { return Store::orderColumn(f.field); })) {
    std::vector<Store::Order> order;
    for (const auto& f : *sort) order.push_back(Store::Order{f.field, f.descending});
    Json items = Json::array();
    for (const auto& row : db.store().page(c.name, indexed->first, indexed->second, order, perPage, (page - 1) * perPage))
      items.push_back(applyFieldsParam(presentFrom(db.store(), c, row.rec, uid, expand, 0), fields));
    return answer(std::move(items), skipTotal ? -1 : db.store().count(c.name, indexed->first, indexed->second));
  }

  struct Row {
    std::int64_t seq;
    const Json* rec;
    std::uint32_t random;
  };
  const std::vector<Store::Row> candidates = candidateRows(db.store(), c, rules, uid, *filter);
  std::vector<Row> rows;
  std::mt19937 rng(std::random_device{}());
  for (const auto& [seq, rec] : candidates)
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
  Json items = Json::array();
  const std::size_t first = static_cast<std::size_t>((page - 1) * perPage);
  for (std::size_t i = first; i < rows.size() && i < first + static_cast<std::size_t>(perPage); ++i)
    items.push_back(applyFieldsParam(presentFrom(db.store(), c, *rows[i].rec, uid, expand, 0), fields));
  answer(std::move(items), static_cast<long long>(rows.size()));
}

void DevServer::Impl::handleView(const Request& req, Response& res, Collection& c, const std::string& rid) {
  const Rules rules = rulesFor(c.name);
  if (rules.view == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
  ReadAccess db(*this);
  const auto uid = authOf(db.store(), req);
  const auto rec = db.store().get(c.name, rid);
  if (!rec || !allowed(rules.view, rules.ownerField, *rec, uid)) return sendError(res, 404);
  const Json shown = applyFieldsParam(presentFrom(db.store(), c, *rec, uid, parseExpand(req.get_param_value("expand")), 0),
                                      req.get_param_value("fields"));
  db.release();
  sendJson(res, 200, shown);
}

bool DevServer::Impl::beginWrite(const Request& req, Response& res, const Collection& c, Access Rules::*op,
                                 std::unique_lock<DataMutex>& lk, WriteRequest& w) {
  if (!readBody(req, w.body, w.uploads, w.multipart)) {
    sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
    return false;
  }
  lk.lock();
  w.rules = rulesFor(c.name);
  if (w.rules.*op == Access::Locked) {
    sendError(res, 403, "Only superusers can perform this action.");
    return false;
  }
  w.uid = authOf(req);
  return true;
}

bool DevServer::Impl::applyWrite(Response& res, const Collection& c, Json& rec, WriteRequest& w, Json errors,
                                 const char* message) {
  applyFields(c, rec, w.body, w.multipart, errors);
  attachUploads(c, rec, w.uploads, errors, w.toStore);
  if (errors.empty()) return true;
  sendError(res, 400, message, errors);
  return false;
}

void DevServer::Impl::handleCreate(const Request& req, Response& res, Collection& c) {
  std::unique_lock lk(mu, std::defer_lock);
  WriteRequest w;
  if (!beginWrite(req, res, c, &Rules::create, lk, w)) return;
  const Json& body = w.body;
  Json errors = Json::object();
  std::string id;
  if (body.contains("id") && !(body["id"].is_string() && body["id"].get<std::string>().empty())) {
    if (!body["id"].is_string() || !isRecordId(body["id"].get<std::string>())) {
      errors["id"] = fieldError("validation_invalid_format", "Invalid value format.");
    } else {
      id = body["id"].get<std::string>();
      if (store.exists(c.name, id)) errors["id"] = fieldError("validation_not_unique", "Value must be unique.");
    }
  }
  if (id.empty()) id = newId(c);
  Json rec{{"collectionId", c.id}, {"collectionName", c.name}, {"id", id}};
  if (!applyWrite(res, c, rec, w, errors, "Failed to create record.")) return;
  if (!allowed(w.rules.create, w.rules.ownerField, rec, w.uid)) return sendError(res, 400, "Failed to create record.");
  if (Json dup = uniqueErrors(c, rec); !dup.empty()) return sendError(res, 400, "Failed to create record.", dup);
  const std::string t = now();
  rec["created"] = t;
  rec["updated"] = t;
  if (!storeFiles(c, id, w.toStore)) return sendStoreError(res);
  Transaction tx(store);
  if (!tx.ok() || !store.insert(c.name, rec) || !tx.commit()) {
    removeFiles(c, id, w.toStore);
    return sendStoreError(res);
  }
  broadcast(c, "create", rec);
  const Json shown = applyFieldsParam(present(c, rec, w.uid, parseExpand(req.get_param_value("expand"))), req.get_param_value("fields"));
  lk.unlock();
  sendJson(res, 200, shown);
}

void DevServer::Impl::handleUpdate(const Request& req, Response& res, Collection& c, const std::string& rid) {
  std::unique_lock lk(mu, std::defer_lock);
  WriteRequest w;
  if (!beginWrite(req, res, c, &Rules::update, lk, w)) return;
  const auto stored = store.get(c.name, rid);
  if (!stored || !allowed(w.rules.update, w.rules.ownerField, *stored, w.uid)) return sendError(res, 404);
  Json rec = *stored;
  if (!applyWrite(res, c, rec, w, Json::object(), "Failed to update record.")) return;
  // An owned record cannot be handed to someone else.
  if (w.rules.update == Access::Owner && !allowed(Access::Owner, w.rules.ownerField, rec, w.uid)) return sendError(res, 404);
  if (Json dup = uniqueErrors(c, rec); !dup.empty()) return sendError(res, 400, "Failed to update record.", dup);
  rec["updated"] = now();
  if (!storeFiles(c, rid, w.toStore)) return sendStoreError(res);
  Transaction tx(store);
  if (!tx.ok() || !store.update(c.name, rec) || !tx.commit()) {
    removeFiles(c, rid, w.toStore);
    return sendStoreError(res);
  }
  dropReplacedFiles(c, *stored, &rec);
  broadcast(c, "update", rec);
  const Json shown = applyFieldsParam(present(c, rec, w.uid, parseExpand(req.get_param_value("expand"))), req.get_param_value("fields"));
  lk.unlock();
  sendJson(res, 200, shown);
}

bool DevServer::Impl::eraseRecord(Collection& c, const std::string& rid) {
  const auto rec = store.get(c.name, rid);
  if (!rec) return false;
  Transaction tx(store);
  if (!tx.ok() || !store.remove(c.name, rid) || (c.name == kUsers && !store.removeSecret(rid)) || !tx.commit()) return false;
  if (c.name == kUsers) {
    std::lock_guard lk(tokenMu);
    verifiedTokens.clear();
  }
  // Realtime access is judged on the record as it was; the event goes out once it is gone.
  dropReplacedFiles(c, *rec, nullptr);
  broadcast(c, "delete", *rec);
  return true;
}

void DevServer::Impl::handleDelete(const Request& req, Response& res, Collection& c, const std::string& rid) {
  std::lock_guard lk(mu);
  const Rules rules = rulesFor(c.name);
  if (rules.del == Access::Locked) return sendError(res, 403, "Only superusers can perform this action.");
  const auto uid = authOf(req);
  const auto rec = store.get(c.name, rid);
  if (!rec || !allowed(rules.del, rules.ownerField, *rec, uid)) return sendError(res, 404);
  if (!eraseRecord(c, rid)) return sendStoreError(res);
  res.status = 204;
}

}  // namespace pm::devserver
