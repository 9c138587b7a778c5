#pragma once
// Who may list, view, create, update and delete the records of each collection: one row per collection.
#include "dev_server.h"

#include <optional>
#include <string>

namespace pm::devserver {

enum class Access { Locked, Anyone, SignedIn, Owner };

struct Rules {
  std::string ownerField;  // the field compared with the caller's id where an operation is Owner
  Access list, view, create, update, del;
};

Rules rulesFor(const std::string& collection);

// Whether the caller (none: a guest) passes the access level on this record.
bool allowed(Access a, const std::string& ownerField, const Json& rec, const std::optional<std::string>& uid);

}  // namespace pm::devserver
