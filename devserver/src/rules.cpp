#include "rules.h"

#include "collections.h"

#include <algorithm>
#include <cstring>

namespace pm::devserver {

namespace {

enum class Kind { Owned, Shared, Users, Groups, Members, Goals, Links };

Kind kindOf(const std::string& c) {
  if (c == kUsers) return Kind::Users;
  if (c == "groups") return Kind::Groups;
  if (c == "group_members") return Kind::Members;
  if (c == "group_rules") return Kind::Goals;
  if (c == "study_links") return Kind::Links;
  if (c == "timer_state" || c == "user_stats" || c == "sessions" || c == "sleep_records" || c == "screen_time_daily")
    return Kind::Shared;
  return Kind::Owned;
}

std::string text(const Json& rec, const char* key) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fields a write body names, without modifiers; system fields change nothing and are left out.
std::vector<std::string> bodyFields(const Json& body) {
  static const char* system[] = {"id", "collectionId", "collectionName", "created", "updated", "expand"};
  std::vector<std::string> out;
  for (auto it = body.begin(); it != body.end(); ++it) {
    std::string key = it.key();
    if (key.size() > 1 && (key.back() == '+' || key.back() == '-')) key.pop_back();
    else if (key.size() > 1 && key.front() == '+') key.erase(0, 1);
    if (std::none_of(std::begin(system), std::end(system), [&](const char* s) { return key == s; })) out.push_back(key);
  }
  return out;
}

// The groups the caller is in, and the users of those groups, as SQL.
constexpr const char* kMyGroups = "SELECT group_id FROM group_members WHERE user_id = ?";
constexpr const char* kMeAndCoMembers =
    "SELECT ? UNION SELECT b.user_id FROM group_members a JOIN group_members b ON b.group_id = a.group_id WHERE a.user_id = ?";

}  // namespace

void Viewer::loadGroups() {
  if (_groupsLoaded) return;
  _groupsLoaded = true;
  if (!_uid) return;
  for (const auto& [group, admin] : _db->groupsOf(*_uid)) _groups[group] = _groups[group] || admin;
}

bool Viewer::memberOf(const std::string& group) {
  loadGroups();
  return !group.empty() && _groups.count(group) > 0;
}

bool Viewer::adminOf(const std::string& group) {
  loadGroups();
  const auto it = _groups.find(group);
  return it != _groups.end() && it->second;
}

bool Viewer::sharesGroupWith(const std::string& user) {
  if (!_uid || user.empty()) return false;
  if (user == *_uid) return true;
  if (!_coMembersLoaded) {
    _coMembersLoaded = true;
    for (auto& u : _db->coMembersOf(*_uid)) _coMembers.insert(std::move(u));
  }
  return _coMembers.count(user) > 0;
}

bool locked(const std::string& collection, Op op) {
  switch (kindOf(collection)) {
    case Kind::Users: return op == Op::Create;  // accounts come from sign-in only
    case Kind::Groups:
    case Kind::Links: return op == Op::Update;
    default: return false;
  }
}

bool isInviteCode(const std::string& code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char ch) { return ch != '\0' && std::strchr(kInviteAlphabet, ch); });
}

std::optional<ListScope> listScope(const std::string& collection, const std::optional<std::string>& uid,
                                   const std::optional<std::pair<std::string, std::string>>& soleEquality) {
  if (!uid) return std::nullopt;
  const std::string& me = *uid;
  switch (kindOf(collection)) {
    case Kind::Owned: return ListScope{{"user = ?", {me}}};
    case Kind::Shared: return ListScope{{std::string("user IN (") + kMeAndCoMembers + ")", {me, me}}};
    case Kind::Users: return ListScope{{std::string("id IN (") + kMeAndCoMembers + ")", {me, me}}};
    case Kind::Groups:
      if (soleEquality && soleEquality->first == "invite_code" && isInviteCode(soleEquality->second))
        return ListScope{{"json_extract(data, '$.invite_code') = ?", {soleEquality->second}}, true};
      return ListScope{{std::string("id IN (") + kMyGroups + ") OR json_extract(data, '$.created_by') = ?", {me, me}}};
    case Kind::Members:
    case Kind::Goals: return ListScope{{std::string("group_id IN (") + kMyGroups + ")", {me}}};
    case Kind::Links: return ListScope{{"json_extract(data, '$.from_user') = ? OR json_extract(data, '$.to_user') = ?", {me, me}}};
  }
  return std::nullopt;
}

bool canRead(const std::string& collection, const Json& rec, Viewer& v) {
  if (!v.uid()) return false;
  switch (kindOf(collection)) {
    case Kind::Owned: return v.is(text(rec, "user"));
    case Kind::Shared: return v.sharesGroupWith(text(rec, "user"));
    case Kind::Users: return v.sharesGroupWith(text(rec, "id"));
    case Kind::Groups: return v.memberOf(text(rec, "id")) || v.is(text(rec, "created_by"));
    case Kind::Members:
    case Kind::Goals: return v.memberOf(text(rec, "group_id"));
    case Kind::Links: return v.is(text(rec, "from_user")) || v.is(text(rec, "to_user"));
  }
  return false;
}

const std::vector<std::string>& maskableFields(const std::string& collection) {
  static const std::vector<std::string> none, place = {"lat", "lon", "location_id"}, email = {"email"};
  switch (kindOf(collection)) {
    case Kind::Shared: return place;
    case Kind::Users: return email;
    default: return none;
  }
}

const std::vector<std::string>& hiddenFields(const std::string& collection, const Json& rec, const Viewer& v) {
  static const std::vector<std::string> none;
  switch (kindOf(collection)) {
    case Kind::Shared: return v.is(text(rec, "user")) ? none : maskableFields(collection);
    case Kind::Users: return v.is(text(rec, "id")) ? none : maskableFields(collection);
    default: return none;
  }
}

bool mayCreate(const std::string& collection, const Json& rec, Viewer& v) {
  if (!v.uid()) return false;
  switch (kindOf(collection)) {
    case Kind::Owned:
    case Kind::Shared: return v.is(text(rec, "user"));
    case Kind::Users: return false;
    case Kind::Groups: return v.is(text(rec, "created_by"));
    case Kind::Members: return v.is(text(rec, "user_id"));
    case Kind::Goals: return v.adminOf(text(rec, "group_id"));
    case Kind::Links: {
      const std::string to = text(rec, "to_user");
      return v.is(text(rec, "from_user")) && !to.empty() && !v.is(to) && v.sharesGroupWith(to);
    }
  }
  return false;
}

bool mayJoin(const Json& membership, const Json& body, const Json& group, Viewer& v) {
  const bool creator = v.is(text(group, "created_by"));
  // Only the creator joins as an admin; anything in `is_admin` but false or null asks for it.
  const auto admin = membership.find("is_admin");
  const bool asksAdmin = admin != membership.end() && !admin->is_null() && *admin != Json(false);
  if (asksAdmin && !creator) return false;
  if (creator || text(group, "id") == kPublicGroupId) return true;
  const std::string code = text(group, "invite_code");
  return !code.empty() && text(body, "invite_code") == code;
}

bool mayUpdate(const std::string& collection, const Json& stored, const Json& body, Viewer& v) {
  if (!v.uid()) return false;
  switch (kindOf(collection)) {
    case Kind::Owned:
    case Kind::Shared: return v.is(text(stored, "user"));
    case Kind::Users: return v.is(text(stored, "id"));
    case Kind::Groups:
    case Kind::Links: return false;
    case Kind::Members: {
      const std::string group = text(stored, "group_id");
      if (!v.memberOf(group)) return false;
      for (const auto& f : bodyFields(body)) {
        if (f == "is_admin") {
          if (!v.adminOf(group)) return false;
        } else if (f != "excluded" && f != "excluded_since" && f != "reinstate_votes") {
          return false;
        }
      }
      return true;
    }
    case Kind::Goals: {
      if (!v.adminOf(text(stored, "group_id"))) return false;
      const auto fields = bodyFields(body);
      return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f == "target_value"; });
    }
  }
  return false;
}

bool mayDelete(const std::string& collection, const Json& stored, Viewer& v) {
  if (!v.uid()) return false;
  switch (kindOf(collection)) {
    case Kind::Owned:
    case Kind::Shared: return v.is(text(stored, "user"));
    case Kind::Users: return v.is(text(stored, "id"));
    case Kind::Groups: return v.is(text(stored, "created_by")) && text(stored, "id") != kPublicGroupId;
    case Kind::Members: return v.is(text(stored, "user_id")) || v.adminOf(text(stored, "group_id"));
    case Kind::Goals: return v.adminOf(text(stored, "group_id"));
    case Kind::Links: return v.is(text(stored, "from_user")) || v.is(text(stored, "to_user"));
  }
  return false;
}

}  // namespace pm::devserver
