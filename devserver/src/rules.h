#pragma once
// Who may list, view, create, update and delete the records of each collection: the rules of the schema,
// evaluated by the filter engine against the record, the request and the rows of other collections.
//
// Beside the rules, two things PocketBase's rules cannot say stay here: the figures members share
// (timer_state, user_stats, sessions, sleep_records, screen_time_daily) reach other members without
// coordinates, and users see only their own e-mail.
#include "dev_server.h"
#include "schema.h"
#include "store.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pm::devserver {

inline constexpr const char* kPublicGroupId = "public000000001";
inline constexpr const char* kInviteAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The caller (none: a guest) and what a rule reads of the request; the rows of other collections are read on
// first use and kept.
class Viewer {
 public:
  Viewer(Store& db, const Schema& schema, std::optional<std::string> uid)
      : _db(&db), _schema(&schema), _uid(std::move(uid)) {}
  const std::optional<std::string>& uid() const { return _uid; }
  bool is(std::string_view user) const { return _uid && !user.empty() && *_uid == user; }
  Store& db() const { return *_db; }
  const Schema& schema() const { return *_schema; }
  const std::vector<Json>& rows(const std::string& collection);
  const std::unordered_multimap<std::string, std::size_t>& index(const std::string& collection,
                                                                 const std::string& field) {
    return _indexes.of(rows(collection), collection, field);
  }
  const Json& authRecord();

  std::string context = "default";  // "realtime" for events
  std::string method = "GET";
  Json query = Json::object();  // @request.query.*
  // canRead() keeps its answers by the values of the fields the view rule reads, for a viewer that lives
  // across many records (a realtime client's) and is dropped when the rows its rules read change.
  bool memoize = false;

 private:
  friend bool canRead(const CollectionDef& c, const Json& rec, Viewer& v);
  struct ReadMemo {
    bool usable = false;  // the rule reads no relation path, which would read other records afresh
    std::vector<std::string> fields;
    std::unordered_map<std::string, bool> answers;
  };
  std::map<const CollectionDef*, ReadMemo> _readMemos;

  Store* _db;
  const Schema* _schema;
  std::optional<std::string> _uid;
  std::map<std::string, std::vector<Json>> _rows;
  RowIndexes _indexes;
  std::optional<Json> _auth;
};

// Whether the rule of `op` holds for `rec`: the stored record (the new one for a create), with `body` the
// submitted fields.
bool ruleHolds(const CollectionDef& c, Op op, const Json& rec, Viewer& v, const Json& body = Json::object());
// Whether the caller may see this record (view, expansions, realtime).
bool canRead(const CollectionDef& c, const Json& rec, Viewer& v);

// Fields of the collection that only some callers see, and those the caller may not see in this record. A
// filter or sort reads hidden fields as absent.
const std::vector<std::string>& maskableFields(const std::string& collection);
const std::vector<std::string>& hiddenFields(const std::string& collection, const Json& rec, const Viewer& v);
// The same from the record's id and owner (its `user`, empty when that is not a text).
const std::vector<std::string>& hiddenFields(const std::string& collection, std::string_view id,
                                             std::string_view user, const Viewer& v);

// Six characters of the invitation alphabet.
bool isInviteCode(const std::string& code);

}  // namespace pm::devserver
