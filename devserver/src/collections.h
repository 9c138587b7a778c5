#pragma once
// The collections this server knows and the facts of their schema: ids, unique indexes, relations.
#include <optional>
#include <string>
#include <vector>

namespace pm::devserver {

inline constexpr const char* kUsers = "users";
inline constexpr const char* kUsersId = "_pb_users_auth_";

const std::vector<std::string>& collectionNames();
std::string collectionIdFor(const std::string& name);
// Unique indexes the app relies on (its usage uploads recover from the 400 of a duplicate; the records kept one
// per user refuse a second).
std::vector<std::vector<std::string>> uniqueIndexes(const std::string& collection);
// Relation fields and the collection they point to.
std::optional<std::string> relationTarget(const std::string& field);

}  // namespace pm::devserver
