#include "server_impl.h"

#include "collections.h"
#include "files.h"
#include <algorithm>
#include <random>
#include <set>

namespace pm::devserver {

namespace {
// The list's answer around its items' JSON text, in the order its fields always have.
std::string listText(long long page, long long perPage, long long total, long long pages,
                     const std::string& items) {
  std::string text =
      dumpJson(Json{{"page", page}, {"perPage", perPage}, {"totalItems", total}, {"totalPages", pages}});
  text.pop_back();
  text += ",\"items\":";
  text += items;
  text += '}';
  return text;
}
}  // namespace

Json DevServer::Impl::present(const Collection& c, const Json& rec, const std::optional<std::string>& uid, const ExpandTree& expand) {
  Viewer v(store, *schema, uid);
  return presentFrom(store, c, rec, v, expand, 0);
}

Json DevServer::Impl::presentFrom(Store& db, const Collection& c, const Json& rec, Viewer& v, const ExpandTree& expand, int depth) {
  Json out = rec;
  for (const auto& f : hiddenFields(c.name, rec, v)) out.erase(f);
  if (!expand.children.empty() && depth < 6) {
    Json ex = Json::object();
    for (const auto& [field, sub] : expand.children) {
      const FieldDef* def = c.def->field(field);
      auto it = rec.find(field);
      if (!def || def->type != "relation" || it == rec.end()) continue;
      Collection& tc = collections[def->target];
      auto one = [&](const Json& idv) -> std::optional<Json> {
        if (!idv.is_string()) return std::nullopt;
        const auto t = db.get(tc.name, idv.get<std::string>());
        if (!t || !canRead(*tc.def, *t, v)) return std::nullopt;
        return presentFrom(db, tc, *t, v, sub, depth + 1);
      };
      if (it->is_array()) {
        Json arr = Json::array();
        for (const auto& x : *it)
          if (auto p = one(x)) arr.push_back(*p);
        if (!arr.empty()) ex[field] = arr;
      } else if (auto p = one(*it)) {
        ex[field] = *p;
      }
    }
    if (!ex.empty()) out["expand"] = ex;
  }
  return out;
}

// Applies submitted fields (with the +/- modifiers) to the record; field errors go to `errors`. Fields the
// record lacks take their zero value, and every field is checked against its constraints.
void DevServer::Impl::applyFields(const Collection& c, Json& rec, const Json& body, bool fromMultipart,
                                  Json& errors) const {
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
    // Keys that name no field are left out, as PocketBase does; the others take the field's type.
    const FieldDef* def = c.def->field(key);
    if (!def || def->system || def->type == "autodate") continue;
    Json value = it.value();
    if (def->type == "json" && fromMultipart && value.is_string()) {
      const Json parsed = parseJsonCapped(value.get<std::string>());
      if (!parsed.is_discarded()) value = parsed;
    } else if (def->type != "file" && !((mod || prepend) && (def->maxSelect > 1 || value.is_array()))) {
      auto cast = coerceValue(*def, value);
      if (!cast) {
        errors[key] = fieldError(def->type == "date" ? "validation_invalid_date" : "validation_invalid_value",
                                 "Invalid value.");
        continue;
      }
      value = *cast;
    }
    Json& cur = rec[key];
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
      } else if (mod == '-' && cur.is_string() &&
                 fileExists(c.name, textAt(rec, "id"), cur.get<std::string>())) {
        // A field holding one file loses it when it is named; other names change nothing.
        const Json items = value.is_array() ? value : Json::array({value});
        if (std::find(items.begin(), items.end(), cur) != items.end()) cur = "";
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
  struct Added {
    std::vector<std::string> own, before, after;
  };
  std::map<std::string, Added> byField;
  for (auto& up : uploads) {
    std::string field = up.field;
    char mod = 0;
    if (field.size() > 1 && (field.back() == '+' || field.back() == '-')) {
      mod = field.back();
      field.pop_back();
    } else if (field.size() > 1 && field.front() == '+') {
      mod = 'p';
      field.erase(0, 1);
    }
    if (!validFieldName(field)) continue;
    if (const FieldDef* def = c.def->field(field); !def || def->type != "file") continue;
    if (mod == '-') {
      // Files are removed by name; an upload here would be lost.
      errors[field] =
          fieldError("validation_invalid_value", "Name the files to remove; an upload cannot remove one.");
      continue;
    }
    if (up.content.size() > kMaxFileSize) {
      errors[field] = fieldError("validation_file_size_limit", "Failed to upload - the file is too large.");
      continue;
    }
    const std::string stored = storedFileName(up.originalName);
    toStore.emplace_back(stored, std::move(up.content));
    Added& added = byField[field];
    (mod == '+' ? added.after : mod == 'p' ? added.before : added.own).push_back(stored);
  }
  for (auto& [field, added] : byField) {
    if (added.before.empty() && added.after.empty()) {
      // The field's own uploads replace its files: one file is a name, several a list.
      rec[field] = added.own.size() == 1 ? Json(added.own.front()) : Json(added.own);
      continue;
    }
    std::vector<std::string> names = added.before;
    std::vector<std::string> middle = added.own;
    if (middle.empty()) {
      const auto current = rec.find(field);
      if (current != rec.end()) middle = namesIn(*current);
    }
    for (auto& name : middle)
      if (!name.empty()) names.push_back(std::move(name));
    names.insert(names.end(), added.after.begin(), added.after.end());
    rec[field] = Json(names);
  }
}

// Field errors for a record that would break a unique index (the record itself excluded).
Json DevServer::Impl::uniqueErrors(const Collection& c, const Json& rec) {
  Json errors = Json::object();
  const std::string rid = textAt(rec, "id");
  for (const auto& fields : c.def->unique) {
    // Fields kept outside the record (a user's token key) are this server's to keep unique.
    if (std::any_of(fields.begin(), fields.end(), [&](const std::string& f) { return !rec.contains(f); }))
      continue;
    auto value = [](const Json& r, const std::string& f) {
      auto it = r.find(f);
      return it == r.end() ? Json(nullptr) : *it;
    };
    // An indexed field of the index narrows the rows to compare.
    const auto narrow = std::find_if(fields.begin(), fields.end(), [&](const std::string& f) {
      return Store::indexedColumn(f) && rec.contains(f) && rec[f].is_string();
    });
    const auto candidates = narrow != fields.end() ? store.rows(c.name, *narrow, rec[*narrow].get<std::string>()) : store.rows(c.name);
    for (const auto& [seq, other] : candidates) {
      if (textAt(other, "id") == rid) continue;
      if (std::all_of(fields.begin(), fields.end(), [&](const std::string& f) { return value(other, f) == value(rec, f); })) {
        for (const auto& f : fields) errors[f] = fieldError("validation_not_unique", "Value must be unique.");
        break;
      }
    }
  }
  return errors;
}

void DevServer::Impl::handleList(const Request& req, Response& res, Collection& c) {
  if (listLane) return listLane->run([&] { listRecords(req, res, c); });
  listRecords(req, res, c);
}

void DevServer::Impl::listRecords(const Request& req, Response& res, Collection& c) {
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
  if (!c.def->rule(Op::List)) return sendError(res, 403, "Only superusers can perform this action.");
  // PocketBase refuses what names no field of the collection.
  for (const auto& name : filter->fieldNames())
    if (!knownField(*schema, *c.def, name)) return sendError(res, 400, "Invalid filter parameters.");
  for (const auto& f : *sort)
    if (f.field != "@random" && f.field != "@rowid" && !knownField(*schema, *c.def, f.field))
      return sendError(res, 400, "Invalid sort parameters.");

  ReadAccess db(*this, ReadAccess::Kind::List);
  const auto uid = authOf(db.store(), req);
  Viewer viewer(db.store(), *schema, uid);
  for (const auto& [k, v] : req.params) viewer.query[k] = v;
  const ExpandTree expand = parseExpand(req.get_param_value("expand"));
  const std::string fields = req.get_param_value("fields");
  // The answer is written out after the lock is let go.
  auto answerText = [&](const std::string& items, long long total) {
    db.release();
    sendJsonText(res, 200,
                 listText(page, perPage, skipTotal ? -1 : total,
                          skipTotal ? -1 : (total + perPage - 1) / perPage, items));
  };
  auto answer = [&](Json items, long long total) { answerText(dumpJson(items), total); };

  const auto only = filter->soleEquality();
  const Filter& rule = *c.def->rule(Op::List);
  // A top-level equality of the filter on an indexed column narrows the rows by index.
  Store::Where where;
  bool filterInQuery = filter->empty();
  // When the narrowing column is the only field of the record the rule reads, the rule holds for every narrowed
  // row or for none, and is decided once.
  bool ruleInQuery = rule.empty();
  for (const char* column : {"id", "user", "user_id", "group_id"}) {
    if (const auto value = filter->equalityOn(column)) {
      where = Store::Where{std::string(column) + " = ?", {*value}};
      if (std::string_view(column) != "id") where.owner = std::make_pair(std::string(column), *value);
      filterInQuery = only && only->first == column;
      const auto read = rule.fieldNames();
      if (!ruleInQuery &&
          std::all_of(read.begin(), read.end(), [&](const std::string& f) { return f == column; })) {
        if (!ruleHolds(*c.def, Op::List, Json{{column, *value}}, viewer)) return answer(Json::array(), 0);
        ruleInQuery = true;
      }
      break;
    }
  }

  // Fields hidden from the caller in a record read as absent to the filter and the sort, so neither can tell
  // what they hold.
  const auto& maskable = maskableFields(c.name);
  const bool filterMasks = std::any_of(maskable.begin(), maskable.end(),
                                       [&](const std::string& f) { return filter->references(f); });
  const bool sortMasks = std::any_of(sort->begin(), sort->end(), [&](const SortField& f) {
    return std::find(maskable.begin(), maskable.end(), f.field) != maskable.end();
  });
  // The filter and the sort run in the query when they name only fields of the collection the database
  // compares as the filter engine does; their names in the query are the schema's.
  auto sqlField = [&](const std::string& name) -> std::optional<Filter::SqlField> {
    const FieldDef* def = c.def->field(name);
    if (!def || def->hidden || def->maxSelect > 1) return std::nullopt;
    using Kind = Filter::SqlField::Kind;
    if (def->type == "number") return Filter::SqlField{Kind::Number, def->name};
    if (def->type == "bool") return Filter::SqlField{Kind::Bool, def->name};
    if (def->type == "text" || def->type == "email" || def->type == "date" || def->type == "autodate" ||
        def->type == "relation")
      return Filter::SqlField{Kind::Text, def->name};
    return std::nullopt;
  };
  if (!filterInQuery && !filterMasks) {
    if (auto sql = filter->toSql(sqlField)) {
      where = Store::both(where, Store::Where{sql->text, std::move(sql->params)});
      filterInQuery = true;
    }
  }
  std::vector<Store::Order> order;
  bool sortInQuery = !sortMasks;
  for (const auto& f : *sort) {
    if (!sortInQuery) break;
    if (Store::orderColumn(f.field)) order.push_back(Store::Order{f.field, f.descending});
    else if (const auto field = sqlField(f.field))
      order.push_back(Store::Order{field->name, f.descending, true});
    else sortInQuery = false;
  }

  // When the query alone decides which rows match and in what order, the page comes straight from the
  // database and only its rows are read.
  if (ruleInQuery && filterInQuery && sortInQuery && expand.children.empty() && fields.empty()) {
    // Records the caller sees whole go out as stored, unparsed.
    std::string items = "[";
    std::int64_t total = -1;
    for (const auto& row : db.store().selectText(c.name, where, order, perPage, (page - 1) * perPage,
                                                 skipTotal ? nullptr : &total)) {
      if (items.size() > 1) items += ',';
      if (hiddenFields(c.name, row.id, row.user, viewer).empty()) {
        items += row.text;
        continue;
      }
      const Json rec = Json::parse(row.text, nullptr, false);
      if (rec.is_object()) items += dumpJson(presentFrom(db.store(), c, rec, viewer, expand, 0));
      else if (items.size() > 1) items.pop_back();  // as select() leaves out what is not a record
    }
    items += ']';
    return answerText(items, total);
  }
  if (ruleInQuery && filterInQuery && sortInQuery) {
    Json items = Json::array();
    for (const auto& row : db.store().select(c.name, where, order, perPage, (page - 1) * perPage))
      items.push_back(applyFieldsParam(presentFrom(db.store(), c, row.rec, viewer, expand, 0), fields));
    return answer(std::move(items), skipTotal ? -1 : db.store().count(c.name, where));
  }

  auto hiddenIn = [&](const Json& rec, const std::string& field) {
    const auto& hidden = hiddenFields(c.name, rec, viewer);
    return std::find(hidden.begin(), hidden.end(), field) != hidden.end();
  };
  struct Row {
    std::int64_t seq;
    const Json* rec;
    std::uint32_t random;
  };
  const std::vector<Store::Row> candidates =
      db.store().select(c.name, where, sortInQuery ? order : std::vector<Store::Order>{}, -1, 0);
  std::vector<Row> rows;
  std::mt19937 rng(std::random_device{}());
  for (const auto& [seq, rec] : candidates) {
    if (!ruleInQuery && !ruleHolds(*c.def, Op::List, rec, viewer)) continue;
    bool match = true;
    if (!filterInQuery && filterMasks && !hiddenFields(c.name, rec, viewer).empty()) {
      Json masked = rec;
      for (const auto& f : hiddenFields(c.name, rec, viewer)) masked.erase(f);
      match = filter->matches(masked);
    } else if (!filterInQuery) {
      match = filter->matches(rec);
    }
    if (match) rows.push_back(Row{seq, &rec, static_cast<std::uint32_t>(rng())});
  }
  // rows the query sorted stay in its order
  if (!sortInQuery)
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      for (const auto& f : *sort) {
        int cmp = 0;
        if (f.field == "@rowid") cmp = a.seq < b.seq ? -1 : (a.seq > b.seq ? 1 : 0);
        else if (f.field == "@random") cmp = a.random < b.random ? -1 : (a.random > b.random ? 1 : 0);
        else {
          // References, not copies: a copied text per comparison made large sorted lists crawl.
          static const Json absent(nullptr);
          const bool maskableField = std::find(maskable.begin(), maskable.end(), f.field) != maskable.end();
          const auto av = a.rec->find(f.field), bv = b.rec->find(f.field);
          const Json& x = av == a.rec->end() || (maskableField && hiddenIn(*a.rec, f.field)) ? absent : *av;
          const Json& y = bv == b.rec->end() || (maskableField && hiddenIn(*b.rec, f.field)) ? absent : *bv;
          cmp = compareForSort(x, y);
        }
        if (cmp != 0) return f.descending ? cmp > 0 : cmp < 0;
      }
      return false;
    });
  Json items = Json::array();
  const std::size_t first = static_cast<std::size_t>((page - 1) * perPage);
  for (std::size_t i = first; i < rows.size() && i < first + static_cast<std::size_t>(perPage); ++i)
    items.push_back(applyFieldsParam(presentFrom(db.store(), c, *rows[i].rec, viewer, expand, 0), fields));
  answer(std::move(items), static_cast<long long>(rows.size()));
}

void DevServer::Impl::handleView(const Request& req, Response& res, Collection& c, const std::string& rid) {
  if (!c.def->rule(Op::View)) return sendError(res, 403, "Only superusers can perform this action.");
  ReadAccess db(*this, ReadAccess::Kind::View);
  Viewer viewer(db.store(), *schema, authOf(db.store(), req));
  for (const auto& [k, v] : req.params) viewer.query[k] = v;
  auto text = db.store().getText(c.name, rid);
  const auto rec = text ? Json::parse(*text, nullptr, false) : Json(Json::value_t::discarded);
  if (!rec.is_object() || !canRead(*c.def, rec, viewer)) return sendError(res, 404);
  const ExpandTree expand = parseExpand(req.get_param_value("expand"));
  const std::string fields = req.get_param_value("fields");
  if (expand.children.empty() && fields.empty() && hiddenFields(c.name, rec, viewer).empty()) {
    db.release();
    return sendJsonText(res, 200, std::move(*text));  // as stored
  }
  const Json shown = applyFieldsParam(presentFrom(db.store(), c, rec, viewer, expand, 0), fields);
  db.release();
  sendJson(res, 200, shown);
}

bool DevServer::Impl::readWrite(const Request& req, Response& res, WriteRequest& w) {
  if (readBody(req, w.body, w.uploads, w.multipart)) return true;
  sendError(res, 400, "Failed to load the submitted data due to invalid formatting.");
  return false;
}

bool DevServer::Impl::beginWrite(const Request& req, Response& res, const Collection& c, Op op,
                                 std::unique_lock<DataMutex>& lk, WriteRequest& w) {
  lk.lock();
  if (!c.def->rule(op)) {
    sendError(res, 403, "Only superusers can perform this action.");
    return false;
  }
  w.uid = authOf(req);
  return true;
}

bool DevServer::Impl::applyWrite(Response& res, const Collection& c, Json& rec, WriteRequest& w, Json errors,
                                 const char* message) {
  const bool creating = !rec.contains("created");
  applyFields(c, rec, w.body, w.multipart, errors);
  attachUploads(c, rec, w.uploads, errors, w.toStore);
  for (const auto& f : c.def->fields) {
    if (f.system || f.type == "autodate" || f.type == "password") continue;
    if (!rec.contains(f.name) || (rec[f.name].is_null() && f.type != "json")) rec[f.name] = zeroValue(f);
    if (!creating && !w.body.contains(f.name)) continue;  // an update answers for what it sends
    if (errors.contains(f.name)) continue;
    if (Json e = constraintError(f, rec[f.name]); !e.is_null()) errors[f.name] = e;
  }
  if (errors.empty()) return true;
  sendError(res, 400, message, errors);
  return false;
}

bool DevServer::Impl::checkCreate(Response& res, const Collection& c, Json& rec, const WriteRequest& w, Viewer& v) {
  auto refuse = [&](Json errors = Json::object()) {
    sendError(res, 400, "Failed to create record.", errors);
    return false;
  };
  if (!ruleHolds(*c.def, Op::Create, rec, v, w.body)) return refuse();
  if (c.name == "group_members") {
    rec.erase("invite_code");  // checked by the rule, not kept
  }
  if (Json dup = uniqueErrors(c, rec); !dup.empty()) return refuse(dup);
  return true;
}

void DevServer::Impl::handleCreate(const Request& req, Response& res, Collection& c) {
  WriteRequest w;
  if (readWrite(req, res, w)) runWrite(res, [&] { create(req, res, c, w); });
}

void DevServer::Impl::create(const Request& req, Response& res, Collection& c, WriteRequest& w) {
  std::unique_lock lk(mu, std::defer_lock);
  if (!beginWrite(req, res, c, Op::Create, lk, w)) return;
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
  Viewer viewer(store, *schema, w.uid);
  viewer.method = "POST";
  if (!checkCreate(res, c, rec, w, viewer)) return;
  const std::string t = now();
  rec["created"] = t;
  rec["updated"] = t;
  if (!storeFiles(c, id, w.toStore)) return sendStoreError(res);
  Transaction tx(store);
  std::string text;
  if (!tx.ok() || !store.insert(c.name, rec, &text) || !tx.commit()) {
    removeFiles(c, id, w.toStore);
    return sendStoreError(res);
  }
  if (Batch* b = pending(); b && !w.toStore.empty())
    b->onRollback.push_back([this, &c, id, files = w.toStore] { removeFiles(c, id, files); });
  broadcast(c, "create", rec, &text);
  answerWrite(req, res, c, rec, w.uid, std::move(text), lk);
}

void DevServer::Impl::handleUpdate(const Request& req, Response& res, Collection& c, const std::string& rid) {
  WriteRequest w;
  if (readWrite(req, res, w)) runWrite(res, [&] { update(req, res, c, rid, w); });
}

void DevServer::Impl::update(const Request& req, Response& res, Collection& c, const std::string& rid,
                             WriteRequest& w) {
  std::unique_lock lk(mu, std::defer_lock);
  if (!beginWrite(req, res, c, Op::Update, lk, w)) return;
  const auto stored = store.get(c.name, rid);
  Viewer viewer(store, *schema, w.uid);
  viewer.method = "PATCH";
  if (!stored || !ruleHolds(*c.def, Op::Update, *stored, viewer, w.body)) return sendError(res, 404);
  // The fields a group record may change are named in its rule; files are none of them.
  const bool groupRecord = c.name == "group_members" || c.name == "group_rules";
  if (groupRecord && !w.uploads.empty()) return sendError(res, 404);
  Json rec = *stored;
  if (!applyWrite(res, c, rec, w, Json::object(), "Failed to update record.")) return;
  if (Json dup = uniqueErrors(c, rec); !dup.empty()) return sendError(res, 400, "Failed to update record.", dup);
  rec["updated"] = now();
  if (!storeFiles(c, rid, w.toStore)) return sendStoreError(res);
  Transaction tx(store);
  std::string text;
  if (!tx.ok() || !store.update(c.name, rec, &text) || !tx.commit()) {
    removeFiles(c, rid, w.toStore);
    return sendStoreError(res);
  }
  if (Batch* b = pending(); b && !w.toStore.empty())
    b->onRollback.push_back([this, &c, rid, files = w.toStore] { removeFiles(c, rid, files); });
  whenCommitted([this, &c, before = *stored, rec] { dropReplacedFiles(c, before, &rec); });
  broadcast(c, "update", rec, &text);
  answerWrite(req, res, c, rec, w.uid, std::move(text), lk);
}

void DevServer::Impl::answerWrite(const Request& req, Response& res, const Collection& c, const Json& rec,
                                  const std::optional<std::string>& uid, std::string stored,
                                  std::unique_lock<DataMutex>& lk) {
  const ExpandTree expand = parseExpand(req.get_param_value("expand"));
  const std::string fields = req.get_param_value("fields");
  if (expand.children.empty() && fields.empty() &&
      hiddenFields(c.name, rec, Viewer(store, *schema, uid)).empty()) {
    lk.unlock();
    return sendJsonText(res, 200, std::move(stored));
  }
  const Json shown = applyFieldsParam(present(c, rec, uid, expand), fields);
  lk.unlock();
  sendJson(res, 200, shown);
}

bool DevServer::Impl::eraseRecord(Collection& c, const std::string& rid) {
  const auto rec = store.get(c.name, rid);
  if (!rec) return false;
  Collection& groups = collections["groups"];
  Collection& members = collections["group_members"];
  Collection& goals = collections["group_rules"];
  Collection& links = collections["study_links"];
  std::vector<std::pair<Collection*, Json>> doomed{{&c, *rec}};
  auto alreadyDoomed = [&](const Collection& k, const std::string& id) {
    return std::any_of(doomed.begin(), doomed.end(), [&](const auto& d) { return d.first == &k && textAt(d.second, "id") == id; });
  };
  auto addGroup = [&](const std::string& gid) {
    const auto g = store.get(groups.name, gid);
    if (g && !alreadyDoomed(groups, gid)) doomed.emplace_back(&groups, *g);
    for (auto& row : store.rows(members.name, "group_id", gid))
      if (!alreadyDoomed(members, textAt(row.rec, "id"))) doomed.emplace_back(&members, std::move(row.rec));
    for (auto& row : store.rows(goals.name, "group_id", gid)) doomed.emplace_back(&goals, std::move(row.rec));
  };
  // Groups that the memberships going now leave without members go with them.
  auto emptiedGroups = [&]() {
    std::vector<std::string> gids;
    for (const auto& [k, r] : doomed)
      if (k == &members && std::find(gids.begin(), gids.end(), textAt(r, "group_id")) == gids.end()) gids.push_back(textAt(r, "group_id"));
    for (const auto& gid : gids) {
      if (gid.empty() || gid == kPublicGroupId || alreadyDoomed(groups, gid)) continue;
      const auto left = store.rows(members.name, "group_id", gid);
      if (std::all_of(left.begin(), left.end(), [&](const Store::Row& m) { return alreadyDoomed(members, textAt(m.rec, "id")); })) addGroup(gid);
    }
  };
  if (c.name == groups.name) {
    doomed.clear();
    addGroup(rid);
  } else if (c.name == kUsers) {
    for (auto& row : store.rows(members.name, "user_id", rid)) doomed.emplace_back(&members, std::move(row.rec));
    const Store::Where either{"json_extract(data, '$.from_user') = ? OR json_extract(data, '$.to_user') = ?", {rid, rid}};
    for (auto& row : store.select(links.name, either, {}, -1, 0)) doomed.emplace_back(&links, std::move(row.rec));
    emptiedGroups();
  } else if (c.name == members.name) {
    emptiedGroups();
  }
  // Realtime access is judged on the records as they are; the events go out once they are gone.
  std::vector<Outgoing> events;
  for (const auto& [k, r] : doomed) {
    auto e = eventsFor(*k, "delete", r);
    events.insert(events.end(), std::make_move_iterator(e.begin()), std::make_move_iterator(e.end()));
  }
  Transaction tx(store);
  bool ok = tx.ok();
  for (const auto& [k, r] : doomed) ok = ok && store.remove(k->name, textAt(r, "id"));
  if (!ok || (c.name == kUsers && !store.removeSecret(rid)) || !tx.commit()) return false;
  if (c.name == kUsers) {
    // at once, not at the commit: the writes after this one in the same transaction must not take the user's
    // tokens as valid
    std::lock_guard lk(tokenMu);
    verifiedTokens.clear();
  }
  whenCommitted([this, &c, &members, rid, doomed = std::move(doomed)] {
    if (c.name == kUsers) {
      {
        std::lock_guard lk(tokenMu);
        verifiedTokens.clear();
      }
      // a deleted user's streams are a guest's from now on
      std::lock_guard rt(rtMu);
      for (auto& [cid, client] : clients)
        if (client->uid == rid) client->uid.reset();
    }
    if (std::any_of(doomed.begin(), doomed.end(), [&](const auto& d) { return d.first == &members; }))
      rtViewers.clear();
    for (const auto& [k, r] : doomed) dropReplacedFiles(*k, r, nullptr);
  });
  deliver(std::move(events));
  return true;
}

void DevServer::Impl::handleDelete(const Request& req, Response& res, Collection& c, const std::string& rid) {
  runWrite(res, [&] { erase(req, res, c, rid); });
}

void DevServer::Impl::erase(const Request& req, Response& res, Collection& c, const std::string& rid) {
  std::lock_guard lk(mu);
  if (!c.def->rule(Op::Delete)) return sendError(res, 403, "Only superusers can perform this action.");
  Viewer viewer(store, *schema, authOf(req));
  viewer.method = "DELETE";
  const auto rec = store.get(c.name, rid);
  if (!rec || !ruleHolds(*c.def, Op::Delete, *rec, viewer)) return sendError(res, 404);
  if (!eraseRecord(c, rid)) return sendStoreError(res);
  res.status = 204;
}

}  // namespace pm::devserver
