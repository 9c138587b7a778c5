#include "store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

namespace pm::devserver {

namespace {

constexpr const char* kOwnerColumns[] = {"user", "user_id", "group_id"};
// The log starts over past 256 MB (pages of 4 KB); a file left larger than 64 MB is cut back once writes pause.
constexpr int kMaxLogFrames = 65536;
constexpr std::uintmax_t kKeptLogBytes = 64u * 1024 * 1024;
// A copy that found no more than this many new pages is the last before the RESTART.
constexpr int kFewLogFrames = 256;
constexpr std::size_t kMaxStatements = 512;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Waits for another connection's lock in steps of 100 microseconds, up to five seconds. SQLite's own time-out
// sleeps in steps of up to 100 ms, which a request then waited out behind the server's lock.
int waitBriefly(void*, int attempt) {
  if (attempt >= 50000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

// The checkpointer gives up after 10 ms: a checkpoint that starts the log over holds the writer's lock while
// it waits for the readers, and under steady lists that wait kept writes out for seconds.
int waitForCheckpoint(void*, int attempt) {
  if (attempt >= 100) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

// The owner column's value: a relation id is text; anything else is not indexed.
std::optional<std::string> ownerValue(const Json& rec, const char* column) {
  auto it = rec.find(column);
  if (it == rec.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string columnText(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

void bindText(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void bindValue(sqlite3_stmt* st, int i, const Json& v) {
  if (v.is_string()) bindText(st, i, v.get_ref<const std::string&>());
  else if (v.is_boolean()) sqlite3_bind_int(st, i, v.get<bool>() ? 1 : 0);
  else if (v.is_number_integer()) sqlite3_bind_int64(st, i, v.get<std::int64_t>());
  else if (v.is_number()) sqlite3_bind_double(st, i, v.get<double>());
  else sqlite3_bind_null(st, i);
}

// SQLite's memory statistics take one lock of the process on every allocation, which the writer and the
// readers' connections contended for; nothing here reads them. Set before SQLite's first use.
void configureSqlite() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Resets the statement when the caller is done with it, whatever path it leaves by.
struct Reset {
  sqlite3_stmt* st;
  ~Reset() {
    if (st) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  }
};

}  // namespace

Store::~Store() {
  if (_checkpointer.joinable()) {
    {
      std::lock_guard lk(_checkpointMu);
      _closing = true;
    }
    _checkpointCv.notify_all();
    _checkpointer.join();
  }
  for (auto& [sql, st] : _statements) sqlite3_finalize(st);
  if (_db) sqlite3_close(_db);
}

bool Store::indexedColumn(const std::string& field) {
  if (field == "id") return true;
  for (const char* c : kOwnerColumns)
    if (field == c) return true;
  return false;
}

bool Store::addIndex(const std::string& coll, const std::vector<std::string>& fields) {
  std::string columns, name = "ix_" + coll;
  for (const auto& f : fields) {
    if (f.empty() || !std::all_of(f.begin(), f.end(), [](char ch) {
          return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
        }))
      return false;
    if (!columns.empty()) columns += ", ";
    // the expression a sort by the field names in select()
    columns += indexedColumn(f) ? f : "json_extract(data, '$." + f + "')";
    name += "_" + f;
  }
  const std::string& indexName = name;
  return !columns.empty() && exec("CREATE INDEX IF NOT EXISTS " + quoted(indexName) + " ON " + quoted(coll) +
                                  " (" + columns + ")");
}

bool Store::open(const std::string& path, const std::vector<std::string>& collections, std::string& error) {
  configureSqlite();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + (_db ? sqlite3_errmsg(_db) : "out of memory");
    return false;
  }
  sqlite3_busy_handler(_db, waitBriefly, nullptr);
  // WAL with synchronous=NORMAL, as PocketBase runs it: a commit is in the log before it is answered, so a
  // crash or kill of the server loses no answered write; only a power cut can lose the last ones.
  // A page cache of 8 MB keeps the indexes and recent rows of a large account out of read calls.
  bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") && exec("PRAGMA foreign_keys=OFF") &&
            exec("PRAGMA cache_size=-8192") && exec("BEGIN");
  ok = ok && exec("CREATE TABLE IF NOT EXISTS _auth (id TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL, token_key TEXT NOT NULL)") &&
       exec("CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
  for (const auto& name : collections) {
    if (!ok) break;
    ok = exec("CREATE TABLE IF NOT EXISTS " + quoted(name) +
              " (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, created TEXT NOT NULL DEFAULT '',"
              " updated TEXT NOT NULL DEFAULT '', user TEXT, user_id TEXT, group_id TEXT)");
    // An owner's rows come out of the index in the order they were made: a list of them sorted by `created`
    // read every one of their rows from the table to sort them. (It replaces the owner's index of earlier files.)
    for (const char* c : kOwnerColumns)
      ok = ok && exec("DROP INDEX IF EXISTS " + quoted("idx_" + name + "_" + c)) &&
           exec("CREATE INDEX IF NOT EXISTS " + quoted("idx_" + name + "_" + c + "_created") + " ON " +
                quoted(name) + " (" + c + ", created)");
  }
  ok = ok && exec("COMMIT");
  if (!ok) {
    error = "cannot prepare " + path + ": " + _error;
    return false;
  }
  // The log's file keeps its size when the log starts over: cutting it back was left to the first commit after,
  // which waited a tenth of a second and more for the file system.
  if (path != ":memory:" && exec("PRAGMA wal_autocheckpoint=0") && exec("PRAGMA journal_size_limit=-1"))
    _checkpointer = std::thread([this, path] { checkpointLoop(path); });
  return true;
}

void Store::checkpointLoop(std::string path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_handler(db, waitBriefly, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);  // reads the header: knows the log
  sqlite3_busy_handler(db, waitForCheckpoint, nullptr);
  std::unique_lock lk(_checkpointMu);
  auto retryAt = std::chrono::steady_clock::time_point();
  int lastFrames = -1;  // the log's size at the last look
  while (!_closing) {
    _checkpointCv.wait_for(lk, std::chrono::milliseconds(200));
    lk.unlock();
    // PASSIVE copies what no reader needs and never waits for the writer. Under steady writes the log would
    // never start over, so past a size one RESTART waits its turn, copies what is left and lets the next write
    // start the log over. It holds the writes out while it copies and syncs, which on a busy disk took tens of
    // milliseconds, so it is rare (a log of 256 MB), what came meanwhile is copied again first, in passes that
    // each find less, and it waits for readers 10 ms at most: when they still keep it from finishing it tries
    // again a second later.
    int logFrames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
    if (logFrames > kMaxLogFrames && std::chrono::steady_clock::now() >= retryAt) {
      for (int pass = 0; pass < 4 && copied == logFrames; ++pass) {
        const int before = logFrames;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
        if (logFrames - before <= kFewLogFrames) break;
      }
      // A read that began before the last copy keeps the RESTART waiting with the writes held: new reads wait
      // while those under way end (the writes go on meanwhile), and for the RESTART.
      {
        std::unique_lock rk(_readMu);
        _readsHeld = true;
        _readCv.wait_for(rk, std::chrono::milliseconds(50), [&] { return _reading == 0; });
      }
      const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
      {
        std::lock_guard rk(_readMu);
        _readsHeld = false;
      }
      _readCv.notify_all();
      if (rc == SQLITE_BUSY) retryAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    } else if (logFrames == lastFrames && logFrames == copied) {
      // Nothing written since the last look and all of it copied: a log file grown large is cut back now,
      // where no write waits for it.
      std::error_code ec;
      const auto bytes = std::filesystem::file_size(path + "-wal", ec);
      if (!ec && bytes > kKeptLogBytes)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    lastFrames = logFrames;
    lk.lock();
  }
  lk.unlock();
  sqlite3_close(db);
}

void Store::enterRead() {
  std::unique_lock lk(_readMu);
  _readCv.wait(lk, [&] { return !_readsHeld; });
  ++_reading;
}

void Store::leaveRead() {
  {
    std::lock_guard lk(_readMu);
    --_reading;
  }
  _readCv.notify_all();
}

bool Store::openReader(const std::string& path, const Store& writer) {
  _versions = writer._versions;
  if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return false;
  sqlite3_busy_handler(_db, waitBriefly, nullptr);
  return exec("PRAGMA query_only=1") && exec("PRAGMA cache_size=-2048");
}

bool Store::fail() {
  _error = _db ? sqlite3_errmsg(_db) : "not open";
  return false;
}

bool Store::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  _error = message ? message : sqlite3_errmsg(_db);
  sqlite3_free(message);
  return false;
}

sqlite3_stmt* Store::prepare(const std::string& sql) {
  if (!_db) return nullptr;
  auto it = _statements.find(sql);
  if (it != _statements.end()) return it->second;
  // Sort orders make many texts; the cache starts over rather than grow with what clients ask. Every statement
  // is run to its end by the method that prepared it, so none is in use here.
  if (_statements.size() >= kMaxStatements) {
    for (auto& [text, old] : _statements) sqlite3_finalize(old);
    _statements.clear();
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    fail();
    return nullptr;
  }
  _statements.emplace(sql, st);
  return st;
}

bool Store::step(sqlite3_stmt* st) {
  if (!st) return false;
  Reset reset{st};
  const int rc = sqlite3_step(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? true : fail();
}

std::optional<Json> Store::get(const std::string& coll, const std::string& id) {
  const auto text = getText(coll, id);
  if (!text) return std::nullopt;
  Json rec = Json::parse(*text, nullptr, false);
  if (!rec.is_object()) return std::nullopt;
  return rec;
}

std::optional<std::string> Store::getText(const std::string& coll, const std::string& id) {
  sqlite3_stmt* st = prepare("SELECT data FROM " + quoted(coll) + " WHERE id = ?1");
  if (!st) return std::nullopt;
  Reset reset{st};
  bindText(st, 1, id);
  if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
  return columnText(st, 0);
}

bool Store::exists(const std::string& coll, const std::string& id) {
  sqlite3_stmt* st = prepare("SELECT 1 FROM " + quoted(coll) + " WHERE id = ?1");
  if (!st) return false;
  Reset reset{st};
  bindText(st, 1, id);
  return sqlite3_step(st) == SQLITE_ROW;
}

std::vector<Store::Row> Store::rows(const std::string& coll, const std::string& column, const std::string& value) {
  std::vector<Row> out;
  std::string sql = "SELECT rowid, data FROM " + quoted(coll);
  if (!column.empty()) {
    if (!indexedColumn(column)) return out;
    sql += " WHERE " + column + " = ?1";
  }
  sqlite3_stmt* st = prepare(sql + " ORDER BY rowid");
  if (!st) return out;
  Reset reset{st};
  if (!column.empty()) bindText(st, 1, value);
  while (sqlite3_step(st) == SQLITE_ROW) {
    Json rec = Json::parse(columnText(st, 1), nullptr, false);
    if (rec.is_object()) out.push_back(Row{sqlite3_column_int64(st, 0), std::move(rec)});
  }
  return out;
}

std::int64_t Store::count(const std::string& coll) {
  sqlite3_stmt* st = prepare("SELECT count(*) FROM " + quoted(coll));
  if (!st) return 0;
  Reset reset{st};
  return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

bool Store::orderColumn(const std::string& field) {
  return field == "created" || field == "updated" || field == "id" || field == "@rowid";
}

Store::Where Store::both(Where a, const Where& b) {
  if (a.sql.empty()) return b;
  if (b.sql.empty()) return a;
  a.sql = "(" + a.sql + ") AND (" + b.sql + ")";
  a.params.insert(a.params.end(), b.params.begin(), b.params.end());
  if (!a.owner) a.owner = b.owner;
  return a;
}

std::string Store::ownerKey(const std::string& coll, const std::string& column, const std::string& value) {
  std::string key = coll;
  key += '\0';
  key += column;
  key += '\0';
  key += value;
  return key;
}

std::uint64_t Store::Versions::of(const std::string& owner) {
  std::lock_guard lk(mu);
  const auto it = byOwner.find(owner);
  return it == byOwner.end() ? 0 : it->second;
}

void Store::Versions::step(const std::set<std::string>& owners) {
  std::lock_guard lk(mu);
  for (const auto& o : owners) ++byOwner[o];
}

void Store::touch(const std::string& coll, const std::string* id, const Json* rec) {
  if (id) {
    sqlite3_stmt* st = prepare("SELECT user, user_id, group_id FROM " + quoted(coll) + " WHERE id = ?1");
    if (st) {
      Reset reset{st};
      bindText(st, 1, *id);
      if (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < 3; ++i)
          if (sqlite3_column_type(st, i) != SQLITE_NULL)
            _touched.insert(ownerKey(coll, kOwnerColumns[i], columnText(st, i)));
    }
  }
  if (rec)
    for (const char* c : kOwnerColumns)
      if (auto v = ownerValue(*rec, c)) _touched.insert(ownerKey(coll, c, *v));
}

std::optional<std::string> Store::orderClause(const std::vector<Order>& order) {
  std::string orderBy = " ORDER BY ";
  for (const auto& o : order) {
    if (o.field) {
      // a field of the record: its name comes from the schema, and is checked again before it goes in
      if (o.column.empty() || !std::all_of(o.column.begin(), o.column.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
          }))
        return std::nullopt;
      orderBy += "json_extract(data, '$." + o.column + "')" + (o.descending ? " DESC, " : ", ");
      continue;
    }
    if (!orderColumn(o.column)) return std::nullopt;
    orderBy += (o.column == "@rowid" ? std::string("rowid") : o.column) + (o.descending ? " DESC, " : ", ");
  }
  return orderBy + "rowid";
}

sqlite3_stmt* Store::pageStatement(const std::string& coll, const Where& where,
                                   const std::vector<Order>& order, std::int64_t limit, std::int64_t offset,
                                   const char* columns) {
  const std::string table = quoted(coll);
  const std::string condition = where.sql.empty() ? std::string() : " WHERE " + where.sql;
  const auto clause = orderClause(order);
  if (!clause) return nullptr;
  const std::string& orderBy = *clause;
  std::string sql;
  if (limit < 0 && order.empty()) {
    // Every row, put in insertion order below: sorting here would carry each record through the sorter.
    sql = std::string("SELECT ") + columns + " FROM " + table + condition;
  } else {
    // The page is picked by row number and sort columns alone; only its own rows are then read whole. Rows
    // spread over many owners made a sorter of whole records cost several times the list of one owner.
    sql = std::string("SELECT ") + columns + " FROM " + table + " WHERE rowid IN (SELECT rowid FROM " +
          table + condition + orderBy + " LIMIT ? OFFSET ?)" + orderBy;
  }
  sqlite3_stmt* st = prepare(sql);
  if (!st) return nullptr;
  int i = 1;
  for (const auto& p : where.params) bindValue(st, i++, p);
  if (!(limit < 0 && order.empty())) {
    sqlite3_bind_int64(st, i++, limit);
    sqlite3_bind_int64(st, i, offset);
  }
  return st;
}

std::vector<Store::Row> Store::select(const std::string& coll, const Where& where,
                                      const std::vector<Order>& order, std::int64_t limit,
                                      std::int64_t offset) {
  std::vector<Row> out;
  sqlite3_stmt* st = pageStatement(coll, where, order, limit, offset, "rowid, data");
  if (!st) return out;
  Reset reset{st};
  while (sqlite3_step(st) == SQLITE_ROW) {
    Json rec = Json::parse(columnText(st, 1), nullptr, false);
    if (rec.is_object()) out.push_back(Row{sqlite3_column_int64(st, 0), std::move(rec)});
  }
  if (limit < 0 && order.empty()) std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.seq < b.seq; });
  return out;
}

std::vector<Store::TextRow> Store::selectText(const std::string& coll, const Where& where,
                                              const std::vector<Order>& order, std::int64_t limit,
                                              std::int64_t offset, std::int64_t* total) {
  std::vector<TextRow> out;
  const auto orderBy = orderClause(order);
  if (!orderBy || limit < 0 || !_db) return out;
  // The page's row numbers come in order from the condition and the sort columns alone; the records are then
  // read by row number, each once: sorting the page's records again read each of them twice. (Counting in the
  // same query made it sort every matching row instead of reading the owner's in index order.)
  const std::string table = quoted(coll);
  // Both reads see the same state of the database.
  struct Snapshot {
    Store& s;
    bool own;
    ~Snapshot() {
      if (own) s.exec("COMMIT");
    }
  } snapshot{*this, sqlite3_get_autocommit(_db) != 0 && exec("BEGIN")};
  sqlite3_stmt* st =
      prepare("SELECT rowid FROM " + table + (where.sql.empty() ? std::string() : " WHERE " + where.sql) +
              *orderBy + " LIMIT ? OFFSET ?");
  if (!st) return out;
  // The owner's count before the read and after its first step, which fixed what it sees: the same even count
  // means no change of the owner's rows committed around it, and a total kept at that count is this read's.
  std::string owner, totalKey;
  std::uint64_t version = 1;
  if (total && where.owner) {
    owner = ownerKey(coll, where.owner->first, where.owner->second);
    version = _versions->of(owner);
  }
  std::vector<std::int64_t> seqs;
  {
    Reset reset{st};
    int i = 1;
    for (const auto& p : where.params) bindValue(st, i++, p);
    sqlite3_bind_int64(st, i++, limit);
    sqlite3_bind_int64(st, i, offset);
    while (sqlite3_step(st) == SQLITE_ROW) seqs.push_back(sqlite3_column_int64(st, 0));
  }
  const bool steady = !owner.empty() && version % 2 == 0 && _versions->of(owner) == version;
  if (steady) {
    totalKey = coll + '\0' + where.sql;
    for (const auto& p : where.params) totalKey += '\0' + p.dump();
    std::lock_guard lk(_versions->mu);
    const auto it = _versions->totals.find(totalKey);
    if (it != _versions->totals.end() && it->second.version == version) *total = it->second.count;
    else totalKey += '\1';  // not known yet
  }
  if (total && (totalKey.empty() || totalKey.back() == '\1')) {
    *total = count(coll, where);
    if (!totalKey.empty()) {
      totalKey.pop_back();
      std::lock_guard lk(_versions->mu);
      // kept for the owners listed lately; past a bound it starts over
      if (_versions->totals.size() >= 4096) _versions->totals.clear();
      _versions->totals[totalKey] = Versions::Total{version, *total};
    }
  }
  sqlite3_stmt* one = prepare("SELECT data, id, user FROM " + table + " WHERE rowid = ?1");
  if (!one) return out;
  for (const auto seq : seqs) {
    Reset reset{one};
    sqlite3_bind_int64(one, 1, seq);
    if (sqlite3_step(one) == SQLITE_ROW)
      out.push_back(TextRow{seq, columnText(one, 1), columnText(one, 2), columnText(one, 0)});
  }
  return out;
}

std::int64_t Store::count(const std::string& coll, const Where& where) {
  sqlite3_stmt* st = prepare("SELECT count(*) FROM " + quoted(coll) + (where.sql.empty() ? "" : " WHERE " + where.sql));
  if (!st) return 0;
  Reset reset{st};
  int i = 1;
  for (const auto& p : where.params) bindValue(st, i++, p);
  return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

std::vector<std::pair<std::string, bool>> Store::groupsOf(const std::string& uid) {
  std::vector<std::pair<std::string, bool>> out;
  sqlite3_stmt* st = prepare("SELECT group_id, json_type(data, '$.is_admin') = 'true' FROM group_members WHERE user_id = ?1 AND group_id IS NOT NULL");
  if (!st) return out;
  Reset reset{st};
  bindText(st, 1, uid);
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(columnText(st, 0), sqlite3_column_int(st, 1) != 0);
  return out;
}

std::vector<std::string> Store::coMembersOf(const std::string& uid) {
  std::vector<std::string> out;
  sqlite3_stmt* st = prepare(
      "SELECT DISTINCT b.user_id FROM group_members a JOIN group_members b ON b.group_id = a.group_id"
      " WHERE a.user_id = ?1 AND b.user_id IS NOT NULL");
  if (!st) return out;
  Reset reset{st};
  bindText(st, 1, uid);
  while (sqlite3_step(st) == SQLITE_ROW) out.push_back(columnText(st, 0));
  return out;
}

// A transaction begun inside another is a savepoint of it: its commit keeps its writes for the outer one to
// commit or roll back, its rollback undoes only its own.
bool Store::begin() {
  if (_depth > 0) {
    // An error may have ended the outer transaction: a savepoint now would commit on its own.
    if (sqlite3_get_autocommit(_db) || !step(prepare("SAVEPOINT nested"))) return false;
  } else if (!step(prepare("BEGIN IMMEDIATE"))) {
    return false;
  }
  ++_depth;
  return true;
}
bool Store::commit() {
  if (_depth == 0) return false;
  if (_depth > 1) {
    if (!step(prepare("RELEASE nested"))) return false;
  } else {
    // the owners' counts are odd while the commit is under way, so that no total read meanwhile is kept
    const std::set<std::string> touched = std::move(_touched);
    _touched.clear();
    _versions->step(touched);
    const bool ok = step(prepare("COMMIT"));
    _versions->step(touched);
    if (!ok) return false;
  }
  --_depth;
  return true;
}
void Store::rollback() {
  if (_depth > 1) {
    exec("ROLLBACK TO nested");
    exec("RELEASE nested");
    --_depth;
    return;
  }
  _depth = 0;
  _touched.clear();
  if (_db && !sqlite3_get_autocommit(_db)) exec("ROLLBACK");
}

bool Store::stepCounted(sqlite3_stmt* st) {
  if (_depth > 0) return step(st);
  // outside a transaction the statement commits by itself
  _versions->step(_touched);
  const bool ok = step(st);
  _versions->step(_touched);
  _touched.clear();
  return ok;
}

bool Store::writeRow(sqlite3_stmt* st, const Json& rec, std::string* stored) {
  if (!st) return false;
  const auto text = [&](const char* key) {
    return rec.contains(key) && rec[key].is_string() ? rec[key].get<std::string>() : std::string();
  };
  bindText(st, 1, rec.value("id", std::string()));
  std::string data = dump(rec);
  bindText(st, 2, data);
  bindText(st, 3, text("created"));
  bindText(st, 4, text("updated"));
  int i = 5;
  for (const char* c : kOwnerColumns) {
    if (auto v = ownerValue(rec, c)) bindText(st, i, *v);
    ++i;
  }
  if (!stepCounted(st)) return false;
  if (stored) *stored = std::move(data);
  return true;
}

bool Store::insert(const std::string& coll, const Json& rec, std::string* stored) {
  touch(coll, nullptr, &rec);
  return writeRow(
      prepare("INSERT INTO " + quoted(coll) +
              " (id, data, created, updated, user, user_id, group_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
      rec, stored);
}

bool Store::update(const std::string& coll, const Json& rec, std::string* stored) {
  const std::string id = rec.value("id", std::string());
  touch(coll, &id, &rec);
  return writeRow(
      prepare(
          "UPDATE " + quoted(coll) +
          " SET data = ?2, created = ?3, updated = ?4, user = ?5, user_id = ?6, group_id = ?7 WHERE id = ?1"),
      rec, stored);
}

bool Store::remove(const std::string& coll, const std::string& id) {
  touch(coll, &id, nullptr);
  sqlite3_stmt* st = prepare("DELETE FROM " + quoted(coll) + " WHERE id = ?1");
  if (!st) return false;
  bindText(st, 1, id);
  return stepCounted(st);
}

std::optional<Store::Secret> Store::secret(const std::string& uid) {
  sqlite3_stmt* st = prepare("SELECT password, token_key FROM _auth WHERE id = ?1");
  if (!st) return std::nullopt;
  Reset reset{st};
  bindText(st, 1, uid);
  if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
  return Secret{columnText(st, 0), columnText(st, 1)};
}

bool Store::putSecret(const std::string& uid, const Secret& s) {
  sqlite3_stmt* st = prepare("INSERT OR REPLACE INTO _auth (id, password, token_key) VALUES (?1, ?2, ?3)");
  if (!st) return false;
  bindText(st, 1, uid);
  bindText(st, 2, s.passwordHash);
  bindText(st, 3, s.tokenKey);
  return step(st);
}

bool Store::removeSecret(const std::string& uid) {
  sqlite3_stmt* st = prepare("DELETE FROM _auth WHERE id = ?1");
  if (!st) return false;
  bindText(st, 1, uid);
  return step(st);
}

std::optional<std::string> Store::meta(const std::string& key) {
  sqlite3_stmt* st = prepare("SELECT value FROM _meta WHERE key = ?1");
  if (!st) return std::nullopt;
  Reset reset{st};
  bindText(st, 1, key);
  if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
  return columnText(st, 0);
}

bool Store::putMeta(const std::string& key, const std::string& value) {
  sqlite3_stmt* st = prepare("INSERT OR REPLACE INTO _meta (key, value) VALUES (?1, ?2)");
  if (!st) return false;
  bindText(st, 1, key);
  bindText(st, 2, value);
  return step(st);
}

}  // namespace pm::devserver
