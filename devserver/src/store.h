#pragma once
// Records on SQLite: one table per collection (id, the record as JSON, created, updated, indexed owner
// columns), the users' password hashes and token keys beside them. Not thread-safe: the server calls it
// under its one lock.
#include "dev_server.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pm::devserver {

class Store {
 public:
  struct Row {
    std::int64_t seq;  // insertion order
    Json rec;
  };
  struct Secret {
    std::string passwordHash, tokenKey;
  };

  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens or creates the database (":memory:" keeps it in memory) with a table for each collection.
  bool open(const std::string& path, const std::vector<std::string>& collections, std::string& error);
  // A second connection to an opened database file that only reads (beside the writer, as WAL allows).
  bool openReader(const std::string& path, const Store& writer);

  // An index over stored columns and fields of the record, by their schema names (letters, digits, '_'), so that
  // a list of one owner sorted by a field reads its rows in order.
  bool addIndex(const std::string& coll, const std::vector<std::string>& fields);

  // The columns that narrow a list by index before its filter runs.
  static bool indexedColumn(const std::string& field);

  std::optional<Json> get(const std::string& coll, const std::string& id);
  // The record as stored: the compact JSON text its parsed form dumps to again.
  std::optional<std::string> getText(const std::string& coll, const std::string& id);
  bool exists(const std::string& coll, const std::string& id);
  // Every row in insertion order, or only those whose indexed column holds the value.
  std::vector<Row> rows(const std::string& coll, const std::string& column = {}, const std::string& value = {});
  std::int64_t count(const std::string& coll);

  // The order of a page: stored columns (created, updated, id, @rowid) or, with `field`, a field of the stored
  // record by its schema name (letters, digits, '_'); ties in insertion order.
  struct Order {
    std::string column;
    bool descending = false;
    bool field = false;
  };
  static bool orderColumn(const std::string& field);

  // A condition over a table's columns in SQL, its values bound to the `?` in order. The text comes from this
  // server's own code only; outside values go in `params`.
  struct Where {
    std::string sql;
    std::vector<Json> params;
    // An owner column and its value that every row meeting the condition holds (a top-level `column = ?` of
    // it); its rows' total is then kept until a write changes them.
    std::optional<std::pair<std::string, std::string>> owner = std::nullopt;
  };
  static Where both(Where a, const Where& b);
  // One page of the rows that meet the condition in that order (a negative limit: all of them; without an
  // order, in insertion order).
  std::vector<Row> select(const std::string& coll, const Where& where, const std::vector<Order>& order, std::int64_t limit,
                          std::int64_t offset);
  // The same page (a limit of at least 0) unparsed: each record's stored text with its id and owner (`user`)
  // columns, for answers that show records as they are stored. With `total`, also how many rows meet the
  // condition, read in the same transaction.
  struct TextRow {
    std::int64_t seq;
    std::string id, user, text;
  };
  std::vector<TextRow> selectText(const std::string& coll, const Where& where,
                                  const std::vector<Order>& order, std::int64_t limit, std::int64_t offset,
                                  std::int64_t* total = nullptr);
  std::int64_t count(const std::string& coll, const Where& where);

  // The groups the user has a membership of, each with whether it makes them an admin there.
  std::vector<std::pair<std::string, bool>> groupsOf(const std::string& uid);
  // The users holding a membership of a group the user is in (the user among them when they are in one).
  std::vector<std::string> coMembersOf(const std::string& uid);

  // Writes run inside a transaction; nothing is kept unless commit() succeeds. Transactions nest: an inner one
  // is kept or undone with the outer one.
  bool begin();
  bool commit();
  void rollback();
  // `stored`, when given, receives the record's text as written.
  bool insert(const std::string& coll, const Json& rec, std::string* stored = nullptr);
  bool update(const std::string& coll, const Json& rec, std::string* stored = nullptr);
  bool remove(const std::string& coll, const std::string& id);

  std::optional<Secret> secret(const std::string& uid);
  bool putSecret(const std::string& uid, const Secret& s);
  bool removeSecret(const std::string& uid);

  std::optional<std::string> meta(const std::string& key);
  bool putMeta(const std::string& key, const std::string& value);

  bool isOpen() const { return _db != nullptr; }
  // Reads on other connections to the database pass here (counted by the server): the checkpoint that starts
  // the log over shuts new ones out while it waits for those under way to end, before it holds the writes.
  void enterRead();
  void leaveRead();
  const std::string& lastError() const { return _error; }

 private:
  sqlite3_stmt* prepare(const std::string& sql);
  bool exec(const std::string& sql);
  bool step(sqlite3_stmt* st);  // runs a write statement to completion
  bool stepCounted(sqlite3_stmt* st);  // the same for a write of records, the owners it changes noted
  bool writeRow(sqlite3_stmt* st, const Json& rec,
                std::string* stored);  // binds the row of a record (?1..?7) and runs it
  // The ORDER BY of a page, ties in insertion order; none when an order names what it may not.
  static std::optional<std::string> orderClause(const std::vector<Order>& order);
  // The statement of a page (see select); null when an order names what it may not.
  sqlite3_stmt* pageStatement(const std::string& coll, const Where& where, const std::vector<Order>& order,
                              std::int64_t limit, std::int64_t offset, const char* columns);
  bool fail();

  void checkpointLoop(std::string path);

  // How often the rows of each owner (collection, owner column, value) changed, counted up once before a
  // commit that changes them and once after, and list totals by those counts. Shared by a database's
  // connections: a total read while an owner's count stayed even and the same stands for every read of that
  // owner's rows until the count moves.
  struct Versions {
    std::mutex mu;
    std::unordered_map<std::string, std::uint64_t> byOwner;
    struct Total {
      std::uint64_t version;
      std::int64_t count;
    };
    std::unordered_map<std::string, Total> totals;
    std::uint64_t of(const std::string& owner);
    void step(const std::set<std::string>& owners);
  };
  std::shared_ptr<Versions> _versions = std::make_shared<Versions>();
  std::set<std::string> _touched;  // the owners the open transaction changes
  static std::string ownerKey(const std::string& coll, const std::string& column, const std::string& value);
  // Notes the owners of the stored row (before a change of it) and of `rec` (after).
  void touch(const std::string& coll, const std::string* id, const Json* rec);

  sqlite3* _db = nullptr;
  // Checkpoints run on their own connection and thread, beside the writes: done inside a commit they held
  // every request behind the copy into the database file and its sync.
  std::thread _checkpointer;
  std::mutex _checkpointMu;
  std::condition_variable _checkpointCv;
  bool _closing = false;
  std::mutex _readMu;
  std::condition_variable _readCv;  // with _readMu: a read ended or the reads may start again
  int _reading = 0;                 // _readMu
  bool _readsHeld = false;          // _readMu
  std::map<std::string, sqlite3_stmt*> _statements;
  std::string _error;
  int _depth = 0;  // transactions begun and not yet committed or rolled back
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Store& store) : _store(store), _open(store.begin()) {}
  ~Transaction() {
    if (_open) _store.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return _open; }
  bool commit() {
    if (!_open) return false;
    _open = false;
    if (_store.commit()) return true;
    _store.rollback();
    return false;
  }
  void rollback() {
    if (!_open) return;
    _open = false;
    _store.rollback();
  }

 private:
  Store& _store;
  bool _open;
};

}  // namespace pm::devserver
