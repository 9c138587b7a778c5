#include "rules.h"

#include "collections.h"

namespace pm::devserver {

Rules rulesFor(const std::string& collection) {
  if (collection == kUsers) {
    // Listing shows only oneself; members view each other (names, avatars) through expansion, e-mails hidden.
    return {"id", Access::Owner, Access::SignedIn, Access::Locked, Access::Owner, Access::Owner};
  }
  if (collection == "groups") return {"created_by", Access::SignedIn, Access::SignedIn, Access::Owner, Access::SignedIn, Access::SignedIn};
  if (collection == "group_members") return {"user_id", Access::SignedIn, Access::SignedIn, Access::Owner, Access::SignedIn, Access::SignedIn};
  if (collection == "group_rules") return {"", Access::SignedIn, Access::SignedIn, Access::SignedIn, Access::SignedIn, Access::SignedIn};
  if (collection == "study_links") return {"from_user", Access::SignedIn, Access::SignedIn, Access::Owner, Access::SignedIn, Access::SignedIn};
  // every other collection is owned through its `user` field
  return {"user", Access::Owner, Access::Owner, Access::Owner, Access::Owner, Access::Owner};
}

bool allowed(Access a, const std::string& ownerField, const Json& rec, const std::optional<std::string>& uid) {
  switch (a) {
    case Access::Locked: return false;
    case Access::Anyone: return true;
    case Access::SignedIn: return uid.has_value();
    case Access::Owner: {
      if (!uid) return false;
      auto it = rec.find(ownerField);
      return it != rec.end() && it->is_string() && it->get<std::string>() == *uid;
    }
  }
  return false;
}

}  // namespace pm::devserver
