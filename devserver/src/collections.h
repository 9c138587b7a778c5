#pragma once
// The users collection's fixed names; every other fact of the collections comes from the schema (schema.h).
#include <string>

namespace pm::devserver {

inline constexpr const char* kUsers = "users";
inline constexpr const char* kUsersId = "_pb_users_auth_";

}  // namespace pm::devserver
