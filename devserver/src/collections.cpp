#include "collections.h"

#include "crypto_util.h"
#include "files.h"
#include "http_util.h"
#include "server_impl.h"

#include <iostream>

namespace pm::devserver {

const std::vector<std::string>& collectionNames() {
  static const std::vector<std::string> names = {
      "users",         "user_settings",   "sessions",          "timer_state",    "user_stats",
      "saved_locations", "topics",        "planned_hours",     "exam_blocks",    "sleep_records",
      "app_usage",     "screen_time_daily", "app_categories",  "app_subcategories", "app_category_rules",
      "groups",        "group_members",   "group_rules",       "study_links"};
  return names;
}


std::vector<std::vector<std::string>> uniqueIndexes(const std::string& collection) {
  if (collection == "app_usage") return {{"user", "date", "bundle_id", "source"}};
  if (collection == "screen_time_daily") return {{"user", "date"}};
  return {};
}

std::optional<std::string> relationTarget(const std::string& field) {
  if (field == "user" || field == "user_id" || field == "created_by" || field == "from_user" || field == "to_user") return std::string(kUsers);
  if (field == "group_id") return std::string("groups");
  return std::nullopt;
}

std::string collectionIdFor(const std::string& name) {
  if (name == kUsers) return kUsersId;
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  std::string digits = std::to_string(h % 10000000000ull);
  return "pbc_" + std::string(10 - digits.size(), '0') + digits;
}

DevServer::Impl::Collection* DevServer::Impl::collection(const std::string& nameOrId) {
  auto it = collections.find(nameOrId);
  if (it != collections.end()) return &it->second;
  for (auto& [n, c] : collections)
    if (c.id == nameOrId) return &c;
  return nullptr;
}

bool DevServer::Impl::userExists(const std::string& uid) {
  return collections[kUsers].index.count(uid) > 0;
}

std::string DevServer::Impl::now() const { return formatPbDate(std::chrono::system_clock::now()); }

std::string DevServer::Impl::newId(const Collection& c) {
  for (;;) {
    std::string id = randomString(15, kIdAlphabet);
    if (!c.index.count(id)) return id;
  }
}

bool DevServer::Impl::persistent() const { return !options.dataDir.empty(); }

void DevServer::Impl::saveCollection(const Collection& c) {
  if (!persistent()) return;
  Json arr = Json::array();
  for (const auto& [seq, rec] : c.rows) arr.push_back(rec);
  if (!writeFileAtomic(options.dataDir / "collections" / (c.name + ".json"), dumpJson(arr)))
    std::cerr << "[devserver] could not write collection " << c.name << "\n";
}

void DevServer::Impl::saveSecrets() {
  if (!persistent()) return;
  Json j = Json::object();
  for (const auto& [uid, s] : secrets) j[uid] = Json{{"password", s.passwordHash}, {"tokenKey", s.tokenKey}};
  if (!writeFileAtomic(options.dataDir / "auth.json", dumpJson(j))) std::cerr << "[devserver] could not write auth data\n";
}

bool DevServer::Impl::load(std::string& error) {
  if (!persistent()) return true;
  for (auto& [name, c] : collections) {
    const auto path = options.dataDir / "collections" / (name + ".json");
    if (!std::filesystem::exists(path)) continue;
    const auto text = readFile(path);
    const Json arr = text ? Json::parse(*text, nullptr, false) : Json(nullptr);
    if (!arr.is_array()) {
      error = "cannot read " + path.string();
      return false;
    }
    for (const auto& rec : arr) {
      if (!rec.is_object() || !rec.contains("id") || !rec["id"].is_string()) continue;
      const std::uint64_t seq = c.nextSeq++;
      c.index[rec["id"].get<std::string>()] = seq;
      c.rows[seq] = rec;
    }
  }
  const auto authPath = options.dataDir / "auth.json";
  if (std::filesystem::exists(authPath)) {
    const auto text = readFile(authPath);
    const Json j = text ? Json::parse(*text, nullptr, false) : Json(nullptr);
    if (!j.is_object()) {
      error = "cannot read " + authPath.string();
      return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it->is_object()) secrets[it.key()] = Secret{textAt(*it, "password"), textAt(*it, "tokenKey")};
  }
  return true;
}

}  // namespace pm::devserver
