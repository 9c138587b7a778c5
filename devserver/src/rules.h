#pragma once
// Who may list, view, create, update and delete the records of each collection.
//
// Owner collections are read and written by their `user` only. The figures members share (timer_state,
// user_stats, sessions, sleep_records, screen_time_daily) are read by every user sharing a group with the owner,
// without coordinates. Groups, memberships, goals and study links follow the rules of their own functions.
// Lists take the rule as SQL over the table (`listScope`), so they read only the rows they may show; the
// record checks ask a `Viewer`, which reads the caller's groups once and keeps them.
#include "dev_server.h"
#include "store.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pm::devserver {

inline constexpr const char* kPublicGroupId = "public000000001";
inline constexpr const char* kInviteAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

enum class Op { List, View, Create, Update, Delete };

// The caller (none: a guest) and, read on first use, the groups they are in and the users they share one with.
class Viewer {
 public:
  Viewer(Store& db, std::optional<std::string> uid) : _db(&db), _uid(std::move(uid)) {}
  const std::optional<std::string>& uid() const { return _uid; }
  bool is(const std::string& user) const { return _uid && !user.empty() && *_uid == user; }
  bool memberOf(const std::string& group);
  bool adminOf(const std::string& group);
  // The caller included.
  bool sharesGroupWith(const std::string& user);

 private:
  void loadGroups();
  Store* _db;
  std::optional<std::string> _uid;
  bool _groupsLoaded = false, _coMembersLoaded = false;
  std::unordered_map<std::string, bool> _groups;  // group id -> admin there
  std::unordered_set<std::string> _coMembers;
};

// No rule at all: only superusers (403 for everyone else).
bool locked(const std::string& collection, Op op);

// The rows a list may show, as SQL over the table; none when the caller may list nothing. A list of groups
// filtered exactly by one invitation code (`soleEquality` of its filter) finds that group: the scope is then the
// whole filter (`coversFilter`).
struct ListScope {
  Store::Where where;
  bool coversFilter = false;
};
std::optional<ListScope> listScope(const std::string& collection, const std::optional<std::string>& uid,
                                   const std::optional<std::pair<std::string, std::string>>& soleEquality);

// Whether the caller may see this record (view, expansions, realtime).
bool canRead(const std::string& collection, const Json& rec, Viewer& v);

// Fields of the collection that only some callers see, and those the caller may not see in this record. A
// filter or sort reads hidden fields as absent.
const std::vector<std::string>& maskableFields(const std::string& collection);
const std::vector<std::string>& hiddenFields(const std::string& collection, const Json& rec, const Viewer& v);

// Whether a create passes the rule, on the record it makes.
bool mayCreate(const std::string& collection, const Json& rec, Viewer& v);
// Whether the caller may join with this membership: `body` as sent (its `invite_code` is checked, never kept),
// `group` the group it names.
bool mayJoin(const Json& membership, const Json& body, const Json& group, Viewer& v);
// Whether the update may touch this record with these fields (404 when not).
bool mayUpdate(const std::string& collection, const Json& stored, const Json& body, Viewer& v);
bool mayDelete(const std::string& collection, const Json& stored, Viewer& v);

// Six characters of the invitation alphabet.
bool isInviteCode(const std::string& code);

}  // namespace pm::devserver
